#include "scenes/scenes.h"

namespace scenes {
// Replaced by the menu scenes' own registration.
void registerScenes() {}
}  // namespace scenes
