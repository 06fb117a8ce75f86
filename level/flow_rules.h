// The rules of the level clock, the hint menu and the completion as plain functions,
// so that they can be checked without a scene.
#pragma once

#include <string>
#include <vector>

#include "shell/scene_names.h"

namespace level {

// ---- Clock and score ----
// A score never goes below 0.
long long clampScore(long long score);
// Seconds as h:mm:ss; hours without a leading zero ("0:01:15", "10:00:00").
std::string formatLevelTime(long long seconds);

// ---- Hint menu ----
inline constexpr int kHintCosts[5] = {40, 30, 20, 90, 0};  // rows 1..4 and the cancel row
inline constexpr int kHintScoreLoss[3] = {30, 75, 50};     // rows 1..3; row 4 sets 0
int hintCost(int rowId);
// A hint is affordable with at least the coins it costs; the purse may end at 0.
bool canAfford(long long coins, int cost);
// Filler tiles the remove-letters hint takes now: 2, 1 when one is left, 0 when none.
int fillersToRemove(int fillerCount, long long removed);
// The reveal-a-letter hint needs two empty letter slots: it never fills the last one.
bool canRevealLetter(int letterCount, int filledLetters);
// The alpha rules of the rows; "dimmed" is alpha 0.3.
bool clueRowDimmed(long long category);
bool bombRowDimmed(int letterCount, long long removed, int boardSize);
bool revealRowDimmed(int letterCount, int filledLetters);

// ---- Completion ----
// Where one character of the solved answer goes on the completion panel.
struct SolvedPlace {
    bool drawn = true;  // false for the break space
    int line = 1;       // 1 or 2
    float x = 0;        // centre, relative to the panel's centre line
    int wave = 1;       // p of the letter hop: its step in the wave
};
inline constexpr float kSolvedPitch = 19;
inline constexpr float kSolvedLineGap = 28;
// chars: the answer by position; firstBreak: the position of the space at which the
// answer row first broke, 0 when it did not.
std::vector<SolvedPlace> solvedLayout(const std::vector<std::string>& chars, int firstBreak);
// The scene that follows a solved level: the other level scene while a playable level
// is left, otherwise the game-complete scene.
shell::SceneName sceneAfter(long long currentLevel, long long gotLevels, shell::SceneName currentScene);

}  // namespace level
