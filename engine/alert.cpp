// Native alerts, drawn by the engine as a modal dialog above everything, and the
// activity indicator. Neither blocks the loop.
#include <cmath>
#include <deque>

#include "engine/core.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/timing.h"

namespace eng {

namespace {

// An alert waiting in the queue or on screen. `info` can be copied out by currentAlert, while the
// callback stays here until closeAlert takes it.
struct PendingAlert {
    detail::AlertInfo info;
    AlertCallback callback;
};

// The front one is on screen; the others wait their turn.
std::deque<PendingAlert>& alerts() {
    static std::deque<PendingAlert> q;
    return q;
}

// These pointers are the state themselves: null means that no dialog, or no indicator, is up.
std::shared_ptr<Group> g_dialog;
std::shared_ptr<Group> g_indicator;

// The dialog is laid out around the centre point 160, 240. A panel 270 wide thus runs from x 25 to
// 295, and its text gets 270 - 2 * 18 = 234.
constexpr float kPanelW = 270, kButtonH = 44, kPad = 18;
const Color kPanel{246, 246, 246}, kTitle{20, 20, 20}, kMessage{60, 60, 60}, kRule{200, 200, 204},
    kButton{0, 110, 230};

// Returns the height used, so the caller can stack blocks without knowing how the text wraps. An
// empty text adds nothing and returns 0. `top` is the upper edge, while the paragraph is placed by
// its middle, hence the half height.
float textBlock(Group& g, const std::string& text, const std::string& font, float size, float top, Color c) {
    if (text.empty()) return 0;
    ParagraphParams p;
    p.text = text;
    p.font = font;
    p.sizes = {size};
    p.width = kPanelW - 2 * kPad;
    p.height = 10000;
    p.color = c;
    auto para = newParagraph(&g, p);
    float h = para->height();
    para->x = 160;
    para->y = top + h / 2;
    return h;
}

// Makes the screen match the front of the queue: the old dialog is taken down first, then a new
// one is built if an alert is waiting. It must run whenever the front changes.
void build() {
    if (g_dialog) {
        detail::setModal(g_dialog.get(), false);
        g_dialog->removeSelf();
        detail::releaseTree(*g_dialog);
        g_dialog.reset();
    }
    if (alerts().empty()) return;
    const auto& info = alerts().front().info;
    g_dialog = newGroup();
    g_dialog->name = "alert";
    detail::alertLayer().insert(g_dialog, 0);
    detail::setModal(g_dialog.get(), true);

    // The dimmed backdrop also takes every touch that misses the dialog.
    auto dim = newRect(g_dialog.get(), 160, 240, 4000, 4000);
    dim->fill = {0, 0, 0};
    dim->alpha = 0.4f;
    dim->addTouchListener([](DisplayObject&, const Touch&) { return true; });

    auto panel = newGroup(g_dialog.get());
    // Made first so that the texts and buttons come on top of it. Its height of 10 is a
    // placeholder, as the real one is known only after everything else is laid out.
    auto bg = newRect(panel.get(), 160, 0, kPanelW, 10);
    bg->fill = kPanel;
    bg->addTouchListener([](DisplayObject&, const Touch&) { return true; });
    float y = kPad;
    float th = textBlock(*panel, info.title, "system-bold", 17, y, kTitle);
    y += th;
    // The gap belongs between two texts, so it is left out when either is missing.
    if (th > 0 && !info.message.empty()) y += 6;
    y += textBlock(*panel, info.message, "system", 14, y, kMessage);
    y += kPad;

    std::vector<std::string> buttons = info.buttons;
    // The default goes into this copy only; the queued alert still has an empty list, and
    // answerAlert handles that case itself.
    if (buttons.empty()) buttons.push_back("OK");
    bool row = buttons.size() <= 2;
    // Two buttons are 135 wide each, with centres at 92.5 and 227.5. Three or more are stacked at
    // full width, 44 apart.
    float bw = row ? kPanelW / static_cast<float>(buttons.size()) : kPanelW;
    for (size_t i = 0; i < buttons.size(); ++i) {
        float bx = row ? 160 - kPanelW / 2 + bw * (static_cast<float>(i) + 0.5f) : 160;
        float by = row ? y + kButtonH / 2 : y + kButtonH * (static_cast<float>(i) + 0.5f);
        auto rule = newRect(panel.get(), row ? 160 : bx, by - kButtonH / 2, row ? kPanelW : bw, 1);
        rule->fill = kRule;
        if (row && i > 0) {
            auto sep = newRect(panel.get(), 160 - kPanelW / 2 + bw * static_cast<float>(i), by, 1, kButtonH);
            sep->fill = kRule;
        }
        auto hit = newRect(panel.get(), bx, by, bw, kButtonH);
        hit->fill = kPanel;
        hit->name = "alert button";
        // Callbacks get button numbers counted from 1.
        int index = static_cast<int>(i) + 1;
        hit->addTouchListener([index](DisplayObject&, const Touch& t) {
            // Hit-testing holds its own references, so closing (which rebuilds the
            // layer) is safe from here.
            if (t.phase == Phase::Ended) detail::closeAlert(index);
            return true;
        });
        auto label = newText(panel.get(), buttons[i], bx, by,
                             i + 1 == buttons.size() && buttons.size() > 1 ? "system-bold" : "system", 16);
        label->color = kButton;
    }
    // A title 20 high with no message gives y = 18 + 20 + 18 = 56. Two buttons make the total 100,
    // so the panel starts at y = 190 and ends at 290, centred on 240; three stacked buttons make
    // it 188.
    float total = y + (row ? kButtonH : kButtonH * static_cast<float>(buttons.size()));
    bg->h = total;
    bg->y = total / 2;
    panel->y = 240 - total / 2;
}

}  // namespace

void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               AlertCallback callback) {
    alerts().push_back(PendingAlert{{title, message, buttons}, std::move(callback)});
    // Only the first alert is drawn at once. Later ones are drawn by closeAlert when they reach
    // the front.
    if (alerts().size() == 1) build();
}

bool alertOpen() {
    return !alerts().empty();
}

// Presses the button with this label on the front alert. With equal labels the first one wins;
// false means there is no alert or no such button, and nothing has changed.
bool answerAlert(const std::string& label) {
    if (alerts().empty()) return false;
    const auto& b = alerts().front().info.buttons;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == label) {
            detail::closeAlert(static_cast<int>(i) + 1);
            return true;
        }
    }
    if (b.empty() && label == "OK") {
        detail::closeAlert(1);
        return true;
    }
    return false;
}

void setActivityIndicator(bool on) {
    // Calls do not nest: turning it on twice needs only one call to turn it off.
    if (on == static_cast<bool>(g_indicator)) return;
    if (!on) {
        detail::setModal(g_indicator.get(), false);
        g_indicator->removeSelf();
        g_indicator.reset();
        return;
    }
    // A ring of fading spokes; it turns with the clock and takes the touches meanwhile.
    g_indicator = newGroup(&detail::alertLayer());
    g_indicator->name = "activity";
    g_indicator->x = 160;
    g_indicator->y = 240;
    auto back = newRect(g_indicator.get(), 0, 0, 64, 64);
    back->fill = {30, 30, 30};
    back->alpha = 0.75f;
    // Must stay the second child of the indicator, after `back`, because tickIndicator turns
    // children()[1].
    auto spokes = newGroup(g_indicator.get());
    // Spokes stand 30 degrees apart and run from radius 9 to 18. Alpha rises from 0.25 on the
    // first to 1 on the last, which gives the trail its direction.
    for (int i = 0; i < 12; ++i) {
        double a = i * 3.14159265358979 / 6;
        auto s =
            newLine(spokes.get(), static_cast<float>(9 * std::cos(a)), static_cast<float>(9 * std::sin(a)),
                    static_cast<float>(18 * std::cos(a)), static_cast<float>(18 * std::sin(a)));
        s->color = {255, 255, 255};
        s->strokeWidth = 3;
        s->alpha = 0.25f + 0.75f * static_cast<float>(i) / 11;
    }
    detail::setModal(g_indicator.get(), true);
}

namespace detail {

bool currentAlert(AlertInfo& out) {
    if (alerts().empty()) return false;
    out = alerts().front().info;
    return true;
}

// The alert leaves the queue and the next one is drawn before the callback is dispatched. A
// callback that calls showAlert thus finds the queue without its own alert, and the new one is
// drawn at once if nothing else waits.
void closeAlert(int button) {
    if (alerts().empty()) return;
    auto done = std::move(alerts().front());
    alerts().pop_front();
    build();
    if (done.callback) dispatch([&] { done.callback(button); });
}

void tickIndicator() {
    if (!g_indicator || g_indicator->numChildren() < 2) return;
    // Twelve steps a second, like the platform spinners.
    auto step = static_cast<int64_t>(std::floor(now() / 83.0));
    // At 500 ms the step is 6 and the angle 180 degrees; at 1000 ms it is 12, which wraps to 0.
    // The angle comes from the clock alone, so skipped frames do not slow the turning.
    g_indicator->children()[1]->rotation = static_cast<float>((step % 12) * 30);
}

void resetAlerts() {
    // Pending callbacks are dropped without being called. Holding them in `old` means that what
    // they captured is destroyed only on return, when the queue is empty and both pointers are
    // reset.
    auto old = std::move(alerts());
    alerts().clear();
    if (g_dialog) g_dialog->removeSelf();
    g_dialog.reset();
    if (g_indicator) g_indicator->removeSelf();
    g_indicator.reset();
}

bool activityIndicatorOn() {
    return static_cast<bool>(g_indicator);
}

}  // namespace detail

}  // namespace eng
