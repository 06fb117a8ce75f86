#include "engine/scene.h"
#include "scenes/scenes.h"

namespace scenes {

void registerScenes() {
    eng::registerScene("start", makeStartScene);
    eng::registerScene("shop", makeShopScene);
    eng::registerScene("gameover", makeGameoverScene);
    eng::registerScene("downloading", makeDownloadingScene);
}

}  // namespace scenes
