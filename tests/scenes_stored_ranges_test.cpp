// A settings box with numbers out of range still starts a sound game: the title's play
// button opens the level the clamped values name, never the game-complete scene by
// mistake, and the coin balance never wraps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/scene.h"
#include "game_fixture.h"
#include "shell/globals.h"
#include "storage/records.h"

namespace {

using gametest::Json;
using testing::HasSubstr;

class StoredRangesTest : public gametest::GameFixture {
  protected:
    StoredRangesTest() : GameFixture(7, 1500) {}
};

struct StartCase {
    const char* name;
    Json currentLevel;
    Json gotLevels;
    std::string scene;  // where the play button leads
    int level;          // the level number played (0: none)
};

TEST_F(StoredRangesTest, PlayOpensTheLevelTheClampedSettingsName) {
    const StartCase cases[] = {
        {"no playable levels stored", 5, 0, "app", 5},
        {"a negative level", -5, 729, "app", 1},
        {"a level that is a text", "x", 729, "app", 1},
        {"a level far past the end", 1e308, 729, "gameover", 0},
        {"playable levels as a text", 12, "x", "app", 12},
        {"playable levels past the lists", 900, 1e17, "app", 900},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        editBox("settings", [&](Json& s) {
            s["currentLevel"] = c.currentLevel;
            s["gotLevels"] = c.gotLevels;
        });
        // The title loads the level ahead while it starts.
        testing::internal::CaptureStderr();
        boot();
        tapText("Oyna", 600);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(eng::currentSceneName(), c.scene);
        if (c.level > 0) {
            EXPECT_THAT(log, HasSubstr("clevel: " + std::to_string(c.level) + "\n"));
        }
        const auto& settings = ctx.settings;
        EXPECT_GE(settings.currentLevel(), 1);
        EXPECT_LE(settings.currentLevel(), settings.gotLevels() + 1);
        EXPECT_GE(settings.gotLevels(), settings.builtIn());
        eng::resetWorld();
    }
}

TEST_F(StoredRangesTest, CoinsAtTheLimitStayAtTheCapWhenTheGamePays) {
    bootReturning([](Json& s) { s["coins"] = 9223372036854775807LL; });
    EXPECT_EQ(ctx.settings.coins(), storage::kCoinCap);
    ctx.settings.addCoins(150);  // a rewarded video
    ctx.settings.save();
    EXPECT_EQ(box("settings")["coins"], storage::kCoinCap);
}

}  // namespace
