// The hint menu and the way into the shop.
#include "level/level_scene.h"

namespace level {

void LevelScene::buildHintMenu() {}

void LevelScene::openHintMenu() {}

bool LevelScene::chooseHintOption(int /*rowId*/, const eng::Touch& /*touch*/) { return true; }

void LevelScene::refreshHintRows() {}

void LevelScene::spendCoins(int /*cost*/) {}

void LevelScene::closeHintMenu() {}

void LevelScene::openShop() {}

}  // namespace level
