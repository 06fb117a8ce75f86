// The level clock: the per-frame callback and the once-a-second tick.
#include <memory>
#include <utility>
#include <vector>

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/flow_rules.h"
#include "level/level_scene.h"
#include "services/services.h"
#include "shell/globals.h"

namespace level {

namespace {

constexpr double kTickPeriod = 1000;
constexpr double kBouncePeriod = 6000;
constexpr int kBouncesPerEntry = 4;
constexpr float kBounceHeight = 6;
constexpr double kPromptPeriod = 800000;

void hop(eng::Scene& scene, const std::shared_ptr<eng::DisplayObject>& obj, double delay) {
    if (!obj) return;
    const float rest = obj->y;
    eng::TweenParams up;
    up.time = 100;
    up.delay = delay;
    up.y = rest - kBounceHeight;
    scene.tween(obj, up);
    eng::TweenParams down;
    down.time = 100;
    down.delay = delay + 100;
    down.y = rest;
    scene.tween(obj, down);
}

}  // namespace

void LevelScene::levelFrame() {
    auto& g = ctx;
    // The tutorial level has no clock.
    if (g.firstRun) return;
    const double now = eng::now();

    promoRule();
    photoFrameStep();
    revealTest();

    // A prompt waits, as the promotion panel does, for the plain level with nothing open.
    const bool nothingOpen = model.in(LevelState::Main) && eng::overlayName().empty() && !eng::alertOpen();
    if (now - g.rateTimer > kPromptPeriod && g.popup == 1 && nothingOpen) {
        services::PromptHooks hooks;
        hooks.coinsChanged = bind([this] {
            coins = session.coins();
            showCoins();
        });
        hooks.saveProgress = bind([this] { saveProgress(SavePoint::PlayerChoice); });
        services::offerPrompt(hooks);
        g.rateTimer = eng::now();
    }

    if (now - lastTickTime > kTickPeriod) levelTick();

    if (!levelActive) return;
    if (model.in(LevelState::Bomb)) refreshHintRows();
    if (now - lastBounceTime > kBouncePeriod && bounceCount < kBouncesPerEntry) {
        ++bounceCount;
        // A wave across the board in tile order; hidden tiles hop unseen.
        std::vector<std::pair<std::shared_ptr<eng::DisplayObject>, float>> rests;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const double delay = static_cast<double>(i + 1) * 50;
            const std::shared_ptr<eng::DisplayObject> pair[2] = {tiles[i].rect, tiles[i].txt2};
            for (const auto& obj : pair) {
                if (!obj) continue;
                rests.emplace_back(obj, obj->y);
                hop(*this, obj, delay);
            }
        }
        // A letter taken back mid-hop has its tweens cancelled; put every tile back on
        // its row once the wave is over.
        const double waveEnd = static_cast<double>(tiles.size() + 1) * 50 + 250;
        after(waveEnd, [rests] {
            for (const auto& [obj, y] : rests) obj->y = y;
        });
        lastBounceTime = eng::now();
    }
}

void LevelScene::levelTick() {
    lastTickTime = eng::now();
    if (!model.tick()) {
        bounceSolvedLetters();
        return;
    }
    // Picks up coins granted elsewhere, a rewarded video for instance.
    coins = session.coins();
    showCoins();
    countdownTick();
}

}  // namespace level
