// Escape in the desktop window: each panel closes as its own close control would, the
// title leaves the game, and a level in play keeps the back key's own meaning.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game_fixture.h"
#include "level/level_scene.h"
#include "app/desktop_back.h"

namespace {

class DesktopBackTest : public gametest::GameFixture {
  protected:
    std::shared_ptr<level::LevelScene> play() {
        bootReturning();
        eng::advance(1500);
        tapText("Oyna", 1500);
        auto s = std::dynamic_pointer_cast<level::LevelScene>(eng::findScene("app"));
        EXPECT_EQ(eng::currentSceneName(), "app");
        return s;
    }
};

TEST_F(DesktopBackTest, OnTheTitleItLeavesTheGame) {
    bootReturning();
    EXPECT_FALSE(eng::quitRequested());
    app::desktopBack();
    EXPECT_TRUE(eng::quitRequested());
}

TEST_F(DesktopBackTest, TheShopOverTheTitleClosesAsItsCancelRowWould) {
    bootReturning();
    eng::advance(1500);
    tapText("Mağaza", 600);
    ASSERT_EQ(eng::overlayName(), "shop");
    app::desktopBack();
    eng::advance(600);
    EXPECT_EQ(eng::overlayName(), "");
    EXPECT_EQ(eng::currentSceneName(), "start");
    EXPECT_FALSE(eng::quitRequested()) << "one press closes one panel";
}

TEST_F(DesktopBackTest, EachLevelPanelClosesAndPlayKeepsItsKey) {
    auto s = play();
    ASSERT_TRUE(s);
    struct Case {
        const char* state;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"bomb", [&] { tapAt(s->hud.bomb, 1200); }},
        {"zoomed", [&] { tapAt(s->photoCards[1].group, 600); }},
        {"shop", [&] { tapAt(s->hud.coin, 600); }},
    };
    for (const auto& c : cases) {
        c.open();
        ASSERT_EQ(level::stateName(s->levelState()), c.state);
        app::desktopBack();
        eng::advance(1200);
        EXPECT_EQ(level::stateName(s->levelState()), "main") << c.state;
        EXPECT_EQ(eng::overlayName(), "") << c.state;
        EXPECT_EQ(eng::currentSceneName(), "app") << c.state;
    }
    // In play the level's own handler has the key; nothing is left for the window.
    app::desktopBack();
    eng::advance(400);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    EXPECT_EQ(eng::currentSceneName(), "app");
    EXPECT_FALSE(eng::quitRequested());
}

}  // namespace
