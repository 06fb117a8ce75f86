// Small helpers every scene uses.
#pragma once

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"

namespace shell {

// Fisher-Yates with the shared random generator, in place.
template <typename T>
void shuffle(std::vector<T>& list) {
    for (int i = static_cast<int>(list.size()); i >= 2; --i) {
        int j = eng::randomInt(1, i);
        std::swap(list[i - 1], list[j - 1]);
    }
}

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
