// Game services on the desktop: the local store after solved levels, the offline
// queue sent at the next login, a restart's fresh total, and `vizbo --scores`.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "services/services.h"
#include "tests/level_flow_fixture.h"

namespace {

using flowtest::Json;

class ServicesGamesTest : public flowtest::LevelFlowFixture {
  protected:
    void TearDown() override {
        services::setGameServicesLoginFails(false);
        LevelFlowFixture::TearDown();
    }
    std::string storePath() const { return dir + "/" + services::kGameNetworkStoreFile; }
    Json store() const {
        std::ifstream in(storePath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return Json::parse(ss.str(), nullptr, false);
    }
    // Solves the level shown and goes on to the next; returns the total reported.
    long long solveShown() {
        auto s = current();
        EXPECT_NE(s, nullptr);
        if (!s) return 0;
        solveByTaps(*s);
        eng::advance(400);
        return setting("totalScore");
    }
    static int unlockedCount(const Json& store) {
        int n = 0;
        for (const auto& [id, entry] : store["achievements"].items())
            if (entry.contains("unlocked") && entry["unlocked"].is_number_integer()) ++n;
        return n;
    }
    // The binary's standard output; `env` goes before it, and `withErrors` adds its
    // standard error.
    static std::string run(const std::string& args, const std::string& env = "", bool withErrors = false) {
        std::string out;
        const std::string cmd =
            env + " '" + VIZBO_BINARY + "' " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        if (!p) return out;
        std::array<char, 512> buf{};
        while (fgets(buf.data(), buf.size(), p.get())) out += buf.data();
        return out;
    }
};

TEST_F(ServicesGamesTest, LevelFiveSolvedOfflineReachesTheStoreAtTheNextLogin) {
    services::setGameServicesLoginFails(true);
    bootReturning([](Json& b) {
        b["currentLevel"] = 5;
        b["totalScore"] = 4000;
    });
    EXPECT_FALSE(ctx.loggedIntoGC);
    ASSERT_NE(play(), nullptr);
    eng::advance(90000);  // the run's clock is well past its start when the level is solved
    const long long solvingFrom = eng::wallSeconds();
    const long long total = solveShown();
    ASSERT_GT(total, 4000);
    Json j = store();
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(unlockedCount(j), 0);
    EXPECT_TRUE(j["leaderboards"].empty());
    ASSERT_EQ(j["queue"].size(), 2u);
    EXPECT_EQ(j["queue"][0]["score"], total);
    EXPECT_EQ(j["queue"][1]["id"], "vizbo_level_5");
    const long long solvedAt = j["queue"][1]["at"].get<long long>();
    EXPECT_GE(solvedAt, solvingFrom);
    EXPECT_LE(solvedAt, eng::wallSeconds());

    // Online in the next run: the queue goes out at the login, and the achievement keeps
    // the time the level was solved.
    services::setGameServicesLoginFails(false);
    boot();
    EXPECT_TRUE(ctx.loggedIntoGC);
    j = store();
    EXPECT_TRUE(j["queue"].empty());
    const Json& board = j["leaderboards"][services::leaderboardId()];
    EXPECT_EQ(board["best"], total);
    EXPECT_EQ(board["last"], total);
    ASSERT_TRUE(j["achievements"].contains("vizbo_level_5"));
    EXPECT_EQ(j["achievements"]["vizbo_level_5"]["unlocked"].get<long long>(), solvedAt);
    EXPECT_LT(eng::wallSeconds(), solvedAt - 60);  // this run's login came at its start
    EXPECT_EQ(unlockedCount(j), 1);
    // All seven are listed, with their names and levels.
    ASSERT_EQ(j["achievements"].size(), 7u);
    EXPECT_EQ(j["achievements"]["vizbo_level_400"]["name"], "Vizbo Efsanesi");
    EXPECT_EQ(j["achievements"]["vizbo_level_400"]["level"], 400);
    EXPECT_TRUE(j["achievements"]["vizbo_level_400"]["unlocked"].is_null());
}

TEST_F(ServicesGamesTest, AnUnlockShowsItsToastOnceAfterThePanelAndKeepsItsFirstTime) {
    bootReturning([](Json& b) { b["currentLevel"] = 5; });
    ASSERT_NE(play(), nullptr);
    auto s = current();
    ASSERT_NE(s, nullptr);
    solveShown();
    // Over the completion panel the note would cover "Tebrikler!": it waits.
    eng::advance(2700);
    EXPECT_TRUE(shows("Tebrikler!"));
    EXPECT_FALSE(shows("Başarım açıldı"));
    for (const auto& child : s->completionPanel->children())
        if (child->name == "continueButton") tapAt(child, 400);
    ASSERT_NE(eng::currentSceneName(), "app");  // the next level, in "app2"
    EXPECT_TRUE(shows("Başarım açıldı"));
    EXPECT_TRUE(shows("İlk Adım"));
    eng::advance(4000);
    EXPECT_FALSE(shows("Başarım açıldı"));
    const long long first = store()["achievements"]["vizbo_level_5"]["unlocked"].get<long long>();

    // Level 5 again (a restart sends its unlock again): the store keeps the first time.
    services::unlockAchievement("vizbo_level_5");
    eng::advance(100);
    EXPECT_FALSE(shows("Başarım açıldı"));
    EXPECT_EQ(store()["achievements"]["vizbo_level_5"]["unlocked"].get<long long>(), first);
}

TEST_F(ServicesGamesTest, AfterARestartTheBestStaysAndTheReportedTotalStartsAgain) {
    bootReturning([](Json& b) {
        b["currentLevel"] = 12;
        b["totalScore"] = 9000;
    });
    ASSERT_NE(play(), nullptr);
    const long long before = solveShown();
    ASSERT_GT(before, 9000);

    // Every level solved: the game-complete scene offers the restart.
    editBox("settings", [](Json& b) { b["currentLevel"] = b["gotLevels"].get<int>() + 1; });
    boot();
    tapText("Oyna", 400);
    ASSERT_EQ(eng::currentSceneName(), "gameover");
    ASSERT_TRUE(eng::answerAlert("Evet, baştan"));
    eng::advance(1500);
    EXPECT_EQ(setting("totalScore"), 0);
    ASSERT_NE(play(), nullptr);
    const long long after = solveShown();
    ASSERT_LT(after, before);
    ASSERT_TRUE(store().is_object()) << storePath();
    const Json board = store()["leaderboards"][services::leaderboardId()];
    EXPECT_EQ(board["best"], before);
    EXPECT_EQ(board["last"], after);
}

TEST_F(ServicesGamesTest, TheScoresOptionPrintsTheLeaderboardAndTheSevenAchievements) {
    // The binary reads a copy: the data folder itself is this test's game's while it runs.
    const std::string copy = dir + "/copy";
    EXPECT_NE(run("--data-dir '" + copy + "' --scores").find("No scores stored yet"), std::string::npos);
    bootReturning([](Json& b) { b["currentLevel"] = 5; });
    ASSERT_NE(play(), nullptr);
    const long long total = solveShown();
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(storePath(), copy + "/" + services::kGameNetworkStoreFile,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string out = run("--data-dir '" + copy + "' --scores");
    EXPECT_NE(out.find("Leaderboard " + services::leaderboardId() + ": best " + std::to_string(total) +
                       ", last " + std::to_string(total)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("İlk Adım (level 5): unlocked 20"), std::string::npos) << out;
    int locked = 0;
    for (size_t at = out.find(": locked"); at != std::string::npos; at = out.find(": locked", at + 1))
        ++locked;
    EXPECT_EQ(locked, 6) << out;

    // Without --data-dir it reads the player's own folder, as the window does, and says
    // nothing of sound.
    const std::string home = dir + "/home";
    std::filesystem::create_directories(home + "/data/vizbo");
    std::filesystem::copy_file(storePath(), home + "/data/vizbo/" + services::kGameNetworkStoreFile);
    const std::string own = run("--scores", "HOME='" + home + "' XDG_DATA_HOME='" + home + "/data'", true);
    EXPECT_NE(own.find("Leaderboard " + services::leaderboardId() + ": best " + std::to_string(total)),
              std::string::npos)
        << own;
    EXPECT_EQ(own.find("Audio"), std::string::npos) << own;
    EXPECT_EQ(own.find("No scores"), std::string::npos) << own;
}

TEST_F(ServicesGamesTest, TheOfflineSwitchOfTheBinaryQueuesTheReports) {
    // A first run with the switch: the login fails and is logged with its code.
    const std::string script = dir + "/wait.txt";
    std::ofstream(script) << "wait 200\n";
    const std::string cmd = std::string("'") + VIZBO_BINARY + "' --data-dir '" + dir + "/bin' --script '" +
                            script + "' --game-services-offline 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    ASSERT_NE(p, nullptr);
    std::string log;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p.get())) log += buf.data();
    EXPECT_NE(log.find("Error Code: SIGN_IN_FAILED"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(ServicesGamesTest, ScoresShowAHandEditedStoreWithoutStopping) {
    const std::string copy = dir + "/edited";
    std::filesystem::create_directories(copy);
    std::ofstream(copy + "/" + services::kGameNetworkStoreFile)
        << R"({"leaderboards":{"vizbo_total_score":{"best":"many","last":12}},)"
        << R"("achievements":{"vizbo_level_5":{"unlocked":"soon"}},"queue":{}})";
    const std::string out = run("--data-dir '" + copy + "' --scores");
    EXPECT_NE(out.find("Leaderboard vizbo_total_score: best ?, last 12"), std::string::npos) << out;
    EXPECT_NE(out.find("İlk Adım (level 5): locked"), std::string::npos) << out;

    // Queued items that make no sense are dropped at the login; the good one goes out.
    bootReturning();
    std::ofstream(storePath()) << R"({"queue":[{"kind":5},{"kind":"score","score":"x"},"junk",)"
                               << R"({"kind":"achievement","id":"vizbo_level_15"}]})";
    boot();
    const Json j = store();
    EXPECT_TRUE(j["queue"].empty());
    EXPECT_TRUE(j["achievements"]["vizbo_level_15"]["unlocked"].is_number_integer());
    EXPECT_EQ(unlockedCount(j), 1);
    EXPECT_TRUE(j["leaderboards"].empty());
}

}  // namespace
