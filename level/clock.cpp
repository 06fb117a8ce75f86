// The level clock: the per-frame callback and the once-a-second tick.
#include "level/level_scene.h"

namespace level {

void LevelScene::levelFrame() {}

void LevelScene::levelTick() {}

}  // namespace level
