// The first-run tutorial on level id 1.
#include "level/level_scene.h"

namespace level {

void LevelScene::buildTutorial() {}

void LevelScene::slideInTutorial() {}

bool LevelScene::onTutorialTap(const eng::Touch& /*touch*/) { return true; }

void LevelScene::photoTour() {}

}  // namespace level
