// The game's shared state, split into the device layout and the service state.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "services/social.h"
#include "storage/settings.h"
#include "util/constants.h"

namespace shell {

// The build-wide constants live in a leaf header so that lower folders can read them.
using util::APPVERSION;
using util::ENABLEFACEBOOK;
using util::shuffleLevels;
using util::TOTALNUMLEVELSINDATAFILE;

// What the screen and the device are: the offsets and sizes every layout reads.
struct DeviceLayout {
    std::string osTarget = "iOS";
    std::string platformName;
    std::string device;
    std::string model = "I4";
    float xO = 0, yO = 0;
    float o = 5;                                     // texts sit this far down on this device
    std::vector<std::string> fontName{"Impressed"};  // entry 1 is fontName[0]

    const std::string& font() const { return fontName[0]; }
};

// What the services around the game have said or been told this run.
struct ServiceState {
    int showAds = 1;
    int adStart = 0;  // see services/interstitial.h
    double adTimer = 0;
    double rateTimer = 0;
    int popup = 0;
    services::PostType fbType = services::PostType::About;
    int fbPopup = 0;
    bool loggedIntoGC = false;
};

// The game's shared state. Start-up (app/) makes it and hands it to the scene
// factories; the scenes read it from there, never from a global.
struct Context : DeviceLayout, ServiceState {
    storage::Settings settings;  // the box "settings"
    bool firstRun = true;
    int swipeCh = 13;
    int sound = 1;
    // Keys as in the sound table: names ("solved", "wrong", ...) and numbers "1".."11".
    std::map<std::string, eng::SoundId> sounds;
    bool saveFailureTold = false;  // a failed save is told to the player once a run
    bool levelListAsked = false;  // the title scene asks the level server once a run
};
// The context the shell's own helpers (sounds, swipes) read: start-up binds the one it
// was handed, and whoever made it unbinds it (nullptr) before it goes away. Unbound,
// they read an empty default so that nothing dangles.
void bindContext(Context* ctx);
Context& globals();

}  // namespace shell
