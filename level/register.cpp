#include "level/level.h"

namespace level {
// Replaced by the level scene's own registration.
void registerScenes() {}
}  // namespace level
