#include "app/desktop_back.h"

#include <memory>
#include <string>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "level/level_scene.h"
#include "shell/scene_names.h"

namespace app {

namespace {

// A tap on the topmost visible text showing exactly `label`, through hit-testing.
bool tapLabel(const std::string& label) {
    float x = 0, y = 0;
    if (!eng::findText(label, x, y)) return false;
    eng::injectTap(x, y);
    return true;
}

}  // namespace

void desktopBack() {
    // An open alert has already taken the key (it closes without a button).
    if (eng::alertOpen()) return;
    if (eng::overlayName() == shell::sceneName(shell::SceneName::Shop)) {
        tapLabel("İptal");
        return;
    }
    const std::string current = eng::currentSceneName();
    if (current == shell::sceneName(shell::SceneName::Start)) {
        eng::requestQuit();
        return;
    }
    auto level = std::dynamic_pointer_cast<level::LevelScene>(eng::findScene(current));
    if (!level) return;
    if (level->levelState() == level::LevelState::Bomb) {
        tapLabel("İptal");
    } else if (level->levelState() == level::LevelState::Zoomed) {
        for (const auto& card : level->photoCards) {
            if (!card.zoomed || !card.group) continue;
            float x = 0, y = 0;
            card.group->localToContent(0, 0, x, y);
            eng::injectTap(x, y);
            return;
        }
    }
}

void installDesktopBack() {
    eng::setWindowBackFallback(desktopBack);
}

}  // namespace app
