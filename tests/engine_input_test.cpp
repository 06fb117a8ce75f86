// The window's input path: SDL mouse events become touches through the same queue and
// dispatch as scripted taps. Events are pushed into SDL's own queue, so the translation
// from window pixels is the one a player's clicks take.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core.h"
#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"

namespace {

namespace fs = std::filesystem;
using eng::Phase;

struct Seen {
    Phase phase;
    float x, y, xStart, yStart;
};

class WindowInputTest : public ::testing::Test {
  protected:
    fs::path dir;
    std::vector<Seen> seen;
    eng::ObjRef target;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vizbo_input_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "assets");
        fs::create_directories(dir / "data");
        eng::Options o;
        o.headless = true;
        o.screenW = 640;  // two device pixels per point, no margins
        o.screenH = 960;
        o.resourceDir = (dir / "assets").string();
        o.dataDir = (dir / "data").string();
        ASSERT_TRUE(eng::init(o));
        // A 100 by 100 square in the middle: pixels 220..420 by 380..580.
        auto r = eng::newRect(&eng::stage(), 160, 240, 100, 100);
        r->addTouchListener([this](eng::DisplayObject&, const eng::Touch& t) {
            seen.push_back({t.phase, t.x, t.y, t.xStart, t.yStart});
            return true;
        });
        target = r;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        target.reset();
        eng::shutdown();
        fs::remove_all(dir);
    }

    static void button(Uint32 type, int px, int py, Uint8 which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = px;
        e.button.y = py;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void motion(int px, int py, Uint32 buttons) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.state = buttons;
        e.motion.x = px;
        e.motion.y = py;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // One turn of the window loop: poll, then a frame.
    void frame() {
        ASSERT_TRUE(eng::detail::pollWindowEvents());
        eng::step(1000.0 / 60, false);
    }
};

TEST_F(WindowInputTest, AClickIsQueuedAndArrivesAsATouchInContentPoints) {
    button(SDL_MOUSEBUTTONDOWN, 320, 480);
    button(SDL_MOUSEBUTTONUP, 320, 480);
    ASSERT_TRUE(eng::detail::pollWindowEvents());
    EXPECT_TRUE(seen.empty());  // waiting in the queue for the frame
    eng::step(1000.0 / 60, false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].phase, Phase::Began);
    EXPECT_EQ(seen[1].phase, Phase::Ended);
    EXPECT_FLOAT_EQ(seen[1].x, 160);
    EXPECT_FLOAT_EQ(seen[1].y, 240);
}

TEST_F(WindowInputTest, ADragMovesFromWhereItBegan) {
    button(SDL_MOUSEBUTTONDOWN, 300, 460);
    motion(340, 500, SDL_BUTTON_LMASK);
    button(SDL_MOUSEBUTTONUP, 340, 500);
    frame();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].phase, Phase::Moved);
    EXPECT_FLOAT_EQ(seen[1].x, 170);
    EXPECT_FLOAT_EQ(seen[1].y, 250);
    EXPECT_FLOAT_EQ(seen[1].xStart, 150);
    EXPECT_FLOAT_EQ(seen[1].yStart, 230);
    EXPECT_EQ(seen[2].phase, Phase::Ended);
    EXPECT_FLOAT_EQ(seen[2].xStart, 150);
}

TEST_F(WindowInputTest, AReleaseOrMotionWithoutAPressIsDropped) {
    button(SDL_MOUSEBUTTONUP, 320, 480);  // pressed outside the window
    motion(330, 490, SDL_BUTTON_LMASK);   // still no touch in progress
    motion(330, 490, 0);                  // hovering
    button(SDL_MOUSEBUTTONDOWN, 320, 480, SDL_BUTTON_RIGHT);
    button(SDL_MOUSEBUTTONUP, 320, 480, SDL_BUTTON_RIGHT);
    frame();
    EXPECT_TRUE(seen.empty());
    // The same dispatch holds for a script's lone release.
    eng::injectTouch(static_cast<int>(Phase::Ended), 160, 240);
    EXPECT_TRUE(seen.empty());
}

TEST_F(WindowInputTest, AClickBesideTheTargetMissesIt) {
    button(SDL_MOUSEBUTTONDOWN, 40, 40);
    button(SDL_MOUSEBUTTONUP, 40, 40);
    frame();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(eng::hitTest(20, 20), nullptr);
    // A press that slides off and is released beside it still ends the touch it began.
    button(SDL_MOUSEBUTTONDOWN, 320, 480);
    motion(40, 40, SDL_BUTTON_LMASK);
    button(SDL_MOUSEBUTTONUP, 40, 40);
    frame();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, Phase::Began);
}

TEST_F(WindowInputTest, AScriptTapTakesTheSamePathAndActsAtOnce) {
    eng::injectTap(160, 240);
    ASSERT_EQ(seen.size(), 2u);  // no frame needed
    EXPECT_EQ(seen[0].phase, Phase::Began);
    EXPECT_EQ(seen[1].phase, Phase::Ended);
    // A click and a tap give the same touches.
    std::vector<Seen> tapped = seen;
    seen.clear();
    button(SDL_MOUSEBUTTONDOWN, 320, 480);
    button(SDL_MOUSEBUTTONUP, 320, 480);
    frame();
    ASSERT_EQ(seen.size(), tapped.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].phase, tapped[i].phase);
        EXPECT_FLOAT_EQ(seen[i].x, tapped[i].x);
        EXPECT_FLOAT_EQ(seen[i].yStart, tapped[i].yStart);
    }
}

}  // namespace
