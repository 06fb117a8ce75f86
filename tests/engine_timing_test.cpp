// Clock, timers, frame listeners and tweens, driven frame by frame without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core.h"
#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/timing.h"

namespace {

using namespace eng;

// Tween parameters by name (designated initializers that leave fields out trip
// -Wmissing-field-initializers on GCC 12).
struct TP {
    TweenParams p;
    // A tween needs a length, so it is the one required argument. The delay defaults to 0, which
    // starts the tween without waiting.
    explicit TP(double time, double delay = 0) {
        p.time = time;
        p.delay = delay;
    }
    // The comma expression assigns first and then yields *this, so calls chain: TP(100).x(5).y(6)
    // fills one TweenParams.
    TP& x(float v) { return p.x = v, *this; }
    TP& y(float v) { return p.y = v, *this; }
    TP& alpha(float v) { return p.alpha = v, *this; }
    // Sets both axes, so a test that scales has to check xScale and yScale.
    TP& scale(float v) { return p.xScale = v, p.yScale = v, *this; }
    TP& rotation(float v) { return p.rotation = v, *this; }
    TP& done(std::function<void()> f) { return p.onComplete = std::move(f), *this; }
    // Implicit, so a finished chain goes straight into tween(). It returns a copy, which outlives
    // the temporary TP.
    operator TweenParams() const { return p; }
};

// The engine's world is shared by the whole process, so it is reset on both sides of a test: each
// one starts with the clock at 0 and no leftover timers, tweens or listeners.
class TimingTest : public ::testing::Test {
  protected:
    void SetUp() override { resetWorld(); }
    void TearDown() override {
        // The listener may hold references to locals of a test body that has already returned, so
        // it goes before the reset.
        setUnhandledErrorListener(nullptr);
        resetWorld();
    }
};

TEST(Easing, EndPointsAreExactAndMidPointsAsExpected) {
    const Easing all[] = {Easing::Linear, Easing::InQuad,  Easing::OutQuad,  Easing::InOutQuad,
                          Easing::InExpo, Easing::OutExpo, Easing::InOutExpo};
    for (Easing e : all) {
        // Compared exactly, not nearly: a tween that ends on a fraction just off 1 would miss its
        // target value.
        EXPECT_EQ(ease(e, 0), 0.0) << static_cast<int>(e);
        EXPECT_EQ(ease(e, 1), 1.0) << static_cast<int>(e);
        // Times outside 0..1 clamp to the nearest end, so a frame that overshoots a tween's length
        // cannot overshoot its target.
        EXPECT_EQ(ease(e, -0.5), 0.0);
        EXPECT_EQ(ease(e, 1.5), 1.0);
        double prev = 0;
        for (int i = 1; i <= 20; ++i) {  // never runs backwards
            double v = ease(e, i / 20.0);
            EXPECT_GE(v, prev) << static_cast<int>(e) << " at " << i;
            prev = v;
        }
    }
    // Worked values: InOutQuad at 0.25 is 2 * 0.25^2 = 0.125, and its mirror at 0.75 is 1 - 0.125.
    // InOutExpo at 0.25 is 2^-5 / 2 = 0.015625. OutExpo at 0.1 is 1 - 2^-1 = 0.5.
    struct Mid {
        Easing e;
        double t, want;
    } mids[] = {
        {Easing::Linear, 0.25, 0.25},        {Easing::InOutQuad, 0.5, 0.5},
        {Easing::InOutQuad, 0.25, 0.125},    {Easing::InOutQuad, 0.75, 0.875},
        {Easing::InOutExpo, 0.5, 0.5},       {Easing::InOutExpo, 0.25, 0.015625},
        {Easing::InOutExpo, 0.75, 0.984375}, {Easing::InQuad, 0.5, 0.25},
        {Easing::OutQuad, 0.5, 0.75},        {Easing::OutExpo, 0.1, 0.5},
        {Easing::InExpo, 0.9, 0.5},
    };
    for (const auto& m : mids)
        EXPECT_NEAR(ease(m.e, m.t), m.want, 1e-12) << static_cast<int>(m.e) << " " << m.t;
}

TEST_F(TimingTest, ClockMovesInWholeFrames) {
    EXPECT_EQ(now(), 0);
    advance(10);  // less than a frame: nothing runs yet
    EXPECT_EQ(now(), 0);
    // The unused 10 ms carry over: 10 + 10 = 20 covers one frame of 16.67 and leaves 3.33.
    advance(10);
    EXPECT_NEAR(now(), 1000.0 / 60, 1e-9);
    // 3.33 + 980 = 983.33 ms is 59 more frames, 60 in all, so splitting the time over several
    // calls loses nothing.
    advance(1000 - 20);
    EXPECT_NEAR(now(), 1000, 1e-6);
}

TEST_F(TimingTest, DroppingAnOwnerCancelsItsTimersTweensAndBoundCallbacks) {
    const OwnerId mine = newOwner(), other = newOwner();
    std::vector<std::string> ran;
    // No parent: a tween also runs on a node that was never put in the tree.
    auto obj = newRect(nullptr, 0, 0, 10, 10);
    after(
        50, [&] { ran.push_back("mine"); }, mine);
    after(
        50, [&] { ran.push_back("other"); }, other);
    after(50, [&] { ran.push_back("nobody"); });
    TweenParams slide = TP(100).x(100).done([&] { ran.push_back("tween"); });
    // TP has no setter for the owner, so the parameters are built first and the owner is filled in
    // here. The same struct is used again after the drop.
    slide.owner = mine;
    tween(obj, slide);
    auto bound = bind(mine, std::function<void()>([&] { ran.push_back("bound"); }));
    // One frame runs: enough to move the tween off 0, too short for the 50 ms timers.
    advance(20);
    dropOwner(mine);
    EXPECT_FALSE(ownerLive(mine));
    EXPECT_TRUE(ownerLive(other));
    // Id 0 counts as live although newOwner() did not hand it out here.
    EXPECT_TRUE(ownerLive(0));
    const float x = obj->x;
    EXPECT_GT(x, 0.f);
    // Calling a callback bound to a dropped owner does nothing, so code that still holds it may
    // call it.
    bound();
    advance(200);
    EXPECT_EQ(ran, (std::vector<std::string>{"other", "nobody"}));
    EXPECT_EQ(obj->x, x);
    // A dropped owner takes no new work.
    EXPECT_EQ(after(
                  10, [&] { ran.push_back("late"); }, mine),
              0u);
    // An id of 0 means the work was refused; slide still names the dropped owner.
    EXPECT_EQ(tween(obj, slide), 0u);
    advance(50);
    EXPECT_EQ(ran.size(), 2u);
    dropOwner(mine);  // twice is harmless
}

TEST_F(TimingTest, AResetDropsEveryOwner) {
    const OwnerId owner = newOwner();
    int calls = 0;
    auto bound = bind(owner, std::function<void(int)>([&](int n) { calls += n; }));
    bound(2);
    resetWorld();
    bound(5);
    EXPECT_EQ(calls, 2);
    // Ids are not handed out again after a reset. If this one were, the old bound callback would
    // come alive for a stranger.
    EXPECT_NE(newOwner(), owner);
}

TEST_F(TimingTest, FadeToTweensTheOpacityAlone) {
    auto obj = newRect(nullptr, 5, 6, 10, 10);
    fadeTo(obj, 0.25f, timing(100));
    advance(200);
    EXPECT_FLOAT_EQ(obj->alpha, 0.25f);
    EXPECT_FLOAT_EQ(obj->x, 5);
    EXPECT_FLOAT_EQ(obj->y, 6);
}

TEST_F(TimingTest, TimersDueInOneFrameRunInCreationOrder) {
    std::vector<std::string> order;
    // One frame is 16.67 ms, so the delays 10, 5 and 0 all fall due in the first step, and 17 in
    // the second. a10 runs before b5 although it is due later, because it was made first.
    after(10, [&] { order.push_back("a10"); });
    after(5, [&] { order.push_back("b5"); });
    TimerId gone = after(8, [&] { order.push_back("cancelled"); });
    after(0, [&] { order.push_back("c0"); });
    after(17, [&] { order.push_back("later"); });
    cancelTimer(gone);
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"a10", "b5", "c0"}));
    step();
    EXPECT_EQ(order.back(), "later");
    // A timer made by a timer waits at least for the next frame.
    order.clear();
    // Without this rule, a zero-delay timer that makes itself again would keep the frame from
    // ending.
    after(0, [&] {
        order.push_back("outer");
        after(0, [&] { order.push_back("inner"); });
    });
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"outer"}));
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(TimingTest, ATimerOnAWholeSecondRunsInTheFrameThatReachesIt) {
    int ran = 0;
    after(1000, [&] { ++ran; });
    // This stops after 59 frames, at 983.33 ms. Sixty additions of 1000/60 can land a hair under
    // 1000, and a due check with no tolerance would then run the timer a frame late.
    advance(1000 - 1000.0 / 60);
    EXPECT_EQ(ran, 0);
    advance(1000.0 / 60);
    EXPECT_EQ(ran, 1);
}

TEST_F(TimingTest, FrameOrderIsTimersThenTweensThenFrameListeners) {
    std::vector<std::string> order;
    auto r = newRect(&stage(), 0, 0, 10, 10);
    // Added before the timer and the tween, yet it runs last: the order comes from the kind of
    // work, not from when it was made.
    FrameId f = addFrameListener([&] { order.push_back("frame"); });
    after(0, [&] { order.push_back("timer"); });
    // A tween of length 0 completes in the first frame that handles it.
    tween(r, TP(0).x(5).done([&] { order.push_back("tween"); }));
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "tween", "frame"}));
    removeFrameListener(f);
    step();
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(TimingTest, TweenReachesItsTargetAndCompletesOnce) {
    auto r = newRect(&stage(), 0, 0, 10, 10);
    int done = 0;
    tween(r, TP(100).x(100).alpha(0).done([&] { ++done; }));
    // 50 ms is three whole frames, half of the tween, so x is 50 and alpha has gone from 1 to 0.5.
    advance(50);
    EXPECT_NEAR(r->x, 50, 1e-3);
    EXPECT_NEAR(r->alpha, 0.5, 1e-3);
    advance(50);
    // Exact, because the last frame must leave the target itself and not a rounded sum.
    EXPECT_EQ(r->x, 100);
    EXPECT_EQ(r->alpha, 0);
    advance(500);
    EXPECT_EQ(done, 1);
}

TEST_F(TimingTest, DelayedTweenStartsFromTheValueWhenTheDelayEnds) {
    auto r = newRect(&stage(), 0, 0, 10, 10);
    tween(r, TP(100, 100).y(200));
    advance(50);
    r->y = 100;  // moved while the tween waits
    advance(50);
    EXPECT_NEAR(r->y, 100, 1e-3);
    advance(50);
    // Halfway from 100 to 200 is 150. A start value read when the tween was made would give 100
    // here, halfway from 0.
    EXPECT_NEAR(r->y, 150, 1e-3);
    advance(50);
    EXPECT_EQ(r->y, 200);
}

TEST_F(TimingTest, TwoTweensOnOneObjectRunTogether) {
    // The press pulse: up to 1.3 in 100 ms, then back to 1 over 300 ms.
    auto r = newRect(&stage(), 0, 0, 10, 10);
    int doneA = 0, doneB = 0;
    tween(r, TP(100).scale(1.3f).done([&] { ++doneA; }));
    // Starts where the first tween ends and reads its start value of 1.3 there. Both are made up
    // front, so neither may cancel the other.
    tween(r, TP(300, 100).scale(1).done([&] { ++doneB; }));
    auto m = newRect(&stage(), 0, 0, 10, 10);
    tween(m, TP(200).x(40));
    tween(m, TP(200).rotation(90));
    float peak = 0;
    // 30 frames are 500 ms, past the 400 ms at which the second tween ends. The sixth frame falls
    // on 100 ms, so the peak is seen.
    for (int i = 0; i < 30; ++i) {
        step();
        peak = std::max(peak, r->xScale);
    }
    EXPECT_NEAR(peak, 1.3f, 1e-4);
    EXPECT_EQ(r->xScale, 1);
    EXPECT_EQ(r->yScale, 1);
    EXPECT_EQ(m->x, 40);
    EXPECT_EQ(m->rotation, 90);
    EXPECT_EQ(doneA, 1);
    EXPECT_EQ(doneB, 1);
}

TEST_F(TimingTest, TheTweenThatStartsLastOnAPropertyOwnsIt) {
    // A short fade-out that starts while a longer fade-in still runs: the fade-out has the
    // last word, whichever of the two would have ended later.
    struct Case {
        const char* what;
        double inTime, outDelay, outTime;
    };
    // In the first case the fade-out runs from about 40 to 80 ms, while the fade-in would go on to
    // 100 and pull alpha back to 1. In the second, the 90 ms timer fires in the frame at 100 ms,
    // just before the fade-in's last update, since timers run before tweens.
    const Case cases[] = {
        {"fade-in ends after the fade-out", 100, 40, 40},
        {"fade-out starts in the fade-in's last frame", 100, 90, 10},
        {"fade-out waits out a delay first", 300, 150, 20},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so each needs its own clean world.
        resetWorld();
        auto r = newRect(&stage(), 0, 0, 10, 10);
        r->alpha = 0;
        int inDone = 0, outDone = 0;
        tween(r, TP(c.inTime).alpha(1).x(50).done([&] { ++inDone; }));
        after(c.outDelay, [&] { tween(r, TP(c.outTime).alpha(0).done([&] { ++outDone; })); });
        advance(c.inTime + c.outDelay + c.outTime + 100);
        EXPECT_EQ(r->alpha, 0) << c.what;
        // The older tween keeps its other properties and still completes once.
        EXPECT_EQ(r->x, 50) << c.what;
        EXPECT_EQ(inDone, 1) << c.what;
        EXPECT_EQ(outDone, 1) << c.what;
    }
}

TEST_F(TimingTest, ADelayedTweenTakesOverOnlyWhenItStarts) {
    auto r = newRect(&stage(), 0, 0, 10, 10);
    // It starts at 200 ms from the x of that moment, 100, so at 250 ms it is halfway back to 0, at
    // 50.
    tween(r, TP(100, 200).x(0));  // made first, starts last
    tween(r, TP(100).x(100));
    auto other = newRect(&stage(), 0, 0, 10, 10);
    tween(other, TP(100).x(30));  // another object's property is its own
    advance(100);
    EXPECT_EQ(r->x, 100);  // the waiting tween has not touched it yet
    advance(150);
    EXPECT_NEAR(r->x, 50, 1e-3);
    advance(100);
    EXPECT_EQ(r->x, 0);
    EXPECT_EQ(other->x, 30);
}

TEST_F(TimingTest, CancelledTweensStopWithoutCompletion) {
    auto r = newRect(&stage(), 0, 0, 10, 10);
    auto s = newRect(&stage(), 0, 0, 10, 10);
    int done = 0;
    TweenId a = tween(r, TP(100).x(100).done([&] { ++done; }));
    tween(s, TP(100).x(100).done([&] { ++done; }));
    tween(s, TP(100).y(100).done([&] { ++done; }));
    advance(50);
    // One tween is stopped by its id, while the next call stops both tweens of s through the
    // object.
    cancelTween(a);
    cancelTweens(s.get());
    float x = r->x, sx = s->x;
    advance(200);
    EXPECT_EQ(r->x, x);
    EXPECT_EQ(s->x, sx);
    EXPECT_EQ(done, 0);
}

TEST_F(TimingTest, ATweenEndsWhenItsNodeLeavesTheTree) {
    auto panel = newGroup(&stage());
    auto inPanel = newRect(panel.get(), 0, 0, 10, 10);
    auto alone = newRect(&stage(), 0, 0, 10, 10);
    auto moved = newRect(&stage(), 0, 0, 10, 10);
    auto other = newGroup(&stage());
    auto cleared = newGroup(&stage());
    auto inCleared = newRect(cleared.get(), 0, 0, 10, 10);
    int done = 0;
    // The ObjRefs keep the removed nodes alive, so their x can still be read afterwards.
    for (const ObjRef& o : std::vector<ObjRef>{panel, inPanel, alone, moved, inCleared})
        tween(o, TP(100).x(100).done([&] { ++done; }));
    advance(50);
    panel->removeSelf();   // the group and what it holds
    alone->removeSelf();   // a node on its own
    cleared->removeAll();  // the children of a group that stays
    // insert() takes the node from its old parent, which must not count as leaving the tree.
    other->insert(moved);  // moved within the tree: it goes on
    const float stopped[] = {panel->x, inPanel->x, alone->x, inCleared->x};
    advance(200);
    EXPECT_EQ(panel->x, stopped[0]);
    EXPECT_EQ(inPanel->x, stopped[1]);
    EXPECT_EQ(alone->x, stopped[2]);
    EXPECT_EQ(inCleared->x, stopped[3]);
    EXPECT_LT(stopped[2], 100);
    EXPECT_EQ(moved->x, 100);
    EXPECT_EQ(done, 1) << "only the tween still in the tree completes";
    // Stopped tweens are taken off the active list as well, not left there idle.
    EXPECT_EQ(detail::activeTweenCount(), 0u);
}

TEST_F(TimingTest, AnErrorInAHandlerGoesToTheListenerAndTheLoopGoesOn) {
    std::vector<std::string> seen;
    setUnhandledErrorListener([&](const std::string& m) {
        seen.push_back(m);
        return true;
    });
    int after1 = 0;
    // The exception is caught per handler: the second timer and the frame listener still run in
    // the same step, and the listener gets the what() text of each error in frame order.
    after(0, [] { throw std::runtime_error("boom"); });
    after(0, [&] { ++after1; });
    addFrameListener([] { throw std::runtime_error("frame boom"); });
    step();
    EXPECT_EQ(after1, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"boom", "frame boom"}));
}

TEST_F(TimingTest, ResetWorldDropsEverything) {
    int ran = 0;
    after(10, [&] { ++ran; });
    addFrameListener([&] { ++ran; });
    auto r = newRect(&stage(), 0, 0, 1, 1);
    tween(r, TP(10).x(5).done([&] { ++ran; }));
    // Nothing has run yet, so a timer, listener or tween that survived would show up in ran.
    resetWorld();
    advance(100);
    EXPECT_EQ(ran, 0);
    EXPECT_NEAR(now(), 100, 1e-6);        // the clock started again from 0
    EXPECT_EQ(stage().numChildren(), 3);  // the scene, top and service layers
}

}  // namespace
