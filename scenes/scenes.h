// The menu scenes: "start", "shop" and "gameover", and "downloading" for new levels.
#pragma once

#include <memory>

#include "engine/http.h"
#include "engine/scene.h"

namespace shell {
struct Context;
}

namespace scenes {

// `context` is the game's shared state; it outlives the registered scenes.
void registerScenes(shell::Context& context);

// Loads, without showing it, the scene the title's play button opens: the level scene
// "app" while a playable level is left, otherwise "gameover".
void loadNextScene(shell::Context& context);

std::shared_ptr<eng::Scene> makeStartScene(shell::Context& context);
std::shared_ptr<eng::Scene> makeShopScene(shell::Context& context);
std::shared_ptr<eng::Scene> makeGameoverScene(shell::Context& context);
std::shared_ptr<eng::Scene> makeDownloadingScene(shell::Context& context);

// Asks the level server for its level list (nothing when no address is set); the
// answer goes to levelListener.
void requestLevelList(shell::Context& context);
// The completion of the level-list request: checks and stores the announced levels and
// offers to download them.
void levelListener(shell::Context& context, const eng::HttpResponse& response);

}  // namespace scenes
