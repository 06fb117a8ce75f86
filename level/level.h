// The level scene, registered twice as "app" and "app2".
#pragma once

namespace level {
void registerScenes();
}
