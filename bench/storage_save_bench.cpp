// The three saves of a level's progress ("answers", "levels", "settings", first-run
// content) against writing the same bytes straight through the atomic file write, and
// loading a box of 1000 entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using storage::Coffer;

namespace {

// A documents folder of its own for the whole run.
const std::string& benchDir() {
    static const std::string dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "storage-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        eng::detail::configurePaths("", tmpl);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(benchDir(), ec);
        });
        return tmpl;
    }();
    return dir;
}

struct ProgressBoxes {
    Coffer answers{"answers"};
    Coffer levels{"levels"};
    Coffer settings{"settings"};
    ProgressBoxes() {
        answers["data"] = storage::buildAnswersList();
        levels["data"] = storage::buildLevelsList();
        for (const auto& [key, value] : storage::settingsDefaults()) settings[key] = value;
    }
};

void BM_SaveProgressThreeBoxes(benchmark::State& state) {
    benchDir();
    ProgressBoxes boxes;
    for (auto _ : state) {
        boxes.answers.save();
        boxes.levels.save();
        boxes.settings.save();
    }
}
BENCHMARK(BM_SaveProgressThreeBoxes)->Unit(benchmark::kMicrosecond);

void BM_BareAtomicWriteSameBytes(benchmark::State& state) {
    const std::string& dir = benchDir();
    ProgressBoxes boxes;
    const std::string answers = boxes.answers.dumpText();
    const std::string levels = boxes.levels.dumpText();
    const std::string settings = boxes.settings.dumpText();
    fs::create_directories(dir + "/gzaboxes");
    state.counters["bytes"] = static_cast<double>(answers.size() + levels.size() + settings.size());
    for (auto _ : state) {
        eng::writeFileAtomic(dir + "/gzaboxes/answers.box", answers);
        eng::writeFileAtomic(dir + "/gzaboxes/levels.box", levels);
        eng::writeFileAtomic(dir + "/gzaboxes/settings.box", settings);
    }
}
BENCHMARK(BM_BareAtomicWriteSameBytes)->Unit(benchmark::kMicrosecond);

// Both in turn within each iteration, so that the disk's changing mood (other writers,
// the flush of earlier data) hits both alike; the ratio is the figure to watch.
void BM_SaveAgainstBareWriteInTurn(benchmark::State& state) {
    const std::string& dir = benchDir();
    ProgressBoxes boxes;
    const std::string answers = boxes.answers.dumpText();
    const std::string levels = boxes.levels.dumpText();
    const std::string settings = boxes.settings.dumpText();
    using Clock = std::chrono::steady_clock;
    double saveUs = 0, bareUs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        boxes.answers.save();
        boxes.levels.save();
        boxes.settings.save();
        auto t1 = Clock::now();
        eng::writeFileAtomic(dir + "/gzaboxes/answers.box", answers);
        eng::writeFileAtomic(dir + "/gzaboxes/levels.box", levels);
        eng::writeFileAtomic(dir + "/gzaboxes/settings.box", settings);
        auto t2 = Clock::now();
        saveUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bareUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_us"] = saveUs / n;
    state.counters["bare_us"] = bareUs / n;
    state.counters["ratio"] = bareUs > 0 ? saveUs / bareUs : 0;
}
BENCHMARK(BM_SaveAgainstBareWriteInTurn)->Unit(benchmark::kMicrosecond);

// What a save adds to the write: turning the fields into text.
void BM_DumpThreeBoxes(benchmark::State& state) {
    benchDir();
    ProgressBoxes boxes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(boxes.answers.dumpText());
        benchmark::DoNotOptimize(boxes.levels.dumpText());
        benchmark::DoNotOptimize(boxes.settings.dumpText());
    }
}
BENCHMARK(BM_DumpThreeBoxes)->Unit(benchmark::kMicrosecond);

void BM_LoadBox1000Entries(benchmark::State& state) {
    benchDir();
    {
        Coffer levels("levels");
        levels["data"] = storage::buildLevelsList();
        levels.save();
    }
    for (auto _ : state) {
        Coffer box("levels");
        benchmark::DoNotOptimize(box.fields());
    }
}
BENCHMARK(BM_LoadBox1000Entries)->Unit(benchmark::kMicrosecond);

void BM_LoadAnswersBox1000Entries(benchmark::State& state) {
    benchDir();
    {
        Coffer answers("answers");
        answers["data"] = storage::buildAnswersList();
        answers.save();
    }
    for (auto _ : state) {
        Coffer box("answers");
        benchmark::DoNotOptimize(box.fields());
    }
}
BENCHMARK(BM_LoadAnswersBox1000Entries)->Unit(benchmark::kMicrosecond);

}  // namespace
