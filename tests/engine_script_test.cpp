// The script runner's guards: what `wait` accepts, lines it refuses, stopping on a
// signal, image and dump saves on a full disk, and log lines that stay plain.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/timing.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// A disk that is full beyond `bytes`: larger writes to regular files fail with EFBIG
// (SIGXFSZ is ignored meanwhile) until the object goes.
class FullDisk {
  public:
    explicit FullDisk(rlim_t bytes) {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    void (*old_)(int) = SIG_DFL;
    bool ok_ = false;
};

class ScriptTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir =
            fs::temp_directory_path() /
            ("vizbo_script_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "assets");
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "out");
        eng::Options o;
        o.headless = true;
        o.seed = 3;
        o.resourceDir = (dir / "assets").string();
        o.dataDir = (dir / "data").string();
        ASSERT_TRUE(eng::init(o));
    }
    void TearDown() override {
        eng::shutdown();
        fs::remove_all(dir);
    }
    // Runs a script of these lines; gives its status and what it logged.
    int run(const std::string& body, std::string* err = nullptr) {
        fs::path script = dir / "s.txt";
        writeAll(script, body);
        ::testing::internal::CaptureStderr();
        int rc = eng::runScript(script.string());
        std::string e = ::testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return rc;
    }
    std::vector<std::string> outFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out"))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(ScriptTest, WaitTakesWholeMillisecondsWithinTheLimit) {
    struct Case {
        const char* arg;
        bool ok;
    } cases[] = {
        {"0", true},      {"17", true},   {"3600000", true}, {"3600001", false},
        {"1e300", false}, {"1.5", false}, {"-1", false},     {"+5", false},
        {"0x10", false},  {"inf", false}, {"nan", false},    {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        const double before = eng::now();
        std::string err;
        int rc = run(std::string("wait ") + c.arg + "\n", &err);
        if (c.ok) {
            EXPECT_EQ(rc, 0) << c.arg << ": " << err;
            EXPECT_NEAR(eng::now() - before, std::stod(c.arg), 1000.0 / 60) << c.arg;
        } else {
            EXPECT_EQ(rc, 2) << c.arg;
            EXPECT_NE(err.find(":1: wait takes a whole number of milliseconds from 0 to 3600000"),
                      std::string::npos)
                << c.arg << ": " << err;
            EXPECT_EQ(eng::now(), before) << c.arg;
        }
    }
}

TEST_F(ScriptTest, LinesThatCannotBeTakenAsWrittenAreErrors) {
    struct Case {
        std::string body, message;
    } cases[] = {
        {std::string("wait 10\ndump ") + (dir / "out/a").string() + std::string("\0b.json\n", 8),
         ":2: the line holds a NUL byte"},
        {std::string("type ab\0cd\n", 11), ":1: the line holds a NUL byte"},
        {"wait 1\n" + std::string(eng::kMaxScriptLine + 1, 'x') + "\n", ":2: line longer than 4096 bytes"},
        {std::string(eng::kMaxScriptLine * 3, ' '), ":1: line longer than 4096 bytes"},
        {"key back\nkey bakc\n", ":2: unknown key \"bakc\" (back, escape or backspace)"},
        {"key Back\n", ":1: unknown key \"Back\" (back, escape or backspace)"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.body, &err), 2) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_TRUE(outFiles().empty());  // nothing written under a name cut at the NUL

    // The three key names run.
    EXPECT_EQ(run("key back\nkey escape\nkey backspace\n"), 0);

    // The longest line allowed still runs.
    std::string longest = "type " + std::string(eng::kMaxScriptLine - 5, 'a');
    EXPECT_EQ(run(longest + "\n"), 0);

    // A folder is not a script.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(eng::runScript((dir / "out").string()), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is a folder, not a script"), std::string::npos);
}

// A write puts a new file in place of the old one: over a device, a folder or a pipe
// that would replace the thing itself (as root, /dev/full became a picture).
TEST_F(ScriptTest, DumpAndScreenshotLeaveAnythingButAFileAlone) {
    const fs::path fifo = dir / "out/pipe";
    const fs::path folder = dir / "out/folder";
    const fs::path link = dir / "out/link-to-pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder / "inside");
    fs::create_symlink(fifo, link);
    // Only things of this test's own: the pipe stands in for a device node, since a
    // regression must not replace a real one.
    for (const fs::path& target : {fifo, folder, link}) {
        for (const char* cmd : {"dump ", "screenshot "}) {
            SCOPED_TRACE(cmd + target.string());
            std::string err;
            EXPECT_EQ(run(cmd + target.string() + "\n", &err), 2);
            EXPECT_NE(err.find(":1: cannot write " + target.string() + ": not a regular file"), std::string::npos)
                << err;
        }
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(eng::screenshot(fifo.string()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("exists and is not a regular file"), std::string::npos);
    // A file is replaced as before.
    const fs::path file = dir / "out/shot.png";
    writeAll(file, "old");
    EXPECT_EQ(run("screenshot " + file.string() + "\ndump " + (dir / "out/state.json").string() + "\n"), 0);
    EXPECT_NE(readAll(file), "old");
}

TEST_F(ScriptTest, ASignalEndsALongWaitPromptly) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const double start = eng::now();
        bool raised = false;
        auto id = eng::addFrameListener([&] {
            if (!raised && eng::now() - start > 5000) {
                raised = true;
                std::raise(sig);
            }
        });
        std::string err;
        EXPECT_EQ(run("wait 3600000\nwait 3600000\ndump " + (dir / "out/late.json").string() + "\n", &err),
                  128 + sig);
        eng::removeFrameListener(id);
        EXPECT_TRUE(raised);
        // Stopped within the slice in progress, not after two hours of frames.
        EXPECT_LT(eng::now() - start, 7000);
        const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
        EXPECT_NE(err.find(std::string("Script stopped by ") + name), std::string::npos) << err;
        EXPECT_TRUE(outFiles().empty());
    }
    // Outside a script the handlers are gone again.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
}

TEST_F(ScriptTest, SavesOnAFullDiskFailAndLeaveNoFile) {
    auto g = eng::newGroup(&eng::stage());
    // A grid of coloured cells: a picture and a dump well over the room left on the disk.
    for (int i = 0; i < 400; ++i) {
        auto r = eng::newRect(g.get(), static_cast<float>(i % 20) * 16 + 8,
                              static_cast<float>(i / 20) * 24 + 12, 16, 24);
        r->fill = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13)};
        r->name = "dot" + std::to_string(i);
    }
    const fs::path shot = dir / "out/shot.png", dump = dir / "out/dump.json", jpg = dir / "out/share.jpg",
                   kept = dir / "out/kept.png";
    writeAll(kept, "old picture");
    {
        FullDisk disk(1024);
        ASSERT_TRUE(disk.ok());
        std::string err;
        EXPECT_EQ(run("screenshot " + shot.string() + "\n", &err), 2);
        EXPECT_NE(err.find(":1: cannot write " + shot.string()), std::string::npos) << err;
        EXPECT_EQ(run("dump " + dump.string() + "\n", &err), 2);
        EXPECT_NE(err.find(":1: cannot write " + dump.string()), std::string::npos) << err;
        EXPECT_FALSE(eng::screenshot(kept.string()));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(g->saveJpeg(jpg.string()));
        ::testing::internal::GetCapturedStderr();
    }
    // No cut file, no empty file, no temporary left; the old picture is whole.
    EXPECT_EQ(outFiles(), std::vector<std::string>{"kept.png"});
    EXPECT_TRUE(readAll(kept) == "old picture");

    // With room again the same saves work and replace the old file.
    EXPECT_EQ(run("screenshot " + shot.string() + "\ndump " + dump.string() + "\n"), 0);
    EXPECT_TRUE(eng::screenshot(kept.string()));
    EXPECT_TRUE(g->saveJpeg(jpg.string()));
    int w = 0, h = 0;
    EXPECT_TRUE(eng::imageFileSize(shot.string(), w, h));
    EXPECT_EQ(w, 640);
    EXPECT_TRUE(eng::imageFileSize(kept.string(), w, h));
    EXPECT_TRUE(eng::imageFileSize(jpg.string(), w, h));
    EXPECT_GT(readAll(dump).size(), 1024u);
}

TEST(Log, ControlBytesAreShownNotWritten) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("a\0b", 3), "a\\x00b\n"}, {"one\ntwo", "one\\x0atwo\n"}, {"tab\tstays", "tab\tstays\n"},
        {"\x1b[31mred", "\\x1b[31mred\n"},     {"del\x7f", "del\\x7f\n"},     {"Türkçe ı İ", "Türkçe ı İ\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        eng::log(c.in);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.out);
    }
}

}  // namespace
