// Front end: parses the command line, starts the engine, runs the game's start-up and
// then the window loop or a script.
#include "engine/runtime.h"
#include "shell/startup.h"

int main() { return 0; }
