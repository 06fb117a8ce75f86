// Ten levels played in a real window with the real clock, as a player plays them: the
// longest frame of the window loop over the play, its 99th percentile and the frames
// slower than 1000/60 ms; the right answer's frame (where the completion saves), the
// completion panel and the level loads on their own; and a still level scene, 5 to 15 s
// after it opened, as the reference, with the CPU the process spends on it. The saves are
// written before save returns (0) or handed to the writer thread as the game does (1).
// A window opened and closed first takes the display's and the driver's first-use costs,
// which no later window pays. Without a display the program starts its own Xvfb.
// Targets (target_held, target_still_held): no frame of the play over 1000/60 ms, at most
// 5 % of a core on the still level.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/startup.h"
#include "bench/x_display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/level_scene.h"
#include "shell/globals.h"
#include "storage/box_files.h"

namespace {

namespace fs = std::filesystem;

// A returning player standing at level 12 (past the first levels' guide), written by a
// headless run so that the window run starts as a player's game does.
bool prepareData(const std::string& dir) {
    // The headless start-up chooses SDL's drivers that draw and sound nowhere; the window
    // that follows must get the machine's again.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto video = saved("SDL_VIDEODRIVER"), audio = saved("SDL_AUDIODRIVER");
    eng::Options o;
    o.headless = true;
    o.dataDir = dir;
    o.resourceDir = VIZBO_ASSETS_DIR;
    o.seed = 3;
    bool ok = eng::init(o);
    shell::Context ctx;
    if (ok) {
        app::startup(ctx);
        ctx.settings.setCurrentLevel(12);
        ok = ctx.settings.save();
    }
    eng::shutdown();
    shell::bindContext(nullptr);
    for (auto& [name, value] : {std::pair{"SDL_VIDEODRIVER", video}, std::pair{"SDL_AUDIODRIVER", audio}})
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    return ok;
}

// Frame figures of several stretches of the loop put together.
struct Tally {
    long frames = 0, drawn = 0, slow = 0;
    double longestWork = 0, longestGap = 0, longestBusy = 0, workSum = 0, gapSum = 0;
    eng::WindowFrameStats::Parts longest;
    std::string where;  // the stretch of the longest work
    std::array<uint64_t, std::tuple_size_v<decltype(eng::WindowFrameStats::workCounts)>> counts{};

    void add(const eng::WindowFrameStats& s, const std::string& stretch) {
        frames += s.frames;
        drawn += s.drawn;
        slow += s.slowFrames;
        workSum += s.meanWorkMs * static_cast<double>(s.frames);
        gapSum += s.meanGapMs * static_cast<double>(s.frames);
        longestGap = std::max(longestGap, s.longestGapMs);
        longestBusy = std::max(longestBusy, s.longestBusyMs);
        for (size_t i = 0; i < counts.size(); ++i) counts[i] += s.workCounts[i];
        if (s.longestWorkMs > longestWork) {
            longestWork = s.longestWorkMs;
            longest = s.longest;
            where = stretch;
        }
    }
    void add(const Tally& t) {
        frames += t.frames;
        drawn += t.drawn;
        slow += t.slow;
        workSum += t.workSum;
        gapSum += t.gapSum;
        longestGap = std::max(longestGap, t.longestGap);
        longestBusy = std::max(longestBusy, t.longestBusy);
        for (size_t i = 0; i < counts.size(); ++i) counts[i] += t.counts[i];
        if (t.longestWork > longestWork) {
            longestWork = t.longestWork;
            longest = t.longest;
            where = t.where;
        }
    }
    double meanWork() const { return frames ? workSum / static_cast<double>(frames) : 0; }
    // The work that `share` of the frames stay within (the top of its step).
    double workPercentile(double share) const {
        uint64_t all = 0;
        for (uint64_t c : counts) all += c;
        if (all == 0) return 0;
        const auto within = static_cast<uint64_t>(std::ceil(share * static_cast<double>(all)));
        uint64_t seen = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            seen += counts[i];
            if (seen >= within) return static_cast<double>(i + 1) * eng::WindowFrameStats::kWorkStepMs;
        }
        return longestWork;
    }
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The play, driven from inside the window loop by a chain of timers. The loop's figures
// are started afresh at each change of stretch, so that each stretch's frames add up to
// its own tally: the level's load (from the tap that opens it to the first tile), the
// tiles, the right answer's frame (the last tile: the completion's saves), the panel
// (its coin flight and the next level's preparation, up to the tap on "Devam"), the
// still screen.
class Player {
  public:
    int solved = 0;
    std::string problem;
    Tally load, tiles, answer, panel, still;
    double stillCpuMs = 0, stillWallMs = 0;

    void start() {
        eng::after(1000, [this] {  // the title settles
            if (!tapText("Oyna", Stretch::Load)) return;
            eng::after(900, [this] { playLevel(); });
        });
        // Whatever goes wrong, the window closes.
        eng::after(180000, [this] { fail("the play did not end within three minutes"); });
    }

  private:
    enum class Stretch { None, Load, Tiles, Answer, Panel, Still };
    Stretch stretch_ = Stretch::None;
    std::vector<size_t> letters_;  // slot indexes that take a letter, in order
    size_t next_ = 0;

    void enter(Stretch s) {
        const auto st = eng::windowFrameStats();
        const std::string at = "level " + std::to_string(solved + 1);
        switch (stretch_) {
            case Stretch::Load:
                load.add(st, at + " load");
                break;
            case Stretch::Tiles:
                tiles.add(st, at + " tiles");
                break;
            case Stretch::Answer:
                answer.add(st, at + " answer");
                break;
            case Stretch::Panel:
                panel.add(st, at + " panel");
                break;
            case Stretch::Still:
                still.add(st, "still level scene");
                break;
            case Stretch::None:
                break;
        }
        eng::resetWindowFrameStats();
        stretch_ = s;
    }
    void fail(const std::string& why) {
        if (problem.empty() && !eng::quitRequested()) problem = why;
        enter(Stretch::None);
        eng::requestQuit();
    }
    bool tapText(const std::string& text, Stretch then) {
        float x = 0, y = 0;
        if (!eng::findText(text, x, y)) {
            fail("no \"" + text + "\" on screen at level " + std::to_string(solved + 1));
            return false;
        }
        enter(then);
        eng::injectTap(x, y);
        return true;
    }
    std::shared_ptr<level::LevelScene> scene() {
        return std::dynamic_pointer_cast<level::LevelScene>(eng::findScene(eng::currentSceneName()));
    }

    void playLevel() {
        auto s = scene();
        if (!s) return fail("no level scene at level " + std::to_string(solved + 1));
        letters_.clear();
        for (size_t i = 0; i < s->slots.size(); ++i)
            if (s->model.slots[i].letter) letters_.push_back(i);
        next_ = 0;
        tapNextTile();
    }

    // One tile a tenth of a second, the one the next slot needs.
    void tapNextTile() {
        auto s = scene();
        if (!s) return fail("the level scene went away at level " + std::to_string(solved + 1));
        if (next_ >= letters_.size()) {
            eng::after(3000, [this] { tapDevam(0); });  // the completion panel and its flight
            return;
        }
        const size_t slot = letters_[next_++];
        for (const auto& t : s->model.tiles) {
            if (t.active && t.value == s->model.answerChars[slot] && s->tileVisible(t.id)) {
                float x = 0, y = 0;
                s->tiles[static_cast<size_t>(t.id - 1)].rect->localToContent(0, 0, x, y);
                const bool last = next_ == letters_.size();
                enter(last ? Stretch::Answer : Stretch::Tiles);
                eng::injectTap(x, y);
                // The right answer's frame alone, then the panel's.
                if (last) eng::after(1, [this] { enter(Stretch::Panel); });
                break;
            }
        }
        eng::after(100, [this] { tapNextTile(); });
    }

    // The panel's button, waited for a little longer on a slow machine. A full-screen ad
    // may cover the panel; it is closed as soon as it offers to be.
    void tapDevam(int tries) {
        float x = 0, y = 0;
        if (eng::findText("Test Reklamı", x, y)) {
            if (eng::findText("Kapat", x, y)) {
                eng::injectTap(x, y);
                eng::after(500, [this] { tapDevam(0); });
            } else if (tries < 100) {
                eng::after(100, [this, tries] { tapDevam(tries + 1); });
            } else {
                fail("the ad after level " + std::to_string(solved + 1) + " could not be closed");
            }
            return;
        }
        if (!eng::findText("Devam", x, y) && tries < 30) {
            eng::after(100, [this, tries] { tapDevam(tries + 1); });
            return;
        }
        const std::string before = eng::currentSceneName();
        if (!tapText("Devam", Stretch::Load)) return;
        if (eng::currentSceneName() == before)
            return fail("the tap on \"Devam\" did not lead on from level " + std::to_string(solved + 1));
        ++solved;
        if (solved < 10) {
            eng::after(1500, [this] { playLevel(); });
            return;
        }
        // The eleventh level opens and stays untouched: measured from 5 s to 15 s after.
        eng::after(5000, [this] {
            enter(Stretch::Still);
            const double cpu0 = processCpuMs(), wall0 = eng::now();
            eng::after(10000, [this, cpu0, wall0] {
                stillCpuMs = processCpuMs() - cpu0;
                stillWallMs = eng::now() - wall0;
                enter(Stretch::None);
                eng::requestQuit();
            });
        });
    }
};

void setCounters(benchmark::State& state, const std::string& prefix, const Tally& t) {
    state.counters[prefix + "frames"] = static_cast<double>(t.frames);
    state.counters[prefix + "drawn"] = static_cast<double>(t.drawn);
    state.counters[prefix + "longest_work_ms"] = t.longestWork;
    state.counters[prefix + "longest_gap_ms"] = t.longestGap;
    state.counters[prefix + "longest_busy_ms"] = t.longestBusy;
    state.counters[prefix + "mean_work_ms"] = t.meanWork();
    state.counters[prefix + "p99_work_ms"] = t.workPercentile(0.99);
    state.counters[prefix + "slow_frames"] = static_cast<double>(t.slow);
}

// A window opened, shown for a second on the title and closed, on a data folder of its own.
bool warmUpWindow(const std::string& dir) {
    eng::Options o;
    o.headless = false;
    o.dataDir = dir;
    o.resourceDir = VIZBO_ASSETS_DIR;
    o.seed = 3;
    if (!eng::init(o)) return false;
    app::startup();
    eng::after(1000, [] { eng::requestQuit(); });
    eng::runWindow();
    eng::shutdown();
    return true;
}

void BM_TenLevelsInWindow(benchmark::State& state) {
    const bool background = state.range(0) == 1;
    if (!bench::XDisplay::get().problem().empty()) {
        state.SkipWithError(bench::XDisplay::get().problem().c_str());
        return;
    }
    std::string tmpl =
        (fs::temp_directory_path() / ("vizbo-window-bench-" + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no scratch data folder");
        return;
    }
    const std::string dir = tmpl;
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    if (!prepareData(dir)) {
        state.SkipWithError("the data folder could not be prepared");
        return;
    }

    static bool warm = false;
    if (!warm) {
        const std::string warmDir = dir + "-warm-up";
        fs::create_directories(warmDir);
        warm = prepareData(warmDir) && warmUpWindow(warmDir);
        std::error_code ec;
        fs::remove_all(warmDir, ec);
        if (!warm) {
            state.SkipWithError("the warm-up window could not be opened");
            return;
        }
    }

    Player player;
    for (auto _ : state) {
        // As the game starts in a window.
        eng::Options o;
        o.headless = false;
        o.dataDir = dir;
        o.resourceDir = VIZBO_ASSETS_DIR;
        o.seed = 3;
        if (!eng::init(o)) {
            const char* display = std::getenv("DISPLAY");
            const std::string why =
                "no window could be opened on the display " + std::string(display ? display : "");
            state.SkipWithError(why.c_str());
            return;
        }
        app::startup();
        if (!storage::unreadableBoxFault().empty()) {
            eng::shutdown();
            state.SkipWithError("a box of the scratch data folder is unreadable");
            return;
        }
        storage::setBackgroundSaves(background);
        player.start();
        eng::runWindow();
        storage::setBackgroundSaves(false);
        eng::shutdown();
    }
    if (!player.problem.empty() || player.solved < 10) {
        const std::string why = "fewer than ten levels were solved (" + std::to_string(player.solved) + ")" +
                                (player.problem.empty() ? "" : ": " + player.problem);
        state.SkipWithError(why.c_str());
        return;
    }
    Tally play;
    play.add(player.load);
    play.add(player.tiles);
    play.add(player.answer);
    play.add(player.panel);
    state.counters["levels"] = player.solved;
    setCounters(state, "", play);
    state.counters["answer_longest_work_ms"] = player.answer.longestWork;
    state.counters["answer_longest_busy_ms"] = player.answer.longestBusy;
    state.counters["panel_longest_work_ms"] = player.panel.longestWork;
    state.counters["load_longest_work_ms"] = player.load.longestWork;
    setCounters(state, "still_", player.still);
    const double stillCpu = player.stillWallMs > 0 ? 100.0 * player.stillCpuMs / player.stillWallMs : 0;
    state.counters["still_cpu_percent"] = stillCpu;
    state.counters["target_held"] = play.longestWork <= 1000.0 / 60.0 ? 1 : 0;
    state.counters["target_still_held"] = player.stillWallMs > 0 && stillCpu <= 5 ? 1 : 0;
    const auto& p = play.longest;
    char label[200];
    std::snprintf(label, sizeof label,
                  "longest: %s (poll %.1f step %.1f check %.1f draw %.1f present %.1f ms)",
                  play.where.c_str(), p.pollMs, p.stepMs, p.checkMs, p.drawMs, p.presentMs);
    state.SetLabel(label);
}
BENCHMARK(BM_TenLevelsInWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
