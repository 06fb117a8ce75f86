// The one Globals object that start-up makes and every scene reads.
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

struct Globals {
    storage::Settings settings;  // the box "settings"
    bool firstRun = true;
    std::string osTarget = "iOS";
    int showAds = 1;
    int adStart = 0;
    double adTimer = 0;
    double rateTimer = 0;
    int popup = 0;
    services::PostType fbType = services::PostType::About;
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
    bool levelListAsked = false;  // the title scene asks the level server once a run

    const std::string& font() const { return fontName[0]; }
};

// The one instance, made by start-up (valid after startup() has run).
Globals& globals();

}  // namespace shell
