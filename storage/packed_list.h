// A box's "data" list held as typed entries, while every entry has exactly the form the
// game itself writes: loading and saving a progress box then needs no JSON value per
// entry. A box turns the list into the JSON value it stands for on the first access that
// is not through the typed records, so every other reader sees the box as it always was.
#pragma once

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/records.h"

namespace storage::detail {

struct PackedList {
    // Level records whose seven fields are all present, whole and in their ranges; or
    // revealed-letter flags, exactly kRevealedFlags of them, each 0 or 1. At least one
    // entry; a list longer than the game's kProgressEntries keeps its tail as it is.
    std::variant<std::vector<LevelProgress>, std::vector<RevealedLetters>> items;
};

// The fields of a LevelProgress with their names in the box file and their ranges, in
// the order the file holds them (by name).
struct ProgressField {
    std::string_view key;
    long long LevelProgress::*member;
    long long min, max;
};
const std::array<ProgressField, 7>& progressFields();

// Whether every field of the record lies in its range, as a packed list requires.
bool packable(const LevelProgress& p);

}  // namespace storage::detail
