/*
 * Hands the engine a factory for each menu scene under its scene name; no scene is built here.
 */
#include <utility>

#include "engine/scene.h"
#include "scenes/scenes.h"
#include "shell/scene_names.h"

namespace scenes {

void registerScenes(shell::Context& context) {
    using Make = std::shared_ptr<eng::Scene> (*)(shell::Context&);
    const std::pair<shell::SceneName, Make> scenes[] = {
        {shell::SceneName::Start, makeStartScene},
        {shell::SceneName::Shop, makeShopScene},
        {shell::SceneName::Gameover, makeGameoverScene},
        {shell::SceneName::Downloading, makeDownloadingScene},
    };
    // Each callback copies its function pointer, since the table is gone once this function
    // returns.
    for (const auto& [name, make] : scenes)
        eng::registerScene(shell::sceneName(name), [&context, make = make] { return make(context); });
}

}  // namespace scenes
