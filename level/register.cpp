#include "engine/scene.h"
#include "level/level.h"
#include "level/level_scene.h"

namespace level {

// Two modules of one scene that take turns from level to level; only the draw range
// of the interstitial rule tells them apart.
void registerScenes() {
    eng::registerScene("app", [] { return LevelScene::make("app", 3, 5); });
    eng::registerScene("app2", [] { return LevelScene::make("app2", 3, 8); });
}

}  // namespace level
