// Files and the guarded browser opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string read(const std::string& path) {
        std::string s;
        EXPECT_TRUE(eng::readFile(path, s)) << path;
        return s;
    }
    // Names in the folder other than the ones we expect: leftovers of a failed write.
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
    std::string dir;
};

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    std::string path = dir + "/settings.box";
    std::string big(300000, 'a');
    ASSERT_TRUE(eng::writeFileAtomic(path, big));
    EXPECT_EQ(read(path), big);
    // A shorter content must not keep the tail of the longer one.
    std::string small = std::string("{\"coins\":10}\0x", 14);
    ASSERT_TRUE(eng::writeFileAtomic(path, small));
    EXPECT_EQ(read(path), small);
    ASSERT_TRUE(eng::writeFileAtomic(path, ""));
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.box"});
}

TEST_F(FilesTest, AtomicWriteKeepsTheFileMode) {
    std::string path = dir + "/shared.box";
    ASSERT_TRUE(eng::writeFile(path, "old"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(eng::writeFileAtomic(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, FailedAtomicWriteLeavesOldFileWhole) {
    // The folder is missing: nothing can be written and nothing appears.
    EXPECT_FALSE(eng::writeFileAtomic(dir + "/nofolder/settings.box", "x"));
    EXPECT_FALSE(fs::exists(dir + "/nofolder"));

    // The target is a folder: the rename fails after the data was written, so this is
    // the path that has to clean up its temporary file.
    ASSERT_TRUE(eng::makeDir(dir + "/levels.box"));
    ASSERT_TRUE(eng::writeFile(dir + "/levels.box/inside", "keep"));
    EXPECT_FALSE(eng::writeFileAtomic(dir + "/levels.box", "replacement"));
    EXPECT_EQ(read(dir + "/levels.box/inside"), "keep");
    EXPECT_EQ(entries(), std::vector<std::string>{"levels.box"});
}

TEST_F(FilesTest, ReadOnlyFolderKeepsOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    std::string path = dir + "/settings.box";
    ASSERT_TRUE(eng::writeFileAtomic(path, "old content"));
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(eng::writeFileAtomic(path, "new content"));
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(read(path), "old content");
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.box"});
}

TEST_F(FilesTest, FolderAndFileOperations) {
    std::string nested = dir + "/a/b/c";
    EXPECT_TRUE(eng::makeDir(nested));
    EXPECT_TRUE(eng::makeDir(nested));  // already there is fine
    EXPECT_TRUE(eng::fileExists(nested));

    std::string f = nested + "/photo.jpg";
    EXPECT_FALSE(eng::fileExists(f));
    std::string missing = "untouched";
    EXPECT_FALSE(eng::readFile(f, missing));
    EXPECT_EQ(missing, "untouched");
    EXPECT_FALSE(eng::removeFile(f));

    ASSERT_TRUE(eng::writeFile(f, std::string("\xff\xd8\x00jpeg", 7)));
    EXPECT_EQ(read(f), std::string("\xff\xd8\x00jpeg", 7));
    ASSERT_TRUE(eng::renameFile(f, nested + "/moved.jpg"));
    EXPECT_FALSE(eng::fileExists(f));
    EXPECT_TRUE(eng::removeFile(nested + "/moved.jpg"));
    EXPECT_FALSE(eng::fileExists(nested + "/moved.jpg"));
    EXPECT_FALSE(eng::removeFile(nested));  // a folder is not a file
    EXPECT_FALSE(eng::writeFile(dir + "/none/x", "x"));
}

TEST_F(FilesTest, BaseFoldersFollowTheDataDir) {
    eng::detail::configurePaths(dir + "/assets", dir + "/data");
    EXPECT_EQ(eng::baseDirPath(eng::BaseDir::Documents), dir + "/data");
    EXPECT_EQ(eng::baseDirPath(eng::BaseDir::Resource), dir + "/assets");
    for (auto base : {eng::BaseDir::Documents, eng::BaseDir::Temporary, eng::BaseDir::Caches}) {
        std::string p = eng::baseDirPath(base);
        EXPECT_EQ(p.rfind(dir + "/data", 0), 0u) << p;
        EXPECT_TRUE(fs::is_directory(p)) << p;
    }
    EXPECT_EQ(eng::pathFor("gzaboxes/settings.box", eng::BaseDir::Documents),
              dir + "/data/gzaboxes/settings.box");
    // Names that would leave the folder (photo names come from a server) are refused.
    for (std::string bad : {"../x.jpg", "a/../../x", "/etc/passwd", "", ".."})
        EXPECT_EQ(eng::pathFor(bad, eng::BaseDir::Documents), "") << bad;
    EXPECT_NE(eng::pathFor("a..b.jpg", eng::BaseDir::Documents), "");
}

// The opener gets the address as one argument, never through a shell: quotes, $(...)
// and semicolons arrive unchanged. A stand-in xdg-open on PATH records what it got.
TEST_F(FilesTest, BrowserGetsTheAddressAsOneArgument) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    eng::detail::initAudio(false);  // not headless: the opener really runs
    std::string bin = dir + "/bin";
    ASSERT_TRUE(eng::makeDir(bin));
    std::string out = dir + "/opened.txt";
    ASSERT_TRUE(eng::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"" + out +
                                                      ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\n"));
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

    const std::string url = "https://example.com/a?q=$(touch%20x);id&r='x'\"y\"`z`";
    EXPECT_TRUE(eng::openUrl(url));
    std::string got;
    for (int i = 0; i < 400 && !eng::readFile(out, got); ++i) ::usleep(5000);
    EXPECT_EQ(got, url + "|1");
    EXPECT_FALSE(fs::exists(dir + "/x"));

    ::setenv("PATH", (dir + "/empty").c_str(), 1);  // no opener at all
    EXPECT_FALSE(eng::openUrl("https://example.com"));
    ::setenv("PATH", savedPath.c_str(), 1);
    eng::detail::shutdownAudio();
    ::unsetenv("SDL_AUDIODRIVER");
}

TEST(OpenUrl, OnlyWebAddressesAreOpened) {
    eng::detail::initAudio(true);  // headless: accepted addresses are only logged
    const char* refused[] = {
        "file:///etc/passwd",      "javascript:alert(1)",
        "JAVASCRIPT:alert(1)",     "market://details?id=x",
        "https://example.com/a b", "https://example.com/\nrm -rf",
        "https://example.com/\t",  "http://",
        "https:///path",           "",
        " https://example.com",    "-https://example.com",
        "ftp://example.com",
    };
    for (const char* u : refused) EXPECT_FALSE(eng::openUrl(u)) << u;
    EXPECT_FALSE(eng::openUrl(std::string("https://example.com/\0x", 22)));
    for (const char* u :
         {"https://example.com/store?id=1&x=%20", "http://example.com", "HTTPS://EXAMPLE.COM"})
        EXPECT_TRUE(eng::openUrl(u)) << u;
    eng::detail::shutdownAudio();
}

}  // namespace
