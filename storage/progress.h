// The five boxes of the game: the settings keys with their first-run values, the
// per-level progress lists, the level order, the first run, the restart and the
// version migration.
//
// Box "levels":   data[n - 1] is the LevelProgress of level number n.
// Box "answers":  data[i - 1] is the RevealedLetters (40 flags) of level id i.
// Box "order":    data[n - 1] is the level id of level number n.
// Box "download": data[i - 1] is the downloaded LevelRecord of level id i (7 empty
//                 texts until the level update stores one).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/records.h"
#include "storage/settings.h"

namespace storage {

// Every settings key that has a first-run value, in table order.
const std::vector<std::pair<std::string, long long>>& settingsDefaults();

// A LevelOrder of n entries (n a multiple of 50): the identity, or with `shuffled`
// each block of 50 shuffled and ids 1..5 kept first.
std::vector<int> buildLevelOrder(int n, bool shuffled);
// With the build's shuffleLevels setting.
std::vector<int> buildLevelOrder(int n = kProgressEntries);

enum class Regenerate {
    FirstRun,  // all four progress boxes and the settings defaults; saves all five boxes
    Restart,   // "levels", "answers" and "order" again; currentLevel 1, totalScore 0, complete 0
};
// Rebuilds the progress boxes and saves them (and `settings`).
void regenerateProgress(SettingsView settings, Regenerate form = Regenerate::FirstRun);

// For a returning player whose settings.version is not the build's: moves a player who
// had finished the game to the first level after those known before, grants 100
// coins per counted completion, and saves the settings box.
// `playableUpTo(builtIn, upTo)` gives the highest level number from builtIn to upTo up to
// which every downloaded level has a usable record and all its photos on disk; without
// it only the built-in levels stay playable.
void migrateVersion(SettingsView settings,
                    const std::function<int(int builtIn, int upTo)>& playableUpTo = {});

// For a settings box that was damaged and set aside while other boxes of the player's
// remain: gives the settings their first-run values (coins included), the level reached
// from the "levels" box and the downloaded levels still playable (`playableUpTo` as for
// migrateVersion), and saves only `settings`: no box that read fine is written. False,
// changing nothing, when no progress box is on disk (a first run then).
bool rebuildSettings(SettingsView settings, const std::function<int(int builtIn, int upTo)>& playableUpTo);

}  // namespace storage
