// Parsing, checking and storing an announced level list of 271 levels (the most that
// fit after the 729 built-in ones): the work levelListener does on the main thread.
// Target: at most 5 ms of wall time on the main thread, the box saves included
// (target_held).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "content/level_list.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "storage/box_files.h"
#include "storage/coffer.h"
#include "storage/download_box.h"
#include "storage/progress_json.h"
#include "storage/settings.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string bigList() {
    std::string text;
    eng::readFile(std::string(VIZBO_ASSETS_DIR) + "/levels.json", text);
    const Json table = Json::parse(text);
    Json levels = Json::object();
    for (int n = 730; n <= 1000; ++n) {
        const Json& src = table[static_cast<size_t>(n - 730)];
        const std::string set = std::to_string(20000 + n);
        levels[std::to_string(n)] =
            Json{{"1", 4},          {"2", src[1]},     {"3", ""},         {"4", set + "_1"},
                 {"5", set + "_2"}, {"6", set + "_3"}, {"7", set + "_4"}, {"8", src[7]}};
    }
    return Json{{"total", 1000}, {"levels", levels}}.dump();
}

struct World {
    World() {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-list-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir = tmpl;
        eng::Options o;
        o.headless = true;
        o.dataDir = dir;
        o.resourceDir = VIZBO_ASSETS_DIR;
        ready = eng::init(o);
    }
    ~World() {
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    bool ready = false;
};

void BM_CheckLevelList(benchmark::State& state) {
    const std::string body = bigList();
    for (auto _ : state) {
        content::LevelList list = content::checkLevelList(body, 729);
        if (!list.ok) state.SkipWithError("the list does not pass");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_CheckLevelList)->Unit(benchmark::kMillisecond);

// Check, then the "download" box and the settings box saved (atomic writes with fsync).
// Arg 0: the saves are written before save returns (as a script runs); 1: handed to the
// writer thread, as the game in a window does, so the time is the main thread's share
// (the writes are waited for, untimed, after each call).
void BM_StoreLevelList(benchmark::State& state) {
    World world;
    if (!world.ready) {
        state.SkipWithError("no engine");
        return;
    }
    const bool background = state.range(0) == 1;
    const std::string body = bigList();
    storage::Coffer downloadFile("download");
    downloadFile["data"] = storage::buildDownloadList();
    storage::DownloadBox download(downloadFile);
    storage::Coffer settingsBox("settings");
    storage::SettingsView settings(settingsBox);
    storage::setBackgroundSaves(background);
    using Clock = std::chrono::steady_clock;
    double ms = 0;
    for (auto _ : state) {
        settings.setGotLevels(729);
        const auto t0 = Clock::now();
        if (content::storeLevelList(body, settings, download) != content::ListOutcome::Stored)
            state.SkipWithError("not stored");
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (background) {
            state.PauseTiming();
            storage::flushSaves();
            state.ResumeTiming();
        }
    }
    storage::setBackgroundSaves(false);
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = ms / n;
    state.counters["target_held"] = ms / n <= 5 ? 1 : 0;
}
BENCHMARK(BM_StoreLevelList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
