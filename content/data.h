// The level definitions: one LevelRecord per level id, the limits every record keeps,
// and the built-in table `levels` that ships as levels.json in the resource directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/records.h"

namespace content {

// Level ids of the built-in table run from 1 to this number without gaps.
constexpr int kBuiltInLevels = 729;
constexpr int kPhotoCount = 4;
// Limits the level scene relies on: one revealed flag per answer position, one board
// tile per letter (the largest board), three answer lines of 15 columns.
constexpr int kMaxAnswerLength = 40;
constexpr int kMaxLetterCount = 28;
constexpr int kAnswerLines = 3;
constexpr int kAnswerColumns = 15;
// The built-in clues are under 50 characters. With these limits every record fits many
// times over in what the download box reads back, whatever characters a list uses.
constexpr int kMaxClueLength = 200;
constexpr int kMaxSpareLength = 200;

// The 29 letters of the Turkish upper-case alphabet.
const std::vector<std::string>& turkishAlphabet();

// One level definition; positions 1 to 8 of the stored list.
using storage::LevelRecord;

// Lines the answer row needs: a space breaks the line when the next word would run past
// column 15. A word longer than 15 letters does not fit at all (returns kAnswerLines + 1).
int answerRowLines(std::string_view answer);

// Every limit a playable record breaks; empty when it is fine. Photo names must be safe
// file names; with strictNames they must also read "<set number>_<k>" for photo k.
std::vector<std::string> recordFaults(const LevelRecord& record, bool strictNames);

// A parsed level table: the records in level-id order (entry i is level id i + 1) and,
// for each, whether it keeps every limit.
struct LevelTable {
    std::vector<LevelRecord> levels;
    std::vector<bool> usable;
    bool loaded = false;  // false: the file was missing or not a JSON list

    // The record of a level id, or nullptr when the id has no usable record.
    const LevelRecord* find(int levelId) const;
};

// Parses and checks the text of a level table. Faults are listed in `faults` (one line
// each, "level N: ...").
LevelTable parseLevelTable(std::string_view text, std::vector<std::string>* faults = nullptr);

// The built-in table, read from the resource directory the first time it is asked for
// and kept for the rest of the run. Faults are logged once, at that load.
const LevelTable& data();

}  // namespace content
