// The level scene's load-time work (level lookup, board, photo arrangement) with its
// view build, and one call of its frame callback. Target: a load of boxes new to the run
// within 0.6 ms (target_held).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "level/level_scene.h"
#include "shell/globals.h"
#include "storage/coffer.h"

namespace {

namespace fs = std::filesystem;

// One headless game in a scratch data folder, booted as a returning player.
struct Game {
    std::string dir;
    shell::Context ctx;
    Game() {
        char pattern[] = "/tmp/vizbo-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        eng::Options o;
        o.headless = true;
        o.dataDir = dir;
        o.resourceDir = VIZBO_ASSETS_DIR;
        o.seed = 3;
        eng::init(o);
        app::startup(ctx);
        ctx.settings.setCurrentLevel(12);
        ctx.settings.save();
        eng::resetWorld();
        app::startup(ctx);
        eng::advance(100);
    }
    ~Game() {
        eng::shutdown();
        shell::bindContext(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Arg 0: the box files are written anew (untimed) before each load, as when the level
// is the first one opened since the game started; 1: unchanged since the last load.
void BM_LevelLoadAndViewBuild(benchmark::State& state) {
    const bool fresh = state.range(0) == 0;
    Game game;
    // The reference, in the same iteration: nlohmann's parse and teardown of the three
    // box files the load reads, which was nearly all of the load's cost before.
    const std::string boxes = game.dir + "/gzaboxes/";
    std::array<std::string, 3> bytes;
    const std::array<const char*, 3> ids = {"answers", "levels", "order"};
    for (size_t i = 0; i < ids.size(); ++i) eng::readFile(boxes + ids[i] + ".box", bytes[i]);
    using Clock = std::chrono::steady_clock;
    double sceneUs = 0, parseUs = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            for (size_t i = 0; i < ids.size(); ++i) eng::writeFileAtomic(boxes + ids[i] + ".box", bytes[i]);
            state.ResumeTiming();
        }
        auto t0 = Clock::now();
        auto scene = level::LevelScene::make(game.ctx, "app2", 3, 8);
        scene->create();
        benchmark::DoNotOptimize(scene->tiles.data());
        auto t1 = Clock::now();
        state.PauseTiming();
        scene->destroy();
        scene->view().removeAll();
        scene.reset();
        auto t2 = Clock::now();
        for (const char* id : {"answers", "levels", "order"}) {
            std::string text;
            eng::readFile(boxes + id + ".box", text);
            storage::Value v = storage::Value::parse(text, nullptr, false);
            benchmark::DoNotOptimize(v);
        }
        auto t3 = Clock::now();
        sceneUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        parseUs += std::chrono::duration<double, std::micro>(t3 - t2).count();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_us"] = sceneUs / n;
    state.counters["nlohmann_boxes_us"] = parseUs / n;
    if (fresh) state.counters["target_held"] = sceneUs / n <= 600 ? 1 : 0;
}
BENCHMARK(BM_LevelLoadAndViewBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// Ten levels played by taps, step by step, with the saves written before save returns
// (0) and handed to the writer thread (1), in the same run: the longest step is where the
// completion's saves show. Nothing is drawn; the window benchmark measures whole frames.
void BM_TenLevelsLongestStep(benchmark::State& state) {
    const bool background = state.range(0) == 1;
    Game game;
    storage::setBackgroundSaves(background);
    using Clock = std::chrono::steady_clock;
    double longest = 0, total = 0;
    long frames = 0;
    auto run = [&](double ms) {
        for (double t = 0; t < ms; t += 1000.0 / 60.0) {
            auto t0 = Clock::now();
            eng::step(1000.0 / 60.0, false);
            const double d = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            longest = std::max(longest, d);
            total += d;
            ++frames;
        }
    };
    auto tapText = [&](const std::string& text) {
        float x = 0, y = 0;
        if (!eng::findText(text, x, y)) return false;
        eng::injectTap(x, y);
        run(400);
        return true;
    };
    int solved = 0;
    for (auto _ : state) {
        if (!tapText("Oyna")) break;
        for (int level = 0; level < 10; ++level) {
            auto s = std::dynamic_pointer_cast<level::LevelScene>(eng::findScene(eng::currentSceneName()));
            if (!s) break;
            run(500);
            for (size_t i = 0; i < s->slots.size(); ++i) {
                if (!s->model.slots[i].letter) continue;
                for (const auto& t : s->model.tiles) {
                    if (t.active && t.value == s->model.answerChars[i] && s->tileVisible(t.id)) {
                        float x = 0, y = 0;
                        s->tiles[static_cast<size_t>(t.id - 1)].rect->localToContent(0, 0, x, y);
                        eng::injectTap(x, y);
                        run(100);
                        break;
                    }
                }
            }
            run(3000);  // the completion panel and its flight
            // A full-screen ad may cover the panel: closed once it offers to be.
            float x = 0, y = 0;
            for (int wait = 0; eng::findText("Test Reklamı", x, y) && wait < 100; ++wait) {
                if (tapText("Kapat")) break;
                run(100);
            }
            const std::string before = eng::currentSceneName();
            if (!tapText("Devam")) break;
            run(1000);
            if (eng::currentSceneName() == before) break;  // the tap did not lead on
            ++solved;
        }
    }
    storage::setBackgroundSaves(false);
    if (solved < 10) state.SkipWithError("fewer than ten levels were solved");
    state.counters["levels"] = solved;
    state.counters["longest_step_ms"] = longest;
    state.counters["mean_step_ms"] = frames ? total / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_TenLevelsLongestStep)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
