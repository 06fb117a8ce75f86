// Start-up on the real game booted headless: first run, returning player, new version,
// the sound setting, unreadable and missing files, and the screen class the binary
// publishes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "shell/globals.h"
#include "app/startup.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

namespace {

// Gives each test its own temporary data folder and context. boot() may run several times in one
// test: the folder stays, so the second run finds the boxes of the first and plays as a returning
// player.
class StartupTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and tmpl holds the
        // real folder name afterwards.
        std::string tmpl = (fs::temp_directory_path() / "vizbo-startup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // The world is reset while the engine still runs, and the bound context is cleared here
    // because ctx_ is destroyed with the fixture right after this call.
    void TearDown() override {
        eng::resetWorld();
        eng::shutdown();
        shell::bindContext(nullptr);
        // With an error code remove_all reports failure instead of throwing, so a leftover folder
        // does not fail a test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Starts the engine and the game as the program does; gives what start-up logged.
    std::string boot(const std::string& resources = VIZBO_ASSETS_DIR) {
        eng::Options options;
        options.headless = true;
        options.dataDir = dir_ + "/data";
        options.resourceDir = resources;
        options.seed = 5;
        options.device = "iPhone";
        options.screenW = 640;
        options.screenH = 1136;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that gives a string.
        EXPECT_TRUE(eng::init(options));
        // Capturing begins after the engine's init, so the returned text holds only what start-up
        // and the first advance write to stderr.
        testing::internal::CaptureStderr();
        app::startup(ctx_);
        eng::advance(50);
        return testing::internal::GetCapturedStderr();
    }
    std::string boxPath(const std::string& id) const { return dir_ + "/data/gzaboxes/" + id + ".box"; }
    // A file that cannot be opened gives an empty string; readBox then throws from the JSON parser
    // rather than returning an empty object.
    std::string fileText(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    json readBox(const std::string& id) const { return json::parse(fileText(boxPath(id))); }
    // Changes the stored settings between two boots. The unnamed stream is destroyed at the end of
    // its statement, so the file is complete before the next boot reads it.
    void editSettings(const std::function<void(json&)>& edit) const {
        json s = readBox("settings");
        edit(s);
        std::ofstream(boxPath("settings"), std::ios::trunc) << s.dump();
    }
    std::string dir_;
    shell::Context ctx_;  // what start-up wires up, as the program's own
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int countOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(StartupTest, FirstRunWritesEveryBoxAndShowsTheTitle) {
    std::string log = boot();
    EXPECT_EQ(countOf(log, "REGENERATING...\n"), 1);
    EXPECT_THAT(log, Not(HasSubstr("This is NEW VERSION")));
    for (const char* id : {"settings", "levels", "answers", "order", "download"})
        EXPECT_TRUE(fs::exists(boxPath(id))) << id;
    json settings = readBox("settings");
    EXPECT_EQ(settings["first"], 1);
    EXPECT_EQ(settings["version"], 17);
    EXPECT_EQ(settings["coins"], 150);
    EXPECT_EQ(readBox("levels")["data"].size(), 1000u);

    const shell::Context& g = ctx_;
    EXPECT_TRUE(g.firstRun);
    EXPECT_EQ(g.model, "I5");
    EXPECT_EQ(g.osTarget, "iOS");
    EXPECT_EQ(g.yO, 22);
    EXPECT_EQ(g.xO, 0);
    EXPECT_EQ(g.o, 5);  // the desktop counts as the simulator
    EXPECT_EQ(g.font(), "Impressed");
    EXPECT_EQ(g.sound, 1);
    EXPECT_EQ(g.swipeCh, 13);
    EXPECT_EQ(g.fbType, services::PostType::About);
    EXPECT_EQ(g.showAds, 1);
    // Only the gap between the two timers is compared, which keeps the check independent of the
    // time at which the test runs.
    EXPECT_DOUBLE_EQ(g.rateTimer - g.adTimer, 450000);
    EXPECT_EQ(g.sounds.size(), 20u);
    // A sound id of 0 stands for a file that did not load, as the test with the empty resource
    // folder shows.
    for (const auto& [key, file] : app::soundTable()) EXPECT_NE(g.sounds.at(key), 0) << file;
    EXPECT_FLOAT_EQ(eng::masterVolume(), 1.0f);
    EXPECT_EQ(eng::currentSceneName(), "start");

    // The dumped state has to agree with the context checked above, since outside scripts can only
    // see the dump.
    json state = json::parse(eng::dumpJson())["state"];
    EXPECT_EQ(state["model"], "I5");
    EXPECT_EQ(state["osTarget"], "iOS");
    EXPECT_EQ(state["yO"], 22.0);
    EXPECT_EQ(state["xO"], 0.0);
    EXPECT_EQ(state["o"], 5.0);
}

// Four boots share one data folder: first run, same version, version 16 edited in, then same
// version again. The levels box is compared as raw text, so even a rewrite with different
// formatting would show.
TEST_F(StartupTest, ReturningPlayerAndNewVersion) {
    boot();
    const std::string levelsBefore = fileText(boxPath("levels"));

    // The same build again: nothing is rebuilt or migrated.
    std::string log = boot();
    EXPECT_THAT(log, Not(HasSubstr("REGENERATING")));
    EXPECT_THAT(log, Not(HasSubstr("This is NEW VERSION")));
    EXPECT_FALSE(ctx_.firstRun);
    EXPECT_EQ(fileText(boxPath("levels")), levelsBefore);

    // A box of an earlier build, from a player who finished the game once.
    editSettings([](json& s) {
        s["version"] = 16;
        s["numberofcompletes"] = 1;
        s["coins"] = 20;
        s["currentLevel"] = 730;
    });
    log = boot();
    EXPECT_EQ(countOf(log, "This is NEW VERSION\n"), 1);
    EXPECT_FALSE(ctx_.firstRun);
    json s = readBox("settings");
    EXPECT_EQ(s["version"], 17);
    // The 20 stored coins have become 120. The last boot finds version 17 and must leave them at
    // 120, so the gain of 100 is given once.
    EXPECT_EQ(s["coins"], 120);
    // gavemoneytouser is announced and cleared by the title scene at once.
    EXPECT_EQ(s["currentLevel"], 730);
    EXPECT_EQ(fileText(boxPath("levels")), levelsBefore);

    log = boot();
    EXPECT_THAT(log, Not(HasSubstr("This is NEW VERSION")));
    EXPECT_EQ(readBox("settings")["coins"], 120);
}

TEST_F(StartupTest, StoredSoundOffSilencesFromTheStart) {
    boot();
    editSettings([](json& s) { s["sound"] = 0; });
    boot();
    EXPECT_EQ(ctx_.sound, 0);
    EXPECT_FLOAT_EQ(eng::masterVolume(), 0.0f);
}

TEST_F(StartupTest, UnreadableSettingsAreKeptAsideAndTheGameStartsAfresh) {
    // Nothing has booted yet, so the box folder has to be made by hand before the torn file can be
    // put in it.
    fs::create_directories(dir_ + "/data/gzaboxes");
    std::ofstream(boxPath("settings"), std::ios::binary) << "{\"first\":1,\"coins\":4";  // torn
    std::string log = boot();
    EXPECT_THAT(log, HasSubstr("settings.box.bad"));
    EXPECT_THAT(log, HasSubstr("REGENERATING..."));
    // The copy set aside must hold the torn bytes unchanged, while settings.box itself is written
    // anew with the starting 150 coins.
    EXPECT_EQ(fileText(boxPath("settings") + ".bad"), "{\"first\":1,\"coins\":4");
    EXPECT_EQ(readBox("settings")["coins"], 150);
    EXPECT_EQ(eng::currentSceneName(), "start");
}

TEST_F(StartupTest, MissingSoundFilesAreNamedAndTheGameGoesOn) {
    // The resource folder exists but is empty, so every sound in the table fails to load. Each key
    // must still be present with id 0, because at() throws on an absent key.
    fs::create_directories(dir_ + "/empty-res");
    std::string log = boot(dir_ + "/empty-res");
    for (const auto& [key, file] : app::soundTable()) {
        EXPECT_THAT(log, HasSubstr(file)) << key;
        EXPECT_EQ(ctx_.sounds.at(key), 0) << key;
    }
    EXPECT_EQ(eng::currentSceneName(), "start");
    EXPECT_TRUE(fs::exists(boxPath("settings")));
}

// The built program, as a person runs it: the published screen class per device.
TEST_F(StartupTest, BinaryPublishesTheScreenClass) {
    struct Case {
        const char* device;
        const char* screen;
        const char* model;
        const char* osTarget;
        double yO;
    };
    // For the Nexus case 1920 / 3.375 is about 568.89 points; less 480 that leaves 88.89, and a
    // quarter of it gives yO of about 22.22.
    const Case cases[] = {
        {"iPhone", "640x1136", "I5", "iOS", 22},
        {"iPhone", "640x960", "I4", "iOS", 0},
        {"Nexus 5", "1080x1920", "I4", "Android", (1920 / 3.375 - 480) / 4},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        // A separate folder for each case keeps one run's boxes from turning the next into a
        // returning player.
        const std::string run = dir_ + "/run" + std::to_string(n++);
        fs::create_directories(run);
        std::ofstream(run + "/script.txt") << "wait 100\ndump " << run << "/dump.json\n";
        // The device name is quoted because "Nexus 5" holds a space. Stderr goes to a file so that
        // a failing run can show its log in the assertion message.
        std::string cmd = std::string(VIZBO_BINARY) + " --headless --device '" + c.device + "' --screen " +
                          c.screen + " --data-dir " + run + "/data --script " + run + "/script.txt 2>" + run +
                          "/log.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << fileText(run + "/log.txt");
        json state = json::parse(fileText(run + "/dump.json"))["state"];
        EXPECT_EQ(state["model"], c.model);
        EXPECT_EQ(state["osTarget"], c.osTarget);
        // The expected Nexus value is a repeating fraction, so it is compared within a tolerance
        // instead of exactly.
        EXPECT_NEAR(state["yO"].get<double>(), c.yO, 1e-3);
        EXPECT_TRUE(fs::exists(run + "/data/gzaboxes/settings.box"));
    }
}
