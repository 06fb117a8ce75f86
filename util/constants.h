// The game's build-wide constants. A leaf: it includes nothing, so every folder,
// storage and services included, may read them without reaching up into shell/.
#pragma once

namespace util {

constexpr int APPVERSION = 17;
constexpr bool ENABLEFACEBOOK = true;
constexpr int TOTALNUMLEVELSINDATAFILE = 729;
constexpr bool shuffleLevels = false;

}  // namespace util
