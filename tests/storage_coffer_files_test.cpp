// Box files as the disk may hold them: unreadable for a reason other than their content,
// set aside more than once, redirected by their own members, oversized, symlinked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "engine/internal.h"
#include "storage/coffer.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;
using testing::HasSubstr;

namespace {

class CofferFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "coffer-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        boxes_ = dir_ + "/gzaboxes";
        fs::create_directories(boxes_);
        eng::detail::configurePaths("", dir_);
        storage::clearUnreadableBoxFault();
    }
    void TearDown() override {
        storage::clearUnreadableBoxFault();
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all,
                            fs::perm_options::add | fs::perm_options::nofollow, ec);
        fs::remove_all(dir_, ec);
    }
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write(const std::string& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }
    // Every entry of the folder with its kind, link target or content.
    std::map<std::string, std::string> listing() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(boxes_)) {
            const std::string name = e.path().filename().string();
            auto st = e.symlink_status();
            if (fs::is_symlink(st))
                out[name] = "link:" + fs::read_symlink(e.path()).string();
            else if (fs::is_regular_file(st))
                out[name] =
                    "file:" + std::to_string(static_cast<int>(st.permissions())) + ":" + readAll(e.path());
            else
                out[name] = "other:" + std::to_string(static_cast<int>(st.type()));
        }
        return out;
    }
    std::string dir_, boxes_;
};

}  // namespace

// A box file that exists but cannot be read is not a missing box: it stays exactly as it
// is, the box says which file and why, and it never saves over it.
TEST_F(CofferFilesTest, FileThatCannotBeReadIsLeftAloneAndNeverSavedOver) {
    const std::string file = boxes_ + "/settings.box";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"dangling link", [&] { fs::create_symlink("gone.box", file); }, "link to a missing file", false},
        {"loop of links",
         [&] {
             fs::create_symlink("settings.box", boxes_ + "/loop.box");
             fs::create_symlink("loop.box", file);
         },
         "loop", false},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "not a regular file", false},
        {"device", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file", false},
        {"folder", [&] { fs::create_directories(file + "/inside"); }, "folder", false},
        // Reading the start of a process's own memory fails with an I/O error.
        {"I/O error", [&] { fs::create_symlink("/proc/self/mem", file); }, "Input/output error", false},
        {"no permission",
         [&] {
             write(file, R"({"first":1,"coins":900})");
             fs::permissions(file, fs::perms::none);
         },
         "Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // permissions do not stop root
        fs::remove_all(boxes_);
        fs::create_directories(boxes_);
        storage::clearUnreadableBoxFault();
        c.make();
        const auto before = listing();

        testing::internal::CaptureStderr();
        Coffer box("settings");
        box["coins"] = 5;
        const bool saved = box.save();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(saved);
        EXPECT_THAT(box.unreadable(), HasSubstr("gzaboxes/settings.box"));
        EXPECT_THAT(box.unreadable(), HasSubstr(c.reason));
        EXPECT_EQ(storage::unreadableBoxFault(), box.unreadable());
        EXPECT_THAT(err, HasSubstr(c.reason));
        EXPECT_THAT(err, HasSubstr("not saved"));
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(box.fields(), (Value{{"id", "settings"}, {"path", "gzaboxes"}, {"coins", 5}}));
    }
    // A box that is simply not there is no fault.
    storage::clearUnreadableBoxFault();
    Coffer missing("nothing");
    EXPECT_TRUE(missing.unreadable().empty());
    EXPECT_TRUE(storage::unreadableBoxFault().empty());
}

// The first fault of a run is the one reported; a later good box does not clear it.
TEST_F(CofferFilesTest, FirstFaultOfTheRunIsKept) {
    fs::create_symlink("gone.box", boxes_ + "/levels.box");
    ASSERT_EQ(::mkfifo((boxes_ + "/answers.box").c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    Coffer levels("levels");
    Coffer answers("answers");
    Coffer fine("fine");
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(storage::unreadableBoxFault(), HasSubstr("levels.box"));
    EXPECT_THAT(answers.unreadable(), HasSubstr("answers.box"));
    EXPECT_TRUE(fine.save());
}

// Every bad start keeps its own copy, up to five; after that the latest copy is replaced,
// so the first one a person might want back is never lost.
TEST_F(CofferFilesTest, EachUnreadableFileIsKeptUnderItsOwnName) {
    const char* kept[] = {"settings.box.bad", "settings.box.bad.2", "settings.box.bad.3",
                          "settings.box.bad.4", "settings.box.bad.5"};
    for (int start = 1; start <= 7; ++start) {
        SCOPED_TRACE(start);
        write(boxes_ + "/settings.box", "broken " + std::to_string(start));
        testing::internal::CaptureStderr();
        Coffer box("settings");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(box.unreadable().empty());  // content faults are set aside, not fatal
        EXPECT_FALSE(fs::exists(boxes_ + "/settings.box"));
        const std::string name = kept[std::min(start, 5) - 1];
        EXPECT_THAT(err, HasSubstr("kept as " + name + "\n"));
        EXPECT_EQ(readAll(boxes_ + "/" + name), "broken " + std::to_string(start));
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(readAll(boxes_ + "/" + kept[k]), "broken " + std::to_string(k + 1));
    EXPECT_FALSE(fs::exists(boxes_ + "/settings.box.bad.6"));
    EXPECT_TRUE(storage::unreadableBoxFault().empty());
}

// The `path` member is data like any other: it neither redirects the save nor breaks it.
TEST_F(CofferFilesTest, BoxSavesWhereItWasLoadedFromWhateverItsPathMemberSays) {
    const std::pair<const char*, std::string> cases[] = {
        {"another folder", R"({"path":"elsewhere","coins":7})"},
        {"a NUL inside", R"({"path":"gza\u0000boxes","coins":7})"},
        {"a number", R"({"path":12,"coins":7})"},
        {"outside", R"({"path":"/tmp","coins":7})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        write(boxes_ + "/settings.box", text);
        const Value member = Value::parse(text)["path"];
        Coffer box("settings");
        EXPECT_EQ(box.path(), "gzaboxes");
        box["coins"] = 8;
        ASSERT_TRUE(box.save());
        const Value saved = Value::parse(readAll(boxes_ + "/settings.box"));
        EXPECT_EQ(saved["coins"], 8);
        EXPECT_EQ(saved["path"], member);  // written back as it stood
        EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
        EXPECT_EQ(Coffer("settings")["coins"], 8);
    }
    // A box made with its own folder keeps to it, and so does a box loaded by id from it.
    fs::create_directories(dir_ + "/mine");
    write(dir_ + "/mine/extra.box", R"({"path":"gzaboxes","x":1})");
    auto loaded = Coffer("unrelated").load("extra", "mine");
    ASSERT_TRUE(loaded.has_value());
    (*loaded)["x"] = 2;
    ASSERT_TRUE(loaded->save());
    EXPECT_EQ(Value::parse(readAll(dir_ + "/mine/extra.box"))["x"], 2);
    EXPECT_FALSE(fs::exists(boxes_ + "/extra.box"));
}

// A file far larger than its box can legally be is set aside unread; the largest legal
// content loads.
TEST_F(CofferFilesTest, OversizedFilesAreSetAsideAndLegalOnesLoad) {
    // 1000 full level records with long texts: more than the download box ever holds.
    Value records = Value::array();
    for (int i = 0; i < 1000; ++i)
        records.push_back(Value::array({4, std::string(40, 'W'), std::string(200, 's'), std::string(64, 'p'),
                                        std::string(64, 'p'), std::string(64, 'p'), std::string(64, 'p'),
                                        std::string(300, 'c')}));
    Coffer download("download");
    download["data"] = records;
    ASSERT_TRUE(download.save());
    EXPECT_EQ(Coffer("download")["data"].size(), 1000u);

    // The settings box, a few hundred bytes in life, as a file of 1 MB of valid JSON.
    write(boxes_ + "/settings.box", "{\"pad\":\"" + std::string(1024 * 1024, 'x') + "\"}");
    testing::internal::CaptureStderr();
    Coffer settings("settings");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(settings.hasValue("pad"));
    EXPECT_THAT(err, HasSubstr("too large"));
    EXPECT_TRUE(fs::exists(boxes_ + "/settings.box.bad"));
    EXPECT_TRUE(settings.unreadable().empty());

    // A progress box of 1000 entries with numbers near their limits stays under its cap.
    Value levels = Value::array();
    for (int i = 0; i < 1000; ++i)
        levels.push_back(Value{{"score", 1000},
                               {"time", 999999999},
                               {"removed", 99},
                               {"revealed", 99},
                               {"wrong", 999999999},
                               {"category", 1},
                               {"flipped", 4}});
    Coffer big("levels");
    big["data"] = levels;
    ASSERT_TRUE(big.save());
    EXPECT_EQ(Coffer("levels")["data"].size(), 1000u);
    write(boxes_ + "/levels.box", "{\"data\":[" + std::string(2 * 1024 * 1024, ' ') + "]}");
    testing::internal::CaptureStderr();
    Coffer huge("levels");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(huge.hasValue("data"));
    EXPECT_TRUE(fs::exists(boxes_ + "/levels.box.bad"));
}

// A box file that is a symbolic link is saved at its target, atomically beside it: the
// link stays a link and the target holds the new box.
TEST_F(CofferFilesTest, SymlinkedBoxIsSavedThroughToItsTarget) {
    fs::create_directories(dir_ + "/real");
    const std::string target = dir_ + "/real/settings.json";
    write(target, R"({"coins":1})");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("../real/settings.json", boxes_ + "/settings.box");

    Coffer box("settings");
    EXPECT_EQ(box["coins"], 1);
    box["coins"] = 2;
    ASSERT_TRUE(box.save());
    EXPECT_TRUE(fs::is_symlink(boxes_ + "/settings.box"));
    EXPECT_EQ(Value::parse(readAll(target))["coins"], 2);
    EXPECT_EQ(Coffer("settings")["coins"], 2);
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing but the target in its folder: the temporary file was renamed over it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_ + "/real")) entries += e.exists();
    EXPECT_EQ(entries, 1);

    // A link that comes to lead nowhere after the load is refused, not replaced.
    fs::remove(target);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(box.save());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("is a link that leads nowhere"));
    EXPECT_TRUE(fs::is_symlink(boxes_ + "/settings.box"));
    EXPECT_FALSE(fs::exists(target));
}

// However the old file was locked, the saved one can be read back by its owner.
TEST_F(CofferFilesTest, SavedBoxIsAlwaysReadableByItsOwner) {
    Coffer box("settings");
    box["coins"] = 1;
    ASSERT_TRUE(box.save());
    fs::permissions(boxes_ + "/settings.box", fs::perms::none);
    box["coins"] = 2;
    ASSERT_TRUE(box.save());
    const fs::perms p = fs::status(boxes_ + "/settings.box").permissions();
    EXPECT_EQ(p & fs::perms::owner_read, fs::perms::owner_read);
    EXPECT_EQ(p & fs::perms::owner_write, fs::perms::owner_write);
    EXPECT_EQ(p & fs::perms::others_read, fs::perms::none);  // nothing widened beyond the owner
    EXPECT_EQ(Coffer("settings")["coins"], 2);
}
