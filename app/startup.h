// The composition root: the one place that knows every game folder. It wires them
// together once after the engine is up and before any scene exists; its last step goes
// to the title scene.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace app {

// Registers every scene, opens the settings box, runs the first run or the version
// migration, loads the sounds and goes to "start".
void startup();

// The twenty sound effects in load order: key of `sounds` and resource file.
const std::vector<std::pair<std::string, std::string>>& soundTable();

}  // namespace app
