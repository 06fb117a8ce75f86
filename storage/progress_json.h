// The progress records as the JSON values the box files hold. Only storage/ and
// content/ implementation files (and the tests of the file format) include this.
#pragma once

#include "storage/coffer.h"
#include "storage/progress.h"
#include "storage/records.h"

namespace storage {

// A stored value as a whole number (see wholeNumber); nothing for a missing value or one
// that is not a finite number.
std::optional<long long> storedWhole(const Value* v);

Value toValue(const LevelProgress& p);
// Reads an entry of the "levels" list: a field that is missing or not a number takes its
// first-run value, every number is brought into its range.
LevelProgress levelProgressFrom(const Value& v);
Value toValue(const RevealedLetters& flags);
// Reads an entry of the "answers" list: a missing or non-numeric flag is 0, every other
// number is brought into 0..1.
RevealedLetters revealedLettersFrom(const Value& v);

// One LevelProgress with its first-run values: score 1000, flipped 1, the rest 0.
Value firstRunLevelProgress();
// The lists of the progress boxes with their first-run content.
Value buildLevelsList(int n = kProgressEntries);
Value buildAnswersList(int n = kProgressEntries);
Value buildDownloadList(int n = kProgressEntries);

// Safe accessors on the JSON entries: an entry that is missing or of the wrong kind (a
// box reset after an unreadable file, a list shorter than the level number) is
// filled with its first-run value first. Numbers out of 1..1000 give a scratch
// value that is never saved.
Value& levelProgressAt(Coffer& levels, int levelNumber);
Value& revealedLettersAt(Coffer& answers, int levelId);
// The level id of a level number; the identity when the order lacks it.
int levelIdAt(const Coffer& order, int levelNumber);

}  // namespace storage
