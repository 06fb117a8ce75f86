// Starting the engine and running the loop, with a window or headless. The front end
// (main.cpp) parses the command line, starts the engine, runs the game's start-up and
// then either the window loop or a script.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace eng {

// Limits on what the command line and a script may ask for.
constexpr int kMinScreenSide = 32;         // pixels, either side of the screen
constexpr int kMaxScreenSide = 4096;       // a 4096 by 4096 frame is 64 MiB
constexpr long long kMaxWaitMs = 3600000;  // one `wait`: an hour of virtual time
constexpr int kMaxScriptLine = 4096;       // bytes in one script line

struct Options {
    bool headless = false;
    std::string dataDir;      // documents directory; empty: a per-user data folder
    std::string resourceDir;  // the assets folder; empty: found from the executable
    std::optional<uint64_t> seed;
    int screenW = 640, screenH = 960;
    std::string device;  // empty: a desktop model
};

// Starts SDL (or the headless surface), fonts, audio, HTTP. False with a logged
// reason when the window or renderer cannot be made.
// A headless run without a data folder plays in a fresh temporary one, removed at
// shutdown. The data folder is locked while the engine runs.
bool init(const Options& options);
void shutdown();
// After a failed init(): the process exit status that says why (1 no display, window or
// renderer; 4 the data folder is in use by another game; 5 the data folder is not a
// folder, or its lock file is a link, a folder or another thing than a file).
int initFailureStatus();
// Whether requestQuit() was called since init() (for tests).
bool quitRequested();

// The first thing a program does: SIGINT, SIGTERM and SIGHUP (a closed terminal, a
// logout) are only noted, so that the game ends between two frames or script commands
// with nothing half saved; SIGPIPE is ignored (a log line to a closed pipe is lost, the
// game goes on), and so is SIGXFSZ (a write past a file-size limit fails instead). Those three signals are unblocked, should the parent have blocked them.
void installSignalHandlers();

// Window mode: runs until the window is closed or a stop signal arrives; either way the
// input already queued is handled first, so what the player did last is kept. Returns 0,
// or 128+n after signal n. In the browser it hands the frames to the page's own loop and
// never returns; quitting does not stop the page.
int runWindow();
// False in the browser build, which has no worker threads: work that would go to one
// (background saves) stays on the main thread there.
bool hasWorkerThreads();

// What the window loop's frames cost since it started or since the last reset. A frame's
// work runs from the top of a loop pass (event poll) through its step, draw and present to
// just before the loop sleeps; the gap is the time between two passes' starts, which is
// what the player sees as the frame's length.
struct WindowFrameStats {
    long frames = 0;      // loop passes
    long drawn = 0;       // of which drew and showed a frame
    long slowFrames = 0;  // of which worked longer than a frame (1000/60 ms)
    double longestWorkMs = 0, longestGapMs = 0;
    // The longest work without the present, which may wait there for the display's refresh.
    double longestBusyMs = 0;
    double meanWorkMs = 0, meanGapMs = 0;
    // The frame of the longest work, in its parts, and when it started (now()'s clock).
    struct Parts {
        double atMs = 0, pollMs = 0, stepMs = 0, checkMs = 0, drawMs = 0, presentMs = 0;
    } longest;
    // How many frames worked how long, in steps of a tenth of a millisecond (the last step
    // holds every longer frame): stretches of the loop add up, and so give percentiles.
    static constexpr double kWorkStepMs = 0.1;
    std::array<uint32_t, 1000> workCounts{};
};
// Main thread only (a timer or frame callback may read them while the loop runs).
WindowFrameStats windowFrameStats();
// Starts the figures afresh; a frame in progress counts in the new figures.
void resetWindowFrameStats();

// Headless: advances the virtual clock by ms in frames of 1000/60 ms, handling
// events, timers, tweens, frame callbacks and drawing for each frame.
void advance(double ms);
// One frame of the loop (without waiting), for tests and benchmarks.
void step(double frameMs = 1000.0 / 60.0, bool draw = true);

// Input as the script runner and tests inject it (content coordinates).
void injectTap(float x, float y);
void injectTouch(int phase, float x, float y);  // phase as eng::Phase
void injectKey(const std::string& key);         // "back", "backspace", ...
void injectText(const std::string& text);
// Answers the open alert with the button of that label; false when none matches.
bool answerAlert(const std::string& label);

// Runs a script file; returns the process exit status: 0, 2 on a script error, 128+n
// when signal n (SIGINT, SIGTERM or SIGHUP) stopped it between two commands or frames.
int runScript(const std::string& path);

// The state dump of the script language, as JSON text.
std::string dumpJson();
// The current frame as a PNG at the screen size.
bool screenshot(const std::string& path);

// Finds the topmost visible text showing exactly `text` and gives its centre.
bool findText(const std::string& text, float& x, float& y);

// Resets the display tree, scenes, timers, tweens and listeners (tests boot the game
// several times in one process).
void resetWorld();

}  // namespace eng
