// The game's start in a window, as the front end makes it, ending as soon as the first
// frame has been shown: what the start-up benchmark times against a bare window.
// Usage: vizbo-first-frame DATA_DIR
#include <string>

#include "app/startup.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/timing.h"
#include "storage/box_files.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    eng::Options o;
    o.headless = false;
    o.dataDir = argv[1];
    o.resourceDir = VIZBO_ASSETS_DIR;
    if (!eng::init(o)) return eng::initFailureStatus();
    app::startup();
    storage::setBackgroundSaves(true);
    // Due in the first pass of the loop, which then draws and shows its frame and ends.
    eng::after(0, [] { eng::requestQuit(); });
    const int status = eng::runWindow();
    storage::setBackgroundSaves(false);
    eng::shutdown();
    return status;
}
