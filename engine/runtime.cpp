// Start-up and shutdown of the engine, the event queue and the loop (window or
// headless virtual clock).
#include "engine/runtime.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/timing.h"

namespace eng {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

std::mutex g_queueMutex;
std::vector<std::function<void()>> g_queue;

struct Runtime {
    bool started = false;
    bool headless = true;
    bool sdlOurs = false;
    double pendingMs = 0;     // part of a frame asked for by advance() and not yet run
    bool quit = false;        // the window loop ends after this frame
    std::string scratchData;  // a run's own data folder, removed at shutdown
    int lockFd = -1;          // held on the data folder while the game runs
    std::chrono::steady_clock::time_point launch = std::chrono::steady_clock::now();
};
Runtime g_rt;

std::string findResourceDir() {
    namespace fs = std::filesystem;
    char* base = SDL_GetBasePath();
    std::string dir = base ? base : "";
    SDL_free(base);
    if (dir.empty()) return "";
    fs::path p(dir);
    // The executable lives in a build folder under the repository root (tests one deeper).
    for (const char* rel : {"assets", "../assets", "../../assets"}) {
        std::error_code ec;
        fs::path cand = fs::weakly_canonical(p / rel, ec);
        if (!ec && fs::is_directory(cand, ec)) return cand.string();
    }
    return "";
}

int g_failureStatus = 1;

// Sums behind the window loop's frame figures (main thread only).
struct FrameTally {
    WindowFrameStats stats;
    double workSumMs = 0, gapSumMs = 0;
    long gaps = 0;
};
FrameTally g_frames;

// One game per data folder: two would play on the same boxes and the last save would win.
enum class Lock { Held, Busy, Refused };

Lock lockDataFolder(const std::string& dir) {
    struct stat folder {};
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        log("Data folder " + dir + " is not a folder; give --data-dir a folder");
        return Lock::Refused;
    }
    std::string path = dir + "/vizbo.lock";
    // Never through a link: the lock file would be made, or truncated, wherever it points.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int err = errno;
    std::string refused;
    struct stat st {};
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) refused = " is not a regular file";
    } else if (err == ELOOP) {
        refused = " is a symbolic link";
    } else if (err == EISDIR || err == ENXIO) {
        refused = " is not a regular file";
    } else {
        log("Data folder " + dir + " cannot be locked: " + std::strerror(err));
        return Lock::Held;  // a folder that takes no new files (read-only, full) still plays
    }
    if (!refused.empty()) {
        if (fd >= 0) ::close(fd);
        log("Data folder " + dir + " cannot be locked: " + path + refused + "; remove it and start again");
        return Lock::Refused;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        if (!busy) return Lock::Held;  // a file system without locks still plays
        log("Vizbo is already running on the data folder " + dir + "; close that game first");
        return Lock::Busy;
    }
    g_rt.lockFd = fd;
    return Lock::Held;
}

void removeScratch() {
    if (g_rt.scratchData.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_rt.scratchData, ec);
    g_rt.scratchData.clear();
}

void unlockDataFolder() {
    if (g_rt.lockFd >= 0) ::close(g_rt.lockFd);
    g_rt.lockFd = -1;
}

// A scripted or headless run without a data folder of its own never touches the
// player's save: it gets a fresh folder that goes away with it.
std::string makeScratchFolder() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string tmpl = base + "/vizbo-run-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return "";
    return tmpl;
}

uint64_t clockSeed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

volatile std::sig_atomic_t g_stopSignal = 0;
bool g_signalsInstalled = false;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void noteStopSignal(int sig) {
    g_stopSignal = sig;
}

}  // namespace

void installSignalHandlers() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit then fails the write (EFBIG, told as a full disk) instead of
    // ending the game in the middle of its saves.
    sigaction(SIGXFSZ, &ignore, nullptr);
    detail::noteStopSignals(nullptr);
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    g_signalsInstalled = true;
}

namespace detail {

void noteStopSignals(struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = noteStopSignal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, old ? &old[i] : nullptr);
}

void restoreStopSignals(const struct sigaction* old) {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &old[i], nullptr);
}

int takeStopSignal() {
    const int sig = g_stopSignal;
    g_stopSignal = 0;
    return sig;
}

bool stopSignalNoted() {
    return g_stopSignal != 0;
}

std::string signalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
    }
    return "signal " + std::to_string(sig);
}

void postEvent(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back(std::move(fn));
}

void dispatch(const std::function<void()>& fn) {
    std::string message;
    try {
        fn();
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown error";
    }
    if (!reportUnhandled(message)) log("Unhandled error: " + message);
}

void runQueuedEvents() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        batch.swap(g_queue);
    }
    // Events posted while these run wait for the next frame.
    for (auto& fn : batch)
        if (fn) dispatch(fn);
}

void clearQueuedEvents() {
    std::vector<std::function<void()>> old;
    std::lock_guard<std::mutex> lock(g_queueMutex);
    old.swap(g_queue);
}

}  // namespace detail

bool init(const Options& options) {
    if (g_rt.started) shutdown();
    g_rt = Runtime{};
    g_failureStatus = 1;
    g_rt.headless = options.headless;
    if (options.headless) {
        // No display or sound device is needed or touched.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // SDL would put its own handlers in place of the program's, turning SIGINT and
    // SIGTERM into a quit event that nothing headless reads and that ends a window
    // before the input queued ahead of it.
    if (options.headless || g_signalsInstalled) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string dataDir = options.dataDir;
    if (options.headless && dataDir.empty()) {
        g_rt.scratchData = makeScratchFolder();
        if (g_rt.scratchData.empty()) {
            log("No temporary data folder could be made");
            return false;
        }
        dataDir = g_rt.scratchData;
    }
    detail::setScreen(options.screenW, options.screenH, options.device);
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            log(std::string("SDL could not start: ") + SDL_GetError());
            return false;
        }
        g_rt.sdlOurs = true;
    }
    // Without a display SDL falls back to drivers that draw nowhere: the game would run,
    // unseen, for ever.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string drv = driver ? driver : "";
    if (!options.headless && (drv == "offscreen" || drv == "dummy" || drv.empty())) {
        log("No display to open a window on (video driver \"" + drv +
            "\"); start the game on a desktop, or use --headless");
        if (g_rt.sdlOurs) SDL_Quit();
        g_rt.sdlOurs = false;
        removeScratch();
        return false;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (!TTF_WasInit() && TTF_Init() != 0) log(std::string("Fonts could not start: ") + TTF_GetError());

    std::string resources = options.resourceDir.empty() ? findResourceDir() : options.resourceDir;
    if (resources.empty()) log("Resource folder assets not found next to the executable");
    detail::configurePaths(resources, dataDir);
    if (const Lock lock = lockDataFolder(baseDirPath(BaseDir::Documents)); lock != Lock::Held) {
        g_failureStatus = lock == Lock::Busy ? 4 : 5;
        if (g_rt.sdlOurs) SDL_Quit();
        g_rt.sdlOurs = false;
        removeScratch();
        return false;
    }
    detail::shutdownText();  // font lookups follow the new resource folder

    resetWorld();
    if (!detail::initRender(options.headless, options.screenW, options.screenH)) {
        detail::shutdownText();
        IMG_Quit();
        if (g_rt.sdlOurs) SDL_Quit();
        g_rt.sdlOurs = false;
        unlockDataFolder();
        removeScratch();
        return false;
    }
    detail::initAudio(options.headless);
    detail::initHttp();
    seedRandom(options.seed ? *options.seed : clockSeed());
    // With a seed a headless run repeats exactly, wall clock included.
    detail::setWallClockBase(options.headless && options.seed ? 1767225600 : -1);
    if (!options.headless) SDL_StartTextInput();
    g_rt.started = true;
    g_rt.launch = std::chrono::steady_clock::now();
    return true;
}

void shutdown() {
    if (!g_rt.started) return;
    g_rt.started = false;
    detail::shutdownHttp();
    resetWorld();
    detail::shutdownAudio();
    detail::shutdownRender();
    detail::shutdownText();
    IMG_Quit();
    if (g_rt.sdlOurs) SDL_Quit();
    g_rt.sdlOurs = false;
    detail::setWallClockBase(-1);
    unlockDataFolder();
    removeScratch();
}

void requestQuit() {
    if (g_rt.headless) log("Quit asked for; a headless run ends with its script");
    g_rt.quit = true;
}

bool quitRequested() {
    return g_rt.quit;
}

int initFailureStatus() {
    return g_failureStatus;
}

void step(double frameMs, bool draw) {
    if (g_rt.started && !g_rt.headless) {
        double real =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_rt.launch).count();
        detail::setClock(std::max(real, detail::clock()));
    } else {
        detail::setClock(detail::clock() + std::max(0.0, frameMs));
    }
    detail::runQueuedEvents();
    detail::runTimers();
    detail::runTweens();
    detail::runFrameListeners();
    detail::tickIndicator();
    if (draw) detail::drawFrame();
}

// The browser runs its frames from its own loop (loop_web.cpp).
#ifndef __EMSCRIPTEN__
bool hasWorkerThreads() {
    return true;
}

int runWindow() {
    if (!g_rt.started || g_rt.headless) {
        log("No window to run: the engine is headless or not started");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(kFrameMs));
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    resetWindowFrameStats();
    auto next = Clock::now();
    std::optional<Clock::time_point> lastStart;
    while (!g_rt.quit) {
        const auto start = Clock::now();
        const double at = ms(g_rt.launch, start);
        const bool open = detail::pollWindowEvents();
        if (!open || detail::stopSignalNoted()) {
            // The input already queued (the last key, the last tap) is handled with its
            // saves before the game ends.
            step(kFrameMs, false);
            if (const int sig = detail::takeStopSignal()) {
                log("Window closed by " + detail::signalName(sig));
                return 128 + sig;
            }
            break;
        }
        const auto polled = Clock::now();
        step(kFrameMs, false);
        const auto stepped = Clock::now();
        // Only a frame that looks different is drawn and shown.
        const bool changed = detail::frameChanged();
        const auto checked = Clock::now();
        auto drawn = checked, shown = checked;
        if (changed) {
            detail::drawFrame();
            drawn = Clock::now();
            detail::presentFrame();
            shown = Clock::now();
        }

        WindowFrameStats& st = g_frames.stats;
        const double work = ms(start, shown);
        ++st.frames;
        if (changed) ++st.drawn;
        if (work > kFrameMs) ++st.slowFrames;
        const auto slot = static_cast<size_t>(std::clamp(work / WindowFrameStats::kWorkStepMs, 0.0,
                                                         static_cast<double>(st.workCounts.size() - 1)));
        ++st.workCounts[slot];
        g_frames.workSumMs += work;
        st.longestBusyMs = std::max(st.longestBusyMs, ms(start, drawn));
        if (work > st.longestWorkMs) {
            st.longestWorkMs = work;
            st.longest = {at,
                          ms(start, polled),
                          ms(polled, stepped),
                          ms(stepped, checked),
                          ms(checked, drawn),
                          ms(drawn, shown)};
        }
        if (lastStart) {
            const double gap = ms(*lastStart, start);
            st.longestGapMs = std::max(st.longestGapMs, gap);
            g_frames.gapSumMs += gap;
            ++g_frames.gaps;
        }
        lastStart = start;

        next += frame;
        auto t = Clock::now();
        if (next > t)
            std::this_thread::sleep_until(next);
        else if (t - next > 10 * frame)
            next = t;  // after a stall, do not race to catch up
    }
    return 0;
}
#endif

WindowFrameStats windowFrameStats() {
    WindowFrameStats st = g_frames.stats;
    if (st.frames > 0) st.meanWorkMs = g_frames.workSumMs / static_cast<double>(st.frames);
    if (g_frames.gaps > 0) st.meanGapMs = g_frames.gapSumMs / static_cast<double>(g_frames.gaps);
    return st;
}

void resetWindowFrameStats() {
    g_frames = FrameTally{};
}

void advance(double ms) {
    g_rt.pendingMs += std::max(0.0, ms);
    // Headless frames are drawn only when a screenshot asks for one.
    while (g_rt.pendingMs >= kFrameMs - 1e-9) {
        g_rt.pendingMs -= kFrameMs;
        step(kFrameMs, false);
    }
}

void resetWorld() {
    // Transfers of the old world must not complete into the new one.
    detail::resetHttp();
    detail::clearQueuedEvents();
    detail::resetScenes();
    detail::resetAlerts();
    detail::resetTiming();
    detail::resetInput();
    detail::resetDisplay();
    detail::resetPublishedState();
    g_rt.pendingMs = 0;
}

}  // namespace eng
