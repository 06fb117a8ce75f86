// Every named sound key is one that start-up loads.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "shell/sounds.h"

namespace {

// Searches the sound table for each key listed here and names the missing one on failure, without
// stopping at the first.
TEST(SoundKeys, EveryNamedKeyIsInTheSoundTable) {
    namespace sound = shell::sound;
    // The list is written by hand, so a new key is checked only once added here.
    for (const char* key : {sound::kSolved, sound::kWrong, sound::kIntro, sound::kRing, sound::kHintMenu,
                            sound::kBack, sound::kButton, sound::kShopButton, sound::kLetter, sound::kCoinUp,
                            sound::kHintUp, sound::kSpent, sound::kWoosh, sound::kApplause}) {
        bool found = false;
        for (const auto& [name, file] : app::soundTable()) found = found || name == key;
        EXPECT_TRUE(found) << key;
    }
}

}  // namespace
