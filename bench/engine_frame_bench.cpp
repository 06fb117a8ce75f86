// One frame of the loop without drawing, over a tree the size of a level screen:
// 200 display objects, 50 running tweens, a few due timers and a tap's hit-tests.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/runtime.h"
#include "engine/timing.h"

namespace {

using namespace eng;

// A level-like tree: HUD, four photos, answer slots and a letter board, each item a
// group of a rect, an image or a text, with a listener on the touchable ones.
int buildTree(Group& root, std::vector<ObjRef>& tiles) {
    int made = 0;
    auto listener = [](DisplayObject&, const Touch& t) { return t.phase == Phase::Ended; };
    for (int row = 0; made < 200; ++row) {
        auto g = newGroup(&root);
        ++made;
        g->x = 20.f + static_cast<float>(row % 8) * 38;
        g->y = 40.f + static_cast<float>(row / 8 * 42);  // whole rows
        auto tile = newRect(g.get(), 0, 0, 34, 38);
        tile->addTouchListener(listener);
        tiles.push_back(tile);
        auto shadow = newText(g.get(), "Ş", 1, 1, "", 22);
        auto face = newText(g.get(), "Ş", 0, 0, "", 22);
        face->addTouchListener(listener);
        made += 3;
        if (row % 5 == 0 && made < 200) {
            newImage(g.get(), "images/none.png", 30, 30);
            ++made;
        }
    }
    return made;
}

void BM_Frame(benchmark::State& state) {
    resetWorld();
    std::vector<ObjRef> tiles;
    int objects = buildTree(stage(), tiles);
    // 50 tweens that stay active for the whole run, some tiles with two at once.
    int n = 0;
    for (size_t i = 0; n < 50; ++i) {
        auto g = tiles[i % tiles.size()];
        TweenParams p;
        p.time = 1e12;
        p.easing = (n % 2) ? Easing::InOutExpo : Easing::InOutQuad;
        p.x = g->x + 10;
        p.alpha = 0.5f;
        tween(g, p);
        ++n;
    }
    int fired = 0;
    float tapX = 100;
    for (auto _ : state) {
        // Three timers due this frame (the clock and the HUD refresh, a delayed step).
        for (int i = 0; i < 3; ++i) after(0, [&fired] { ++fired; });
        // A tap: Began and Ended, each hit-tested through the whole tree.
        benchmark::DoNotOptimize(hitTest(tapX, 200));
        benchmark::DoNotOptimize(hitTest(tapX, 200));
        tapX = tapX > 300 ? 20 : tapX + 7;
        step(1000.0 / 60.0, false);
    }
    state.counters["tweens"] = static_cast<double>(n);
    state.counters["timers/frame"] = 3;
    state.counters["objects"] = objects;
    benchmark::DoNotOptimize(fired);
    resetWorld();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
