// Scene manager: lifecycle order, previous scene, removal, overlays and the layers
// that block or pass touches.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"

namespace {

using namespace eng;

// One log for all probes, so a test can check the order of events across scenes and not just
// within one.
std::vector<std::string> events;

// Records every event as "<name>.<event>" and has one full-screen button.
class Probe : public Scene {
  public:
    // Constructing the object is what counts as loading, so a ".load" entry shows that the factory
    // ran and a new instance was made.
    explicit Probe(std::string tag) : tag_(std::move(tag)) { events.push_back(tag_ + ".load"); }
    void create() override {
        // The suffix records the view's state at the moment create() runs: a scene is built while
        // hidden and only becomes visible afterwards.
        events.push_back(tag_ + ".create" + (view().visible ? "" : "(hidden)"));
        // Position is the centre: 160,240 with size 320x480 covers x 0 to 320 and y 0 to 480.
        auto r = newRect(&view(), 160, 240, 320, 480);
        r->addTouchListener([this](DisplayObject&, const Touch& t) {
            // Only the end of a touch is logged, so one tap gives one entry, while returning true
            // claims the other phases too.
            if (t.phase == Phase::Ended) events.push_back(tag_ + ".tap");
            return true;
        });
    }
    void willShow() override { events.push_back(tag_ + ".willShow"); }
    void didShow() override { events.push_back(tag_ + ".didShow"); }
    void willHide() override { events.push_back(tag_ + ".willHide"); }
    void didHide() override { events.push_back(tag_ + ".didHide"); }
    void destroy() override { events.push_back(tag_ + ".destroy"); }
    void overlayEnded(const std::string& name) override { events.push_back(tag_ + ".overlayEnded:" + name); }

  private:
    std::string tag_;
};

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetWorld();
        // Cleared after resetWorld(), so anything that scenes left from an earlier test log while
        // being torn down is dropped.
        events.clear();
        // Registering only stores a factory; no Probe exists until a scene is first needed. The
        // lambda keeps its own std::string copy of the name.
        for (const char* n : {"a", "b", "c", "ov"})
            registerScene(n, [tag = std::string(n)] { return std::make_shared<Probe>(tag); });
    }
    void TearDown() override { resetWorld(); }
    // Hands over the log and leaves it empty, so each check sees only what happened since the
    // previous take().
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST_F(SceneTest, LoadedAheadThenShownGivesTheEventsInOrder) {
    gotoScene("a");
    EXPECT_EQ(take(), (Events{"a.load", "a.create(hidden)", "a.willShow", "a.didShow"}));
    loadScene("b");
    EXPECT_EQ(take(), (Events{"b.load", "b.create(hidden)"}));
    EXPECT_FALSE(findScene("b")->view().visible);
    loadScene("b");  // already made: nothing again
    EXPECT_TRUE(take().empty());

    // The will- events come at once, the new scene's first; the did- events wait for the end of
    // the slide, the old scene's first. The current name changes at the start, not at the end.
    gotoScene("b", Effect::SlideLeft, 200);
    EXPECT_EQ(take(), (Events{"b.willShow", "a.willHide"}));
    EXPECT_EQ(currentSceneName(), "b");
    EXPECT_EQ(previousSceneName(), "a");
    advance(100);
    // Mid-way both views are on screen, the new one coming in from the right.
    EXPECT_GT(findScene("b")->view().x, 0);
    EXPECT_LT(findScene("a")->view().x, 0);
    EXPECT_TRUE(take().empty());
    // 100 + 120 = 220 ms, just past the 200 ms slide.
    advance(120);
    EXPECT_EQ(take(), (Events{"a.didHide", "b.didShow"}));
    EXPECT_EQ(findScene("b")->view().x, 0);
    EXPECT_FALSE(findScene("a")->view().visible);

    gotoScene("c", Effect::Fade, 100);
    advance(200);
    EXPECT_EQ(previousSceneName(), "b");
    take();
    injectTap(160, 240);
    EXPECT_EQ(take(), (Events{"c.tap"}));  // hidden scenes take no touches
}

TEST_F(SceneTest, EveryEffectEndsWithTheNewViewInPlace) {
    const Effect all[] = {Effect::None,      Effect::SlideLeft, Effect::SlideRight, Effect::SlideUp,
                          Effect::SlideDown, Effect::Fade,      Effect::ZoomOutIn,  Effect::FlipFadeOutIn};
    gotoScene("a");
    std::string names[] = {"b", "a"};
    int i = 0;
    for (Effect e : all) {
        // Starting from "a", the names alternate b, a, b and so on, so each effect really changes
        // scene. From the third pass on, a view that an earlier effect moved out or faded comes
        // back, and must end with no leftover offset, scale or alpha.
        std::string next = names[i++ % 2];
        gotoScene(next, e, 300);
        advance(400);
        Group& v = findScene(next)->view();
        EXPECT_EQ(currentSceneName(), next);
        EXPECT_TRUE(v.visible);
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.alpha, 1);
        EXPECT_EQ(v.xScale, 1);
        EXPECT_EQ(v.yScale, 1);
    }
}

TEST_F(SceneTest, ANewRequestFinishesTheRunningTransitionFirst) {
    gotoScene("a");
    gotoScene("b", Effect::SlideLeft, 500);
    advance(100);
    take();
    // Only 100 of 500 ms have run. The call first closes the a-to-b change, hence its did- events
    // before "c.load", then completes its own without any advance(), as Effect::None takes no
    // time.
    gotoScene("c", Effect::None, 0);
    EXPECT_EQ(take(), (Events{"a.didHide", "b.didShow", "c.load", "c.create(hidden)", "c.willShow",
                              "b.willHide", "b.didHide", "c.didShow"}));
    EXPECT_EQ(previousSceneName(), "b");
}

TEST_F(SceneTest, RemovingASceneDestroysItAndTheNextUseMakesItAgain) {
    gotoScene("a");
    gotoScene("b");
    take();
    removeScene("a");
    EXPECT_EQ(take(), (Events{"a.destroy"}));
    EXPECT_EQ(findScene("a"), nullptr);
    removeScene("a");  // gone already
    removeScene("b");  // on screen: kept
    EXPECT_TRUE(take().empty());
    EXPECT_NE(findScene("b"), nullptr);
    gotoScene("a");
    EXPECT_EQ(take(),
              (Events{"a.load", "a.create(hidden)", "a.willShow", "b.willHide", "b.didHide", "a.didShow"}));
}

TEST_F(SceneTest, DestroyingASceneDropsItsDelayedWorkAndExitingDoesNot) {
    gotoScene("a");
    auto a = findScene("a");
    ASSERT_NE(a, nullptr);
    int timers = 0, completions = 0, answers = 0;
    // Has no parent, so it is not part of the scene's view: if its tween stops, that is because
    // the scene owned the tween, not because the object went away.
    auto obj = newRect(nullptr, 0, 0, 10, 10);
    TweenParams fade = timing(500);
    fade.alpha = 0;
    fade.onComplete = [&] { ++completions; };
    // The 100 ms timer falls before the removal and the 900 ms one after it, so the count must
    // stop at 1.
    a->after(100, [&] { ++timers; });
    a->after(900, [&] { ++timers; });
    a->tween(obj, fade);
    auto answer = a->bind([&](int button) { answers += button; });

    gotoScene("b");  // a has exited but lives on: its work still runs
    advance(200);
    EXPECT_EQ(timers, 1);
    answer(1);
    EXPECT_EQ(answers, 1);

    removeScene("a");
    // Brings the total to 1200 ms, past both the 900 ms timer and the 500 ms fade.
    advance(1000);
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_GT(obj->alpha, 0.f);  // the tween stopped where it was
    answer(1);
    EXPECT_EQ(answers, 1);
    // Work handed to the instance after its end does not run either.
    a->after(10, [&] { ++timers; });
    advance(100);
    EXPECT_EQ(timers, 1);
    // Unowned work is untouched by it.
    eng::after(10, [&] { ++timers; });
    advance(100);
    EXPECT_EQ(timers, 2);
}

TEST_F(SceneTest, ThePreviousSceneIsRemovedUnlessItIsKept) {
    gotoScene("a");
    gotoScene("b");
    take();
    // The second argument names the scene to keep: "a" matches the previous scene and spares it,
    // "main" does not and lets it go.
    removePreviousScene(*findScene("b"), "a");
    EXPECT_NE(findScene("a"), nullptr);
    removePreviousScene(*findScene("b"), "main");
    EXPECT_EQ(findScene("a"), nullptr);
    EXPECT_EQ(take(), (Events{"a.destroy"}));
}

TEST_F(SceneTest, AButtonActsWhenTheFingerIsLifted) {
    gotoScene("a");
    int presses = 0;
    auto button = newRect(&findScene("a")->view(), 20, 20, 20, 20);
    onRelease(button, [&] { ++presses; });
    Touch t;
    t.phase = Phase::Began;
    // Calls the listener directly, without hit-testing. The press is claimed at Began, but the
    // action waits for Ended.
    EXPECT_TRUE(button->touchListeners().front()(*button, t));
    EXPECT_EQ(presses, 0);
    t.phase = Phase::Ended;
    EXPECT_TRUE(button->touchListeners().front()(*button, t));
    EXPECT_EQ(presses, 1);
}

TEST_F(SceneTest, AModalOverlayBlocksTouchesBelowUntilItIsHidden) {
    gotoScene("a");
    auto panel = newRect(&topLayer(), 300, 20, 30, 30);
    int panelTaps = 0;
    panel->addTouchListener([&](DisplayObject&, const Touch& t) {
        if (t.phase == Phase::Ended) ++panelTaps;
        return true;
    });
    showOverlay("ov", Effect::FromBottom, 200);
    advance(250);
    EXPECT_EQ(overlayName(), "ov");
    take();
    // The overlay's own button covers only its top half; the lower half is empty.
    findScene("ov")->view().children()[0]->yScale = 0.5f;
    findScene("ov")->view().children()[0]->y = 120;
    injectTap(160, 100);
    injectTap(160, 400);  // nothing of the overlay here, yet the scene below gets nothing
    EXPECT_EQ(take(), (Events{"ov.tap"}));
    // This point also lies on the overlay's button, so the lack of a second "ov.tap" in the next
    // take() shows that the panel got the touch first.
    injectTap(300, 20);  // the top layer sits above the overlay
    EXPECT_EQ(panelTaps, 1);

    hideOverlay(Effect::SlideDown, 200);
    EXPECT_EQ(take(), (Events{"ov.willHide"}));
    injectTap(160, 400);
    EXPECT_TRUE(take().empty());  // still blocked while it slides out
    advance(250);
    // The scene below is told before the overlay is destroyed. Unlike a scene left through
    // gotoScene, a hidden overlay is not kept.
    EXPECT_EQ(take(), (Events{"ov.didHide", "a.overlayEnded:ov", "ov.destroy"}));
    EXPECT_EQ(overlayName(), "");
    EXPECT_EQ(findScene("ov"), nullptr);
    injectTap(160, 400);
    EXPECT_EQ(take(), (Events{"a.tap"}));
}

TEST_F(SceneTest, AnOverlayFadesInOverTheWholeTime) {
    gotoScene("a");
    showOverlay("ov", Effect::Fade, 200);
    advance(100);
    Group& v = findScene("ov")->view();
    // Half the time gives half the alpha; a fade squeezed into one half of the 200 ms would
    // already be near 1 or still near 0 here.
    EXPECT_NEAR(v.alpha, 0.5, 0.05);
    EXPECT_EQ(findScene("a")->view().alpha, 1);  // the scene below stays as it is
    advance(120);
    EXPECT_EQ(v.alpha, 1);
}

TEST_F(SceneTest, AnUnknownSceneIsLoggedAndChangesNothing) {
    gotoScene("a");
    take();
    gotoScene("nowhere", Effect::Fade, 100);
    EXPECT_EQ(currentSceneName(), "a");
    // The empty log also shows that "a" got no willHide: the name is checked before the current
    // scene is touched.
    EXPECT_TRUE(take().empty());
}

TEST_F(SceneTest, AnOpenAlertBlocksTouchesAndTheBackKeyClosesIt) {
    gotoScene("a");
    take();
    std::vector<int> answers;
    showAlert("Başlık", "Bir mesaj", {"Hayır", "Evet"}, [&](int b) { answers.push_back(b); });
    EXPECT_TRUE(alertOpen());
    injectTap(5, 5);  // far from the dialog, still blocked
    EXPECT_TRUE(take().empty());
    bool keySeen = false;
    // The assignment yields true, so the listener claims every key it sees. While the alert is
    // open the back key never gets this far.
    addKeyListener([&](const KeyEvent&) { return keySeen = true; });
    injectKey("back");
    EXPECT_FALSE(keySeen);
    // Back answers 0; buttons count from 1 in the order given, so "Evet" below answers 2.
    EXPECT_EQ(answers, (std::vector<int>{0}));
    EXPECT_FALSE(alertOpen());

    showAlert("T", "M", {"Hayır", "Evet"}, [&](int b) { answers.push_back(b); });
    // A label that no button has is refused and leaves the alert open, so the search for "Evet"
    // still finds it.
    EXPECT_FALSE(answerAlert("Belki"));
    float x, y;
    ASSERT_TRUE(findText("Evet", x, y));
    injectTap(x, y);  // the button through hit-testing, like a finger
    EXPECT_EQ(answers, (std::vector<int>{0, 2}));
    // The same point that gave nothing under the first alert now reaches the scene.
    injectTap(5, 5);
    EXPECT_EQ(take(), (Events{"a.tap"}));
    injectKey("back");
    EXPECT_TRUE(keySeen);
}

}  // namespace
