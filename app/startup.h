// The composition root: the one place that knows every game folder. It wires them
// together once after the engine is up and before any scene exists; its last step goes
// to the title scene.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/globals.h"

namespace app {

// Registers every scene, opens the settings box, runs the first run or the version
// migration, loads the sounds and goes to "start". `ctx` is reset and becomes the
// game's shared state: the caller keeps it alive while the world runs.
void startup(shell::Context& ctx);
// The same on the program's own context.
void startup();

// The twenty sound effects in load order: key of `sounds` and resource file.
const std::vector<std::pair<std::string, std::string>>& soundTable();

}  // namespace app
