// The menu scenes: "start", "shop" and "gameover", and "downloading" for new levels.
#pragma once

#include <memory>

#include "engine/http.h"
#include "engine/scene.h"

namespace scenes {

void registerScenes();

// Loads, without showing it, the scene the title's play button opens: the level scene
// "app" while a playable level is left, otherwise "gameover". Sets nextScene to match.
void loadNextScene();

std::shared_ptr<eng::Scene> makeStartScene();
std::shared_ptr<eng::Scene> makeShopScene();
std::shared_ptr<eng::Scene> makeGameoverScene();
std::shared_ptr<eng::Scene> makeDownloadingScene();

// Asks the level server for its level list (nothing when no address is set); the
// answer goes to levelListener.
void requestLevelList();
// The completion of the level-list request: checks and stores the announced levels and
// offers to download them.
void levelListener(const eng::HttpResponse& response);

}  // namespace scenes
