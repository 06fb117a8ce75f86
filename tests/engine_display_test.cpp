// Display tree: placement by reference point, effective opacity, ownership and
// hit-testing (topmost first, skipping hidden objects, consuming listeners).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"

namespace {

using namespace eng;

// Checks the display tree through its public calls: where objects land on screen, how parents
// affect opacity and visibility, who owns a child, and which object receives a touch. The stage
// and its layers are shared by the whole process, so the fixture resets that world before and
// after each test. Most touch tests build overlapping rects with the button helper, send taps by
// injectTap and compare the order of labels in a log. Others ask hitTest directly, which names the
// object without delivering a touch.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { resetWorld(); }
    void TearDown() override { resetWorld(); }

    // A rect in the scene area that records touches under a label.
    std::shared_ptr<Rect> button(Group* parent, float x, float y, const std::string& label, bool consume,
                                 std::vector<std::string>& log) {
        auto r = newRect(parent, x, y, 40, 40);
        // The log is held by reference, so it must still exist whenever a touch reaches the rect;
        // label and consume are copied.
        r->addTouchListener([&log, label, consume](DisplayObject&, const Touch& t) {
            // A tap delivers Began and then Ended, so recording one phase leaves one log entry per
            // tap.
            if (t.phase == Phase::Ended) log.push_back(label);
            return consume;
        });
        return r;
    }
};

TEST_F(DisplayTest, ReferencePointPlacesTheObject) {
    // Expected corners are position minus reference fraction times size: for (1, 1) the 40 by 20
    // box at 100, 100 starts at 100 - 40 = 60 and 100 - 20 = 80.
    struct Case {
        float ax, ay, l, t;
    } cases[] = {{0.5f, 0.5f, 80, 90}, {0, 0, 100, 100}, {1, 1, 60, 80}, {0, 1, 100, 80}};
    for (const auto& c : cases) {
        auto g = newGroup(&stage());
        auto r = newRect(g.get(), 100, 100, 40, 20);
        r->anchorX = c.ax;
        r->anchorY = c.ay;
        float lx, ly;
        // The top-left corner of the box, in the rect's own frame, on the screen.
        r->localToContent(-c.ax * 40, -c.ay * 20, lx, ly);
        EXPECT_FLOAT_EQ(lx, c.l) << c.ax << "/" << c.ay;
        EXPECT_FLOAT_EQ(ly, c.t) << c.ax << "/" << c.ay;
        g->removeSelf();
    }
}

TEST_F(DisplayTest, ParentTransformsCompose) {
    auto g = newGroup(&stage());
    g->x = 160;
    g->y = 240;
    g->xScale = g->yScale = 2;
    g->rotation = 90;  // clockwise: +x of the group points down on the screen
    auto r = newRect(g.get(), 10, 0, 4, 4);
    float cx, cy;
    r->localToContent(0, 0, cx, cy);
    // Scale applies first, then rotation, then position: (10, 0) doubles to (20, 0), turns to (0,
    // 20), and lands at (160, 260).
    EXPECT_NEAR(cx, 160, 1e-4);
    EXPECT_NEAR(cy, 260, 1e-4);
    float lx, ly;
    r->contentToLocal(cx, cy, lx, ly);
    EXPECT_NEAR(lx, 0, 1e-4);
    EXPECT_NEAR(ly, 0, 1e-4);
    // Group bounds follow the children after their transforms.
    auto h = newGroup(&stage());
    newRect(h.get(), 0, 0, 10, 10);
    auto far = newRect(h.get(), 100, 50, 10, 10);
    far->xScale = 3;
    // The first rect starts at -5 and the widened one ends at 100 + 15, giving 120; vertically the
    // span runs from -5 to 55.
    EXPECT_FLOAT_EQ(h->width(), 100 + 15 + 5);
    EXPECT_FLOAT_EQ(h->height(), 60);
}

TEST_F(DisplayTest, EffectiveAlphaAndVisibilityComeFromEveryParent) {
    auto outer = newGroup(&stage());
    auto inner = newGroup(outer.get());
    auto r = newRect(inner.get(), 0, 0, 10, 10);
    outer->alpha = 0.5f;
    inner->alpha = 0.5f;
    r->alpha = 0.8f;
    // Opacities multiply down the chain: 0.5 * 0.5 * 0.8 = 0.2.
    EXPECT_FLOAT_EQ(r->effectiveAlpha(), 0.2f);
    EXPECT_TRUE(r->effectivelyVisible());
    outer->visible = false;
    EXPECT_FALSE(r->effectivelyVisible());
    // Hiding a parent is worked out when asked and does not overwrite the child's own flag.
    EXPECT_TRUE(inner->visible);
}

TEST_F(DisplayTest, InsertMovesBetweenParentsAndRefusesCycles) {
    auto a = newGroup(&stage());
    auto b = newGroup(&stage());
    auto r = newRect(a.get(), 0, 0, 5, 5);
    auto s = newRect(b.get(), 0, 0, 5, 5);
    // Inserting an object that already has a parent moves it, and index 0 puts it beneath the
    // existing child.
    b->insert(r, 0);
    EXPECT_EQ(a->numChildren(), 0);
    ASSERT_EQ(b->numChildren(), 2);
    EXPECT_EQ(b->children()[0], r);
    EXPECT_EQ(r->parent(), b.get());

    auto child = newGroup(a.get());
    child->insert(a);  // a group inside its own child
    // The refused insert must leave the tree as it was, with the group still on the stage.
    EXPECT_EQ(a->parent(), &stage());
    child->insert(child);
    EXPECT_EQ(child->parent(), a.get());

    // A child that outlives its group no longer points at it.
    b->removeSelf();
    // With the group off the stage, dropping this handle destroys it, while s lives on through the
    // test's own handle.
    b.reset();
    r.reset();
    EXPECT_EQ(s->parent(), nullptr);
    s->removeSelf();  // no parent: nothing happens
}

TEST_F(DisplayTest, HitTestGoesTopmostFirstAndHonoursToFront) {
    std::vector<std::string> log;
    auto under = button(&stage(), 100, 100, "under", true, log);
    auto over = button(&stage(), 110, 100, "over", true, log);
    // The rects span 80 to 120 and 90 to 130, so x = 105 lies in both and only stacking order
    // decides.
    EXPECT_EQ(hitTest(105, 100), over.get());
    injectTap(105, 100);
    under->toFront();
    EXPECT_EQ(hitTest(105, 100), under.get());
    injectTap(105, 100);
    over->toFront();
    // Going to the back undoes the step before, so the last tap reaches under again.
    over->toBack();
    injectTap(105, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"over", "under", "under"}));
    EXPECT_EQ(hitTest(300, 400), nullptr);
}

TEST_F(DisplayTest, TheTopLayerStaysAboveWhatIsAddedToTheStageLater) {
    std::vector<std::string> log;
    button(&topLayer(), 100, 100, "top", true, log);
    auto late = button(&stage(), 100, 100, "late", true, log);
    // Even an explicit toFront only raises the rect among ordinary stage children, below both
    // layers.
    late->toFront();
    injectTap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"top"}));
    const auto& kids = stage().children();
    ASSERT_GE(kids.size(), 2u);
    EXPECT_EQ(kids[kids.size() - 2].get(), &topLayer());
    EXPECT_EQ(kids.back().get(), &serviceLayer());
}

TEST_F(DisplayTest, TheServiceLayerIsAboveThePanelsAndBelowAlerts) {
    std::vector<std::string> log;
    button(&topLayer(), 100, 100, "panel", true, log);
    auto ad = button(&serviceLayer(), 100, 100, "ad", true, log);
    button(&stage(), 100, 100, "late", true, log)->toFront();
    // Raising the panel layer must not lift it over the service layer, so the ad still gets the
    // tap.
    topLayer().toFront();
    injectTap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"ad"}));
    // An alert takes the touch from the service layer.
    showAlert("Başlık", "Mesaj", {"Tamam"});
    injectTap(100, 100);
    // The count stays at one because the second tap never reached the ad.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(alertOpen());
    ad->removeSelf();
}

TEST_F(DisplayTest, HitTestSkipsInvisibleAndTransparentObjects) {
    std::vector<std::string> log;
    auto below = button(&stage(), 100, 100, "below", true, log);
    auto g = newGroup(&stage());
    auto above = button(g.get(), 100, 100, "above", true, log);
    above->alpha = 0;
    injectTap(100, 100);
    above->alpha = 1;
    g->alpha = 0;  // hidden through its parent
    injectTap(100, 100);
    g->alpha = 1;
    g->visible = false;
    injectTap(100, 100);
    g->visible = true;
    // Only an alpha of zero takes an object out of hit-testing, so the last tap goes to the upper
    // rect.
    above->alpha = 0.01f;  // nearly transparent still takes touches
    injectTap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"below", "below", "below", "above"}));
}

TEST_F(DisplayTest, AListenerThatDoesNotConsumePassesTheTouchDown) {
    std::vector<std::string> log;
    auto below = button(&stage(), 100, 100, "below", true, log);
    auto above = button(&stage(), 100, 100, "above", false, log);
    std::vector<Phase> phases;
    above->addTouchListener([&](DisplayObject&, const Touch& t) {
        phases.push_back(t.phase);
        // Both listeners on this rect return false; if either consumed the touch, the rect below
        // would log nothing.
        return false;
    });
    injectTap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"above", "below"}));
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::Began, Phase::Ended}));
    // An object without listeners is passed over even when it is on top.
    newRect(&stage(), 100, 100, 100, 100);
    // hitTest looks for a listener, not for what it returns, so the non-consuming rect is still
    // the answer.
    EXPECT_EQ(hitTest(100, 100), above.get());
}

TEST_F(DisplayTest, RotatedAndScaledObjectsAreHitWhereTheyAreDrawn) {
    std::vector<std::string> log;
    auto bar = button(&stage(), 160, 240, "bar", true, log);
    bar->w = 100;
    bar->h = 10;
    bar->rotation = 90;
    // Turned upright, the bar covers x 155 to 165 and y 190 to 290, so the point 40 below its
    // centre hits and the one 40 to the right misses.
    EXPECT_EQ(hitTest(160, 280), bar.get());
    EXPECT_EQ(hitTest(200, 240), nullptr);
    bar->rotation = 0;
    bar->xScale = 0;  // collapsed to nothing
    EXPECT_EQ(hitTest(160, 240), nullptr);
}

TEST_F(DisplayTest, TextAlignmentPicksTheReferenceEdge) {
    auto left = newText(&stage(), "Merhaba", 100, 50, "", 20, Align::Left);
    auto right = newText(&stage(), "Merhaba", 100, 50, "", 20, Align::Right);
    auto mid = newText(&stage(), "Merhaba", 100, 50, "", 20);
    float w = mid->width();
    ASSERT_GT(w, 20);
    EXPECT_GT(mid->height(), 15);
    EXPECT_FLOAT_EQ(left->width(), w);
    left->addTouchListener([](DisplayObject&, const Touch&) { return true; });
    right->addTouchListener([](DisplayObject&, const Touch&) { return true; });
    // At 0.9 of the width from the reference point only an edge-aligned text is reached; a centred
    // one ends at half its width.
    EXPECT_EQ(hitTest(100 + w * 0.9f, 50), left.get());
    EXPECT_EQ(hitTest(100 - w * 0.9f, 50), right.get());
    // A longer text is wider; a line break makes two lines as wide as the longer one.
    auto longer = newText(&stage(), "Merhaba dünya", 0, 0, "", 20);
    EXPECT_GT(longer->width(), w);
    auto two = newText(&stage(), "Merhaba\ndünya", 0, 0, "", 20);
    // The first line is the wider of the two, so the width equals that of the single word.
    EXPECT_FLOAT_EQ(two->width(), w);
    EXPECT_GT(two->height(), 1.8f * mid->height());
}

}  // namespace
