// Input: touches from the mouse, keys and typed text, and the injected input of the
// script runner and tests. Every source puts its events in one queue and they reach the
// game through one dispatch, so a scripted tap is handled exactly as a click.
#include <SDL.h>

#include <algorithm>
#include <deque>
#include <variant>
#include <vector>

#include "engine/core.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/runtime.h"

namespace eng {

namespace {

struct KeyListener {
    KeyListenerId id;
    std::function<bool(const KeyEvent&)> fn;
};
struct TextListener {
    TextListenerId id;
    std::function<void(const std::string&)> fn;
};

std::vector<KeyListener>& keyListeners() {
    static std::vector<KeyListener> v;
    return v;
}
std::vector<TextListener>& textListeners() {
    static std::vector<TextListener> v;
    return v;
}
uint64_t g_nextListener = 1;
std::function<void()> g_backFallback;

// The touch in progress (button held), for xStart/yStart and Moved.
bool g_touchDown = false;
float g_startX = 0, g_startY = 0;

// What a pointer did, in content coordinates: the raw button and motion as a window or
// a script reports it. The dispatch decides what reaches the game as a touch.
struct PointerInput {
    Phase phase;
    float x, y;
};
struct KeyInput {
    KeyEvent event;
    bool fromWindow;  // the desktop's Escape falls back to its own meaning when unhandled
};
struct TextInput {
    std::string text;
};
using InputEvent = std::variant<PointerInput, KeyInput, TextInput>;

// Main thread only: the window fills it while polling, the script runner and tests
// when they inject, and drainInput() empties it in arrival order.
std::deque<InputEvent>& inputQueue() {
    static std::deque<InputEvent> q;
    return q;
}

void touch(Phase phase, float x, float y) {
    if (phase == Phase::Began) {
        g_touchDown = true;
        g_startX = x;
        g_startY = y;
    }
    Touch t;
    t.phase = phase;
    t.x = x;
    t.y = y;
    t.xStart = g_touchDown ? g_startX : x;
    t.yStart = g_touchDown ? g_startY : y;
    if (phase == Phase::Ended || phase == Phase::Cancelled) g_touchDown = false;
    detail::deliverTouch(t);
}

// Splits UTF-8 text into characters, as a keyboard delivers them one at a time.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A motion without a touch in progress and a release that no press began (the button
// went down outside the window, or a script sent it alone) are dropped here.
void dispatchPointer(const PointerInput& p) {
    if (p.phase == Phase::Began || g_touchDown) touch(p.phase, p.x, p.y);
}

void dispatchKey(const KeyInput& k) {
    const KeyEvent& e = k.event;
    bool handled = detail::deliverKey(e);
    if (!handled && k.fromWindow && e.key == Key::Back && e.phase == KeyPhase::Up && g_backFallback) {
        auto fn = g_backFallback;  // copy: it may replace itself
        detail::dispatch(fn);
    }
}

void dispatchInput(const InputEvent& ev) {
    if (const auto* p = std::get_if<PointerInput>(&ev)) {
        dispatchPointer(*p);
    } else if (const auto* k = std::get_if<KeyInput>(&ev)) {
        dispatchKey(*k);
    } else if (const auto* t = std::get_if<TextInput>(&ev)) {
        for (auto& c : characters(t->text)) detail::deliverText(c);
    }
}

void queueInput(InputEvent ev) {
    inputQueue().push_back(std::move(ev));
}

// Runs every queued input event in order, including any a handler queues meanwhile.
void drainInput() {
    auto& q = inputQueue();
    while (!q.empty()) {
        InputEvent ev = std::move(q.front());
        q.pop_front();
        dispatchInput(ev);
    }
}

KeyInput keyInput(Key key, const std::string& name, KeyPhase phase, bool fromWindow) {
    KeyEvent e;
    e.key = key;
    e.name = name;
    e.phase = phase;
    return KeyInput{e, fromWindow};
}

// A key pressed and released, as the window reports one; Backspace also types "\b".
void queueKeyPress(Key key, const std::string& name) {
    queueInput(keyInput(key, name, KeyPhase::Down, false));
    if (name == "Backspace") queueInput(TextInput{"\b"});
    queueInput(keyInput(key, name, KeyPhase::Up, false));
}

}  // namespace

KeyListenerId addKeyListener(std::function<bool(const KeyEvent&)> fn) {
    KeyListenerId id = g_nextListener++;
    keyListeners().push_back(KeyListener{id, std::move(fn)});
    return id;
}

void removeKeyListener(KeyListenerId id) {
    auto& v = keyListeners();
    v.erase(std::remove_if(v.begin(), v.end(), [id](const KeyListener& k) { return k.id == id; }), v.end());
}

TextListenerId addTextListener(std::function<void(const std::string& text)> fn) {
    TextListenerId id = g_nextListener++;
    textListeners().push_back(TextListener{id, std::move(fn)});
    return id;
}

void setWindowBackFallback(std::function<void()> fn) {
    g_backFallback = std::move(fn);
}

void removeTextListener(TextListenerId id) {
    auto& v = textListeners();
    v.erase(std::remove_if(v.begin(), v.end(), [id](const TextListener& k) { return k.id == id; }), v.end());
}

namespace detail {

bool deliverKey(const KeyEvent& e) {
    // An open alert owns the back key: its release closes the alert without a button.
    if (alertOpen() && e.key == Key::Back) {
        if (e.phase == KeyPhase::Up) closeAlert(0);
        return true;
    }
    // Newest first; a copy, since a listener may remove itself.
    auto list = keyListeners();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        bool handled = false;
        auto& fn = it->fn;
        dispatch([&] { handled = fn && fn(e); });
        if (handled) return true;
    }
    return false;
}

void deliverText(const std::string& text) {
    auto list = textListeners();
    for (auto& l : list)
        if (l.fn) dispatch([&] { l.fn(text); });
}

void resetInput() {
    auto oldKeys = std::move(keyListeners());
    keyListeners().clear();
    auto oldTexts = std::move(textListeners());
    textListeners().clear();
    auto oldFallback = std::move(g_backFallback);
    g_backFallback = nullptr;
    inputQueue().clear();
    g_touchDown = false;
}

bool textInputWanted() {
    return !textListeners().empty();
}

// Window mode: turns SDL events into the engine's. False when the window was closed.
bool pollWindowEvents() {
    SDL_Event ev;
    bool open = true;
    const size_t queuedBefore = inputQueue().size();
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    windowResized(ev.window.data1, ev.window.data2);
                else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                         ev.window.event == SDL_WINDOWEVENT_RESTORED)
                    requestRedraw();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (ev.type == SDL_MOUSEMOTION && !(ev.motion.state & SDL_BUTTON_LMASK)) break;
                if (ev.type != SDL_MOUSEMOTION && ev.button.button != SDL_BUTTON_LEFT) break;
                int px = ev.type == SDL_MOUSEMOTION ? ev.motion.x : ev.button.x;
                int py = ev.type == SDL_MOUSEMOTION ? ev.motion.y : ev.button.y;
                Phase phase = ev.type == SDL_MOUSEBUTTONDOWN ? Phase::Began
                              : ev.type == SDL_MOUSEBUTTONUP ? Phase::Ended
                                                             : Phase::Moved;
                float cx, cy;
                windowToContent(px, py, cx, cy);
                queueInput(PointerInput{phase, cx, cy});
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Keycode k = ev.key.keysym.sym;
                const Key key = (k == SDLK_ESCAPE || k == SDLK_AC_BACK) ? Key::Back : Key::Other;
                const std::string name = key == Key::Back ? "back" : SDL_GetKeyName(k);
                queueInput(keyInput(key, name, ev.type == SDL_KEYDOWN ? KeyPhase::Down : KeyPhase::Up, true));
                if (k == SDLK_BACKSPACE && ev.type == SDL_KEYDOWN) queueInput(TextInput{"\b"});
                break;
            }
            case SDL_TEXTINPUT:
                queueInput(TextInput{ev.text.text});
                break;
            default:
                break;
        }
    }
    // Handled with the frame's other queued events, in the order they came.
    if (inputQueue().size() > queuedBefore) postEvent([] { drainInput(); });
    return open;
}

}  // namespace detail

// Scripts and tests go through the window's queue and dispatch, drained at once so that
// an injected event has acted when the call returns.
void injectTap(float x, float y) {
    queueInput(PointerInput{Phase::Began, x, y});
    queueInput(PointerInput{Phase::Ended, x, y});
    drainInput();
}

void injectTouch(int phase, float x, float y) {
    queueInput(PointerInput{static_cast<Phase>(std::clamp(phase, 0, 3)), x, y});
    drainInput();
}

void injectKey(const std::string& key) {
    if (key == "back" || key == "escape")
        queueKeyPress(Key::Back, "back");
    else if (key == "backspace")
        queueKeyPress(Key::Other, "Backspace");
    else
        queueKeyPress(Key::Other, key);
    drainInput();
}

void injectText(const std::string& text) {
    queueInput(TextInput{text});
    drainInput();
}

}  // namespace eng
