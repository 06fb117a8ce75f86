// The browser's frame loop: the page calls one frame per animation frame. Quitting
// never stops it (the page is the player's to close), and there are no worker threads.
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"

static_assert(SDL_MAJOR_VERSION == 2, "the web sysroot's SDL2 headers must come first");

namespace eng {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// What the frames cost in the browser, read by the page's tests.
struct WebFrames {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long frames = 0, drawn = 0;
    long slowAfterFirstSecond = 0;  // frames whose work took longer than a frame
    double longestAfterFirstSecondMs = 0, workSumMs = 0;
};
WebFrames g_web;

double sinceMs(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void frame() {
    const auto start = std::chrono::steady_clock::now();
    // A closed window does not happen in a page; the quit event of a page going away
    // needs nothing, since every save is already stored.
    detail::pollWindowEvents();
    step(kFrameMs, false);
    const bool changed = detail::frameChanged();
    if (changed) {
        detail::drawFrame();
        detail::presentFrame();
    }
    const auto end = std::chrono::steady_clock::now();
    const double work = sinceMs(start, end);
    ++g_web.frames;
    if (changed) ++g_web.drawn;
    g_web.workSumMs += work;
    if (sinceMs(g_web.start, start) > 1000) {
        g_web.longestAfterFirstSecondMs = std::max(g_web.longestAfterFirstSecondMs, work);
        if (work > kFrameMs) ++g_web.slowAfterFirstSecond;
    }
}

}  // namespace

bool hasWorkerThreads() {
    return false;
}

int runWindow() {
    g_web = WebFrames{};
    // 0: at the browser's own frame rate (requestAnimationFrame); the call never returns.
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}

}  // namespace eng

// The page's figures of the frames so far, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vizbo_frame_report() {
    static std::string out;
    const auto& w = eng::g_web;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"frames\":%ld,\"drawn\":%ld,\"meanWorkMs\":%.3f,\"longestAfterFirstSecondMs\":%.3f,"
                  "\"slowAfterFirstSecond\":%ld}",
                  w.frames, w.drawn, w.frames > 0 ? w.workSumMs / static_cast<double>(w.frames) : 0.0,
                  w.longestAfterFirstSecondMs, w.slowAfterFirstSecond);
    out = buf;
    return out.c_str();
}

// The browser's back button or a phone's back gesture. On the title with nothing open
// it answers 1: the page then lets the browser go back (leave), since the title's back
// key ends the game. Otherwise the game gets the back key as from a keyboard's Escape.
extern "C" EMSCRIPTEN_KEEPALIVE int vizbo_back_key() {
    if (eng::currentSceneName() == "start" && eng::overlayName().empty() && !eng::alertOpen()) return 1;
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        ev.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&ev);
    }
    return 0;
}

// The state dump of the script language, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vizbo_dump() {
    static std::string out;
    out = eng::dumpJson();
    return out.c_str();
}
