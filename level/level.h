// The level scene, registered twice as "app" and "app2".
#pragma once

namespace shell {
struct Context;
}

namespace level {
// `context` outlives the registered scenes.
void registerScenes(shell::Context& context);
}  // namespace level
