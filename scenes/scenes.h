// The menu scenes: "start", "shop" and "gameover".
#pragma once

#include <memory>

#include "engine/scene.h"

namespace scenes {

void registerScenes();

// Loads, without showing it, the scene the title's play button opens: the level scene
// "app" while a playable level is left, otherwise "gameover". Sets nextScene to match.
void loadNextScene();

std::shared_ptr<eng::Scene> makeStartScene();
std::shared_ptr<eng::Scene> makeShopScene();
std::shared_ptr<eng::Scene> makeGameoverScene();

}  // namespace scenes
