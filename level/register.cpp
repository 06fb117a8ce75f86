#include "engine/scene.h"
#include "level/level.h"
#include "level/level_scene.h"
#include "services/interstitial.h"
#include "shell/scene_names.h"

namespace level {

// Two modules of one scene that take turns from level to level; only the draw range
// of the interstitial rule tells them apart.
void registerScenes(shell::Context& context) {
    for (const char* name :
         {shell::sceneName(shell::SceneName::App), shell::sceneName(shell::SceneName::App2)}) {
        eng::registerScene(name, [name, &context] {
            const services::DrawRange r = services::interstitialRange(name);
            return LevelScene::make(context, name, r.low, r.high);
        });
    }
}

}  // namespace level
