/*
 * Puts short notes on screen one at a time. showToast queues a note and showNext takes the oldest
 * one, slides it in and sets a timer; when that note has faded out, its callback calls showNext
 * again, so the queue drains by itself. showNext does nothing while a note is shown or the hold is
 * on, which makes it harmless to call at any moment.
 */
#include "services/toast.h"

#include <deque>
#include <memory>
#include <utility>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/timing.h"
#include "services/art.h"

namespace services {

namespace {

constexpr double kShownMs = 2600;
constexpr double kSlideMs = 250;

struct Note {
    std::string title, line;
};

struct Toasts {
    std::deque<Note> queue;
    std::shared_ptr<eng::Group> shown;
    bool held = false;
    // Timers and tweens keep a weak pointer to this. resetToasts replaces it, so callbacks left
    // from before a reset find it expired and do nothing.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

Toasts& toasts() {
    static Toasts t;
    return t;
}

void showNext() {
    Toasts& t = toasts();
    if (t.held || t.shown || t.queue.empty()) return;
    Note note = std::move(t.queue.front());
    t.queue.pop_front();

    const art::Screen s = art::screen();
    auto g = eng::newGroup(&eng::serviceLayer());
    g->name = "toast";
    g->x = 160;
    const float restY = s.top + 78;
    g->y = s.top - 40;
    auto band = eng::newRect(g.get(), 0, 0, 260, note.line.empty() ? 36 : 52);
    band->fill = eng::Color{112, 40, 104};
    band->stroke = eng::Color{236, 178, 62};
    band->strokeWidth = 2;
    band->alpha = 0.95f;
    if (note.line.empty()) {
        art::label(g.get(), note.title, 0, -3, 16);
    } else {
        art::label(g.get(), note.title, 0, -15, 16, eng::Color{250, 220, 150});
        art::label(g.get(), note.line, 0, 6, 14);
    }
    t.shown = g;
    eng::log("toast: " + note.title + (note.line.empty() ? "" : " " + note.line));

    eng::TweenParams in = eng::timing(kSlideMs, 0, eng::Easing::OutQuad);
    in.y = restY;
    eng::tween(g, in);
    std::weak_ptr<int> weak = t.alive;
    // Counted from the start of the slide in, so a note rests for about 2600 - 250 = 2350 ms
    // before it fades.
    eng::after(kShownMs, [weak, g] {
        if (!weak.lock()) return;
        eng::TweenParams out = eng::timing(kSlideMs, 0, eng::Easing::InQuad);
        out.alpha = 0;
        out.onComplete = [weak, g] {
            if (!weak.lock()) return;
            g->removeSelf();
            // Must be cleared before showNext, which returns at once while a note is shown.
            if (toasts().shown == g) toasts().shown.reset();
            showNext();
        };
        eng::tween(g, out);
    });
}

}  // namespace

void showToast(const std::string& title, const std::string& line) {
    toasts().queue.push_back({title, line});
    showNext();
}

void holdToasts(bool hold) {
    toasts().held = hold;
    if (!hold) showNext();
}

void resetToasts() {
    Toasts& t = toasts();
    if (t.shown) t.shown->removeSelf();
    t.shown.reset();
    t.held = false;
    t.queue.clear();
    t.alive = std::make_shared<int>(0);
}

}  // namespace services
