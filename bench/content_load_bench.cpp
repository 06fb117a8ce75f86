// Loading the built-in level table: reading levels.json, parsing it and checking every
// record against the limits the level scene relies on. Target: under 5 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "content/data.h"
#include "engine/platform.h"

namespace {

const std::string kTablePath = std::string(VIZBO_ASSETS_DIR) + "/levels.json";

// Read, parse and check, as the first level scene of a run does.
void BM_LoadAndCheckBuiltInTable(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        if (!eng::readFile(kTablePath, text)) {
            state.SkipWithError("levels.json could not be read");
            return;
        }
        content::LevelTable table = content::parseLevelTable(text);
        if (table.levels.size() != static_cast<size_t>(content::kBuiltInLevels)) {
            state.SkipWithError("the table does not hold 729 levels");
            return;
        }
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_LoadAndCheckBuiltInTable)->Unit(benchmark::kMillisecond);

// The record checks alone, on records already parsed.
void BM_CheckRecords(benchmark::State& state) {
    std::string text;
    eng::readFile(kTablePath, text);
    const content::LevelTable table = content::parseLevelTable(text);
    for (auto _ : state) {
        size_t faults = 0;
        for (const content::LevelRecord& r : table.levels) faults += content::recordFaults(r, true).size();
        benchmark::DoNotOptimize(faults);
    }
}
BENCHMARK(BM_CheckRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
