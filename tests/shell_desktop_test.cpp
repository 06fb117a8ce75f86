// The program as a desktop user starts it: one game per data folder, no invisible game
// without a display, and scripted runs that leave the player's own save alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/runtime.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a shell command line, standard error folded into the output.
Outcome run(const std::string& cmd) {
    Outcome r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-desktop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The binary with a private home, temporary folder and no display.
    std::string game(const std::string& args) const {
        return "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + quoted(root + "/home") +
               " XDG_DATA_HOME= XDG_CACHE_HOME= TMPDIR=" + quoted(root + "/tmp") + " " +
               quoted(VIZBO_BINARY) + " " + args;
    }
    void writeFile(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string root;
};

TEST_F(DesktopTest, ASecondGameOnTheSameDataFolderSaysSoAndStops) {
    const std::string data = root + "/data";
    eng::Options options;
    options.headless = true;
    options.dataDir = data;
    options.resourceDir = VIZBO_ASSETS_DIR;
    ASSERT_TRUE(eng::init(options));  // the first game, still running

    Outcome second = run(game("--headless --data-dir " + quoted(data)));
    EXPECT_EQ(second.status, 4) << second.output;
    EXPECT_NE(
        second.output.find("Vizbo is already running on the data folder " + fs::canonical(data).string()),
        std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("Enter Main Menu Scene"), std::string::npos) << "it must not start playing";

    // Once the first has ended the folder is free again.
    eng::shutdown();
    Outcome third = run(game("--headless --data-dir " + quoted(data)));
    EXPECT_EQ(third.status, 0) << third.output;
}

TEST_F(DesktopTest, ADataFolderInUseFailsInitWithItsOwnStatus) {
    eng::Options options;
    options.headless = true;
    options.dataDir = root + "/data";
    options.resourceDir = VIZBO_ASSETS_DIR;
    ASSERT_TRUE(eng::init(options));
    Outcome second = run(game("--headless --data-dir " + quoted(root + "/data") + " --script /nonexistent"));
    EXPECT_EQ(second.status, 4) << "the lock is checked before anything else is read";
    eng::shutdown();
    // A restart in one process (as tests do) takes the lock again.
    ASSERT_TRUE(eng::init(options));
}

// A lock that cannot hold would let several games play on one folder, and a lock
// through a link would make a file wherever the link points.
TEST_F(DesktopTest, ADataFolderWhoseLockIsNotAPlainFileIsRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string& data)> make;
        const char* says;
    };
    const std::string outside = root + "/outside";
    const Case cases[] = {
        {"a folder", [](const std::string& data) { fs::create_directories(data + "/vizbo.lock"); },
         "vizbo.lock is not a regular file"},
        {"a link to a file elsewhere",
         [&](const std::string& data) { fs::create_symlink(outside + "/made.lock", data + "/vizbo.lock"); },
         "vizbo.lock is a symbolic link"},
        {"a link to a folder",
         [&](const std::string& data) { fs::create_directory_symlink(outside, data + "/vizbo.lock"); },
         "vizbo.lock is a symbolic link"},
        {"a FIFO",
         [](const std::string& data) { ASSERT_EQ(::mkfifo((data + "/vizbo.lock").c_str(), 0600), 0); },
         "vizbo.lock is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = root + "/data-" + std::to_string(&c - cases);
        fs::create_directories(data);
        fs::create_directories(outside);
        c.make(data);
        Outcome r = run(game("--headless --data-dir " + quoted(data)));
        EXPECT_EQ(r.status, 5) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Enter Main Menu Scene"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(data + "/gzaboxes")) << "nothing is saved";
        EXPECT_TRUE(fs::is_empty(outside)) << "nothing is made where the link points";
    }
    // A data folder that is a file plays nowhere; the file stays as it was.
    const std::string file = root + "/not-a-folder";
    writeFile(file, "notes");
    Outcome r = run(game("--headless --data-dir " + quoted(file)));
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_NE(r.output.find("is not a folder"), std::string::npos) << r.output;
    std::ifstream in(file);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "notes");
}

// The game as a child with standard error on `errFd`, the signals of `blocked` blocked as
// it starts (a signal sent now waits until the game takes it).
pid_t spawnGame(const std::vector<std::string>& args, int errFd, const sigset_t& blocked) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &blocked);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return pid;
}

int waitStatus(pid_t pid, bool& killed) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    killed = WIFSIGNALED(st);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Standard error to a pipe nobody reads any more (a terminal gone, `| head` done): the
// game plays on and saves, instead of dying at its first log line.
TEST_F(DesktopTest, AClosedLogPipeDoesNotEndTheGame) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    sigset_t none;
    sigemptyset(&none);
    const std::string data = root + "/data";
    const std::string script = root + "/s.txt";
    writeFile(script, "wait 2000\ntap-text Oyna\nwait 1500\n");
    pid_t pid = spawnGame({VIZBO_BINARY, "--data-dir", data, "--script", script}, fds[1], none);
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    bool killed = false;
    EXPECT_EQ(waitStatus(pid, killed), 0);
    EXPECT_FALSE(killed);
    EXPECT_TRUE(fs::exists(data + "/gzaboxes/settings.box"));
}

// A signal that comes while the game starts (here: sent before it could take any) ends
// the run once start-up is done and its boxes are whole, with the signal's status.
TEST_F(DesktopTest, AStopSignalDuringStartUpEndsTheRunCleanly) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string data = root + "/data-" + std::to_string(sig);
        const std::string script = root + "/s.txt";
        const std::string log = root + "/log-" + std::to_string(sig);
        writeFile(script, "wait 60000\ndump " + root + "/late.json\n");
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, sig);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = spawnGame({VIZBO_BINARY, "--data-dir", data, "--script", script}, err, blocked);
        ::close(err);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, sig), 0);
        bool killed = false;
        const int status = waitStatus(pid, killed);
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(killed) << output;
        EXPECT_EQ(status, 128 + sig) << output;
        EXPECT_NE(output.find("Script stopped by SIG"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(root + "/late.json")) << "no command ran";
        for (const char* id : {"settings", "levels", "answers", "order", "download"}) {
            std::ifstream box(data + "/gzaboxes/" + id + ".box");
            const std::string text((std::istreambuf_iterator<char>(box)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(nlohmann::json::accept(text)) << id;
        }
    }
}

TEST_F(DesktopTest, NoWindowOnADriverThatDrawsNowhere) {
    for (const char* driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        Outcome r = run("SDL_VIDEODRIVER=" + std::string(driver) + " " +
                        game("--data-dir " + quoted(root + "/data")));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("No display to open a window on"), std::string::npos) << r.output;
    }
    // Headless runs use those drivers on purpose.
    Outcome headless = run(game("--headless --data-dir " + quoted(root + "/data")));
    EXPECT_EQ(headless.status, 0) << headless.output;
}

TEST_F(DesktopTest, AScriptedRunWithoutADataFolderTouchesNoSaveAndLeavesNothing) {
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/tmp");
    fs::create_directories(root + "/cwd");
    writeFile(root + "/cwd/journey.txt",
              "wait 1000\ntap-text Oyna\nwait 500\ndump out/level.json\nscreenshot out/shots/level.png\n");
    // The README's example, run twice in a row from a fresh folder.
    for (int i = 0; i < 2; ++i) {
        Outcome r =
            run("cd " + quoted(root + "/cwd") + " && " + game("--headless --seed 1 --script journey.txt"));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("REGENERATING..."), std::string::npos) << "every run starts as a first run";
        EXPECT_TRUE(fs::is_regular_file(root + "/cwd/out/level.json"));
        EXPECT_GT(fs::file_size(root + "/cwd/out/shots/level.png"), 1000u);
    }
    // Nothing in the player's data folders, nothing left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(root + "/home")) << "the per-user save was touched";
    EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "the scratch data folder was not removed";
    // The same without a script: start-up only.
    Outcome bare = run(game("--headless"));
    EXPECT_EQ(bare.status, 0) << bare.output;
    EXPECT_TRUE(fs::is_empty(root + "/home"));
    EXPECT_TRUE(fs::is_empty(root + "/tmp"));
}

TEST_F(DesktopTest, InstallsLikeADesktopProgramAndFindsItsOwnAssets) {
    const std::string prefix = root + "/prefix";
    const std::string build = fs::path(VIZBO_BINARY).parent_path().string();
    Outcome inst = run("cmake --install " + quoted(build) + " --prefix " + quoted(prefix));
    ASSERT_EQ(inst.status, 0) << inst.output;
    EXPECT_TRUE(fs::is_regular_file(prefix + "/bin/vizbo"));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/vizbo/levels.json"));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/vizbo/fonts/Impressed.ttf"));
    for (int size : {32, 48, 64, 128, 256, 512}) {
        std::string dim = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/" + dim + "/apps/vizbo.png")) << dim;
    }
    std::ifstream entryFile(prefix + "/share/applications/vizbo.desktop");
    std::string entry((std::istreambuf_iterator<char>(entryFile)), std::istreambuf_iterator<char>());
    for (const char* line : {"[Desktop Entry]", "\nType=Application\n", "\nExec=vizbo\n", "\nIcon=vizbo\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;

    // The installed game reads the installed assets: one taken away is missed.
    fs::remove(prefix + "/share/vizbo/images/title.png");
    fs::remove(prefix + "/share/vizbo/images/title@2x.png");
    fs::create_directories(root + "/cwd");
    writeFile(root + "/cwd/s.txt", "wait 1000\nscreenshot shot.png\n");
    Outcome r = run("cd " + quoted(root + "/cwd") + " && " + quoted(prefix + "/bin/vizbo") +
                    " --headless --script s.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Image images/title.png could not be loaded"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Resource folder"), std::string::npos) << r.output;
}

}  // namespace
