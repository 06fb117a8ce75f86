// The keys of the sound effects that start-up loads (soundTable) and playEffect plays.
#pragma once

namespace shell::sound {

inline constexpr const char* kSolved = "solved";      // right.mp3: a level solved
inline constexpr const char* kWrong = "wrong";        // wrong.mp3: a wrong answer
inline constexpr const char* kIntro = "intro";        // sweep.mp3: the title scene
inline constexpr const char* kRing = "ring";          // ring.mp3: a tutorial caption
inline constexpr const char* kHintMenu = "7";         // touch1.mp3: the hint menu opens
inline constexpr const char* kBack = "10";            // touch2.mp3: back to the title, tutorial pages
inline constexpr const char* kButton = "9";           // touch3.mp3: a button or a hint row
inline constexpr const char* kShopButton = "8";       // touch4.mp3: the shop's video and close
inline constexpr const char* kLetter = "11";          // touch5.mp3: a letter placed or revealed
inline constexpr const char* kCoinUp = "coinup";      // coinup.mp3: coins counted up
inline constexpr const char* kHintUp = "hintup";      // hintup.mp3
inline constexpr const char* kSpent = "spent";        // spent.mp3: the coin icon opens the shop
inline constexpr const char* kWoosh = "woosh";        // whoosh.mp3: a tutorial panel slides in
inline constexpr const char* kApplause = "applause";  // applause.mp3: the game is complete
// Keys "1".."6" (w1..w6.mp3) are the swipe effects, drawn at random.

}  // namespace shell::sound
