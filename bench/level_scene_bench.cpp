// The level scene's load-time work (level lookup, board, photo arrangement) with its
// view build, and one call of its frame callback.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "level/level_scene.h"
#include "shell/globals.h"
#include "app/startup.h"
#include "storage/coffer.h"

namespace {

namespace fs = std::filesystem;

// One headless game in a scratch data folder, booted as a returning player.
struct Game {
    std::string dir;
    Game() {
        char pattern[] = "/tmp/vizbo-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        eng::Options o;
        o.headless = true;
        o.dataDir = dir;
        o.resourceDir = VIZBO_ASSETS_DIR;
        o.seed = 3;
        eng::init(o);
        app::startup();
        auto& g = shell::globals();
        g.settings["currentLevel"] = 12;
        g.settings.save();
        eng::resetWorld();
        app::startup();
        eng::advance(100);
    }
    ~Game() {
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_LevelLoadAndViewBuild(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        auto scene = level::LevelScene::make("app2", 3, 8);
        scene->create();
        benchmark::DoNotOptimize(scene->tiles.data());
        state.PauseTiming();
        scene->destroy();
        scene->view().removeAll();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelLoadAndViewBuild)->Unit(benchmark::kMicrosecond);

// The part of the load that reads the scene's boxes from disk (a built-in level).
void BM_LevelBoxesOpen(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        auto boxes = std::make_unique<std::array<storage::Coffer, 3>>(std::array<storage::Coffer, 3>{
            storage::Coffer("answers"), storage::Coffer("levels"), storage::Coffer("order")});
        benchmark::DoNotOptimize(boxes->data());
        state.PauseTiming();
        boxes.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelBoxesOpen)->Unit(benchmark::kMicrosecond);

void BM_LevelFrame(benchmark::State& state) {
    Game game;
    eng::gotoScene("app", eng::Effect::None);
    eng::advance(500);
    auto scene = std::dynamic_pointer_cast<level::LevelScene>(eng::findScene("app"));
    if (!scene) {
        state.SkipWithError("the level scene did not open");
        return;
    }
    for (auto _ : state) {
        scene->levelFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kNanosecond);

}  // namespace
