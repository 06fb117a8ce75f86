// The service hooks as the level scene meets them on the desktop: the rewarded video's
// pay, the remote flags, the milestone table and the like and rate prompts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/interstitial.h"
#include "services/services.h"
#include "tests/level_flow_fixture.h"

namespace {

using flowtest::Json;

class LevelServicesTest : public flowtest::LevelFlowFixture {};

TEST_F(LevelServicesTest, EveryEndedVideoPaysOnceWithItsAlert) {
    bootReturning();
    // What providers report around a show differs; each show pays once at its end,
    // however often the end is reported.
    using Ph = services::AdPhase;
    struct Run {
        std::vector<services::AdPhase> phases;
        int shows;
    } runs[] = {
        {{Ph::PlaybackBegan, Ph::PlaybackEnded, Ph::PlaybackBegan, Ph::PlaybackEnded}, 2},
        {{Ph::Displayed, Ph::PlaybackEnded, Ph::Closed, Ph::Displayed, Ph::PlaybackEnded}, 2},
        {{Ph::Displayed, Ph::PlaybackBegan, Ph::PlaybackEnded, Ph::PlaybackEnded, Ph::Closed}, 1},
        {{Ph::PlaybackEnded, Ph::Hidden, Ph::PlaybackEnded, Ph::PlaybackEnded, Ph::Closed}, 2},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message()
                     << "run of " << run.phases.size() << " phases, " << run.shows << " shows");
        const long long before = setting("coins");
        int alerts = 0;
        for (services::AdPhase phase : run.phases) {
            services::adListener({phase, services::AdType::RewardedVideo, ""});
            if (eng::alertOpen()) {
                ++alerts;
                EXPECT_TRUE(eng::answerAlert("Tamam"));
            }
        }
        EXPECT_EQ(setting("coins") - before, services::kRewardCoins * run.shows);
        EXPECT_EQ(alerts, run.shows);
    }
    // Other phases only log, and an interstitial that reports an end pays nothing.
    using services::AdPhase;
    for (AdPhase phase : {AdPhase::Init, AdPhase::Loaded, AdPhase::Displayed, AdPhase::Closed,
                          AdPhase::Clicked, AdPhase::Failed, AdPhase::DataReceived, AdPhase::PlaybackEnded}) {
        services::adListener({phase, services::AdType::Interstitial, "x"});
    }
    EXPECT_EQ(setting("coins"), 150 + 150 * 7);
    EXPECT_FALSE(eng::alertOpen());
}

TEST_F(LevelServicesTest, RemoteFlagsFollowTheConfigurationDocument) {
    bootReturning();
    auto& g = ctx;
    struct Case {
        bool error;
        const char* body;
        int popup, showAds;
    } cases[] = {
        {true, R"({"config":{"popup":1}})", 0, 1},
        {false, "not json", 0, 1},
        {false, R"({"other":1})", 0, 1},
        {false, R"({"config":{"popup":1,"showAds":0}})", 1, 1},
        {false, R"({"config":{"popup":"0"}})", 0, 1},
        {false, R"({"config":{"popup":"x1"}})", 0, 1},
    };
    g.showAds = 1;
    g.popup = 0;
    for (const Case& c : cases) {
        services::configListener(c.error, c.body);
        EXPECT_EQ(g.popup, c.popup) << c.body;
        EXPECT_EQ(g.showAds, c.showAds) << c.body;
    }
    g.showAds = 0;
    services::configListener(false, R"({"config":{"showAds":"1"}})");
    EXPECT_EQ(g.showAds, 1);
}

TEST_F(LevelServicesTest, SevenMilestoneLevels) {
    const int milestones[] = {5, 15, 50, 100, 200, 300, 400};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(services::achievementForLevel(milestones[k]), k + 1);
    for (int level : {1, 4, 6, 14, 16, 401, 729}) EXPECT_EQ(services::achievementForLevel(level), 0) << level;
}

TEST_F(LevelServicesTest, TheLikePromptPaysFromTheStoredBalance) {
    bootReturning();
    auto& g = ctx;
    int changed = 0;
    services::PromptHooks hooks;
    hooks.coinsChanged = [&changed] { ++changed; };
    // r picks one of the two prompts: decline the rate prompt until the like prompt comes.
    bool liked = false;
    for (int attempt = 0; attempt < 40 && !liked; ++attempt) {
        // An answered prompt keeps the like prompt away for the rest of the run.
        g.fbPopup = 0;
        services::offerPrompt(hooks);
        ASSERT_TRUE(eng::alertOpen());
        liked = eng::answerAlert("Evet Lütfen!");
        if (!liked) {
            ASSERT_TRUE(eng::answerAlert("Şimdi değil!"));
        }
    }
    ASSERT_TRUE(liked);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(setting("coins"), 250);
    EXPECT_EQ(setting("liked"), 1);
    EXPECT_EQ(g.fbPopup, 1);
    EXPECT_EQ(g.fbType, services::PostType::About);
    // Accepted once, only the rate prompt is left, and only for r = 2.
    for (int attempt = 0; attempt < 20; ++attempt) {
        g.fbPopup = 0;
        services::offerPrompt(hooks);
        if (!eng::alertOpen()) continue;
        EXPECT_FALSE(eng::answerAlert("Evet Lütfen!"));
        EXPECT_TRUE(eng::answerAlert("Şimdi değil!"));
    }
    EXPECT_EQ(setting("coins"), 250);
}

TEST_F(LevelServicesTest, APromptWaitsForThePlainLevelWithNothingOpen) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    eng::advance(1000);
    auto& g = ctx;
    g.popup = 1;
    struct Case {
        const char* what;
        const char* state;  // while it is open
        std::function<void()> open, close;
    } cases[] = {
        {"hint menu", "bomb", [&] { tapAt(s->hud.bomb, 1200); }, [&] { tapText("İptal", 1200); }},
        {"shop", "shop", [&] { tapAt(s->hud.coin, 600); }, [&] { tapText("İptal", 600); }},
        {"photo", "zoomed", [&] { tapAt(s->photoCards[1].group, 600); },
         [&] { tapAt(s->photoCards[1].group, 600); }},
        {"share alert", "main", [&] { tapAt(s->hud.fb, 50); },
         [&] { ASSERT_TRUE(eng::answerAlert("Hayır")); }},
        {"promotion panel", "ad",
         [&] {
             g.osTarget = "iOS";
             g.adTimer = eng::now() - 2000000;
             eng::advance(700);
         },
         [&] {
             eng::injectTap(60, 255);
             eng::advance(400);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.fbPopup = 0;  // both prompts may be drawn
        c.open();
        ASSERT_EQ(level::stateName(s->levelState()), c.state);
        g.rateTimer = eng::now() - 800001;
        eng::advance(3000);
        if (std::string(c.what) != "share alert") {
            EXPECT_FALSE(eng::alertOpen());
        }
        c.close();
        ASSERT_EQ(level::stateName(s->levelState()), "main");
        EXPECT_EQ(eng::overlayName(), "");
        eng::advance(100);
        // Back on the plain level the waiting prompt comes at once.
        ASSERT_TRUE(eng::alertOpen());
        const std::string title = Json::parse(eng::dumpJson())["alert"]["title"];
        EXPECT_TRUE(title == "Facebook'ta paylaşın..." || title == "Oyunu beğendiniz mi?") << title;
        EXPECT_TRUE(eng::answerAlert("Hayır!") || eng::answerAlert("Şimdi değil!"));
    }
}

}  // namespace
