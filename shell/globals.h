// The program-wide constants and the one Globals object that start-up makes and every
// scene reads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "storage/coffer.h"

namespace shell {

constexpr int APPVERSION = 17;
constexpr bool ENABLEFACEBOOK = true;
constexpr int TOTALNUMLEVELSINDATAFILE = 729;
constexpr bool shuffleLevels = false;

struct Globals {
    storage::Coffer settings;  // id "settings"
    bool firstRun = true;
    std::string osTarget = "iOS";
    int showAds = 1;
    int adStart = 0;
    double adTimer = 0;
    double rateTimer = 0;
    int popup = 0;
    std::string fbType = "about";
    int fbPopup = 0;
    bool loggedIntoGC = false;
    int swipeCh = 13;
    int sound = 1;
    std::string platformName;
    std::string device;
    std::string model = "I4";
    float xO = 0, yO = 0;
    float o = 5;
    std::vector<std::string> fontName{"Impressed"};  // entry 1 is fontName[0]
    // Keys as in the sound table: names ("solved", "wrong", ...) and numbers "1".."11".
    std::map<std::string, eng::SoundId> sounds;
    std::string nextScene;

    const std::string& font() const { return fontName[0]; }
};

// The one instance, made by start-up (valid after startup() has run).
Globals& globals();

}  // namespace shell
