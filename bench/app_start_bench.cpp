// Whole starts of the game as separate processes, each against a bare program that links
// the same libraries, in turn within one run: a returning player's headless start (the
// game starts up and ends), and a start in a window up to its first frame shown. Medians
// of the runs; the ratio is the median of each pair's. Target: within 1.5 times the bare
// program (target_held). Without a display the window pair runs on an Xvfb of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/x_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the program with its output thrown away; the wall time in ms, or -1 when it could
// not start or did not end well.
double runMs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A data folder of the run's own, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-start-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The game and the bare program in turn, which goes first changing each time.
void againstBare(benchmark::State& state, const std::vector<std::string>& game,
                 const std::vector<std::string>& bare) {
    std::vector<double> gameMs, bareMs, ratios;
    bool gameFirst = true;
    for (auto _ : state) {
        double g = 0, b = 0;
        if (gameFirst) {
            g = runMs(game);
            b = runMs(bare);
        } else {
            b = runMs(bare);
            g = runMs(game);
        }
        gameFirst = !gameFirst;
        if (g < 0 || b < 0) {
            state.SkipWithError(g < 0 ? "the game did not start and end well" : "the bare program failed");
            return;
        }
        gameMs.push_back(g);
        bareMs.push_back(b);
        ratios.push_back(g / b);
    }
    const double ratio = median(ratios);
    state.counters["game_ms"] = median(gameMs);
    state.counters["bare_ms"] = median(bareMs);
    state.counters["ratio"] = ratio;
    state.counters["target_held"] = ratio <= 1.5 ? 1 : 0;
}

void BM_HeadlessStartAgainstBare(benchmark::State& state) {
    Folder data;
    // The first start makes the boxes; every later one is a returning player's.
    const std::vector<std::string> game = {VIZBO_BINARY, "--headless", "--data-dir", data.path};
    if (data.path.empty() || runMs(game) < 0) {
        state.SkipWithError("the game's first start failed");
        return;
    }
    againstBare(state, game, {VIZBO_BARE_START});
}
BENCHMARK(BM_HeadlessStartAgainstBare)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstWindowFrameAgainstBare(benchmark::State& state) {
    if (!bench::XDisplay::get().problem().empty()) {
        state.SkipWithError(bench::XDisplay::get().problem().c_str());
        return;
    }
    Folder data;
    const std::vector<std::string> game = {VIZBO_FIRST_FRAME, data.path};
    const std::vector<std::string> bare = {VIZBO_BARE_START, "--window"};
    // The first window on a display pays the display's own first-use costs.
    if (data.path.empty() || runMs(game) < 0 || runMs(bare) < 0) {
        state.SkipWithError("no window could be opened");
        return;
    }
    againstBare(state, game, bare);
}
BENCHMARK(BM_FirstWindowFrameAgainstBare)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
