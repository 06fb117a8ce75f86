// Start-up: runs once after the engine is up and before any scene exists; its last
// step goes to the title scene.
#pragma once

namespace shell {

// Registers every scene, opens the settings box, runs the first run or the version
// migration, loads the sounds and goes to "start".
void startup();

}  // namespace shell
