// The menu scenes: "start", "shop" and "gameover".
#pragma once

namespace scenes {
void registerScenes();
}
