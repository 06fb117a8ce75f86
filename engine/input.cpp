// Input: touches from the mouse, keys and typed text, and the injected input of the
// script runner and tests.
#include <SDL.h>

#include <algorithm>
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

// The touch in progress (mouse button held), for xStart/yStart and Moved.
bool g_touchDown = false;
float g_startX = 0, g_startY = 0;
// The mouse button as the window reports it; touches are handled later from the queue.
bool g_mouseDown = false;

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

void keyPress(Key key, const std::string& name) {
    KeyEvent e;
    e.key = key;
    e.name = name;
    e.phase = KeyPhase::Down;
    detail::deliverKey(e);
    e.phase = KeyPhase::Up;
    detail::deliverKey(e);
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
    g_touchDown = false;
    g_mouseDown = false;
}

bool textInputWanted() {
    return !textListeners().empty();
}

// Window mode: turns SDL events into the engine's. False when the window was closed.
bool pollWindowEvents() {
    SDL_Event ev;
    bool open = true;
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
                if (ev.type == SDL_MOUSEMOTION && !(g_mouseDown && (ev.motion.state & SDL_BUTTON_LMASK)))
                    break;
                if (ev.type != SDL_MOUSEMOTION && ev.button.button != SDL_BUTTON_LEFT) break;
                int px = ev.type == SDL_MOUSEMOTION ? ev.motion.x : ev.button.x;
                int py = ev.type == SDL_MOUSEMOTION ? ev.motion.y : ev.button.y;
                Phase phase = ev.type == SDL_MOUSEBUTTONDOWN ? Phase::Began
                              : ev.type == SDL_MOUSEBUTTONUP ? Phase::Ended
                                                             : Phase::Moved;
                if (phase == Phase::Ended && !g_mouseDown) break;
                g_mouseDown = phase != Phase::Ended;
                float cx, cy;
                windowToContent(px, py, cx, cy);
                postEvent([phase, cx, cy] { touch(phase, cx, cy); });
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Keycode k = ev.key.keysym.sym;
                KeyEvent e;
                e.phase = ev.type == SDL_KEYDOWN ? KeyPhase::Down : KeyPhase::Up;
                e.key = (k == SDLK_ESCAPE || k == SDLK_AC_BACK) ? Key::Back : Key::Other;
                e.name = e.key == Key::Back ? "back" : SDL_GetKeyName(k);
                postEvent([e] {
                    bool handled = deliverKey(e);
                    if (!handled && e.key == Key::Back && e.phase == KeyPhase::Up && g_backFallback) {
                        auto fn = g_backFallback;  // copy: it may replace itself
                        dispatch(fn);
                    }
                });
                if (k == SDLK_BACKSPACE && ev.type == SDL_KEYDOWN) postEvent([] { deliverText("\b"); });
                break;
            }
            case SDL_TEXTINPUT: {
                std::string text = ev.text.text;
                postEvent([text] {
                    for (auto& c : characters(text)) deliverText(c);
                });
                break;
            }
            default:
                break;
        }
    }
    return open;
}

}  // namespace detail

void injectTap(float x, float y) {
    touch(Phase::Began, x, y);
    touch(Phase::Ended, x, y);
}

void injectTouch(int phase, float x, float y) {
    touch(static_cast<Phase>(std::clamp(phase, 0, 3)), x, y);
}

void injectKey(const std::string& key) {
    if (key == "back" || key == "escape") {
        keyPress(Key::Back, "back");
    } else if (key == "backspace") {
        keyPress(Key::Other, "Backspace");
        detail::deliverText("\b");
    } else {
        keyPress(Key::Other, key);
    }
}

void injectText(const std::string& text) {
    for (auto& c : characters(text)) detail::deliverText(c);
}

}  // namespace eng
