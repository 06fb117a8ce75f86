// Small helpers every scene uses.
#pragma once

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"
#include "util/shuffle.h"

namespace shell {

using util::shuffle;

// Press feedback: grow to 1.3 over 100 ms, back to 1 over 300 ms.
void doink(const eng::ObjRef& object);
// One random swipe effect on the rotating channels 13..16, 3 ms from now.
void swipe();
// Plays an effect of the sound table (a key such as "solved" or "9") when sound is on.
void playEffect(const std::string& key, int channel = 0);
// Whether the file opens for reading; the directory defaults to the documents folder.
bool doesFileExist(const std::string& name, eng::BaseDir dir = eng::BaseDir::Documents);
bool myUnhandledErrorListener(const std::string& message);

}  // namespace shell
