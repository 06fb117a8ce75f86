// The right answer: completion panel, coin award and the way to the next scene.
#include "level/level_scene.h"

namespace level {

void LevelScene::rightAnswer() {}

void LevelScene::interstitialRule() {}

void LevelScene::buildCompletionPanel() {}

void LevelScene::completeLevel() {}

void LevelScene::prepareNextLevel() {}

bool LevelScene::onContinueTap(const eng::Touch& /*touch*/) { return true; }

void LevelScene::showNextScene() {}

void LevelScene::bounceSolvedLetters() {}

}  // namespace level
