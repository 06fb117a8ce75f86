// The level list a level server publishes ("levels.cfg"): the check of the whole
// document and the storing of the new records that levelListener does with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/data.h"
#include "storage/settings.h"

namespace storage {
class DownloadBox;
class OrderBox;
}  // namespace storage

namespace content {

// The level records hold 1000 entries: no more levels than that, built-in included.
constexpr int kMaxLevels = 1000;
// Faults beyond this many are counted in one line instead of one line each.
constexpr int kLoggedFaults = 5;

struct LevelList {
    bool parsed = false;  // the body is a JSON document
    bool ok = false;      // and it passed every check
    int total = 0;
    // records[i] is the record of level number builtIn + 1 + i, up to total.
    std::vector<LevelRecord> records;
    std::vector<std::string> faults;
};

// Checks the whole document: `total` a whole number with builtIn <= total <= 1000, a
// member of `levels` for every level number from builtIn + 1 to total, each with the
// keys "1" to "8" of the right types, and a record the game can play (the same check
// as the built-in table, photo names "<set>_<k>").
LevelList checkLevelList(std::string_view body, int builtIn);

enum class ListOutcome {
    Rejected,    // not JSON or a fault anywhere: nothing was changed
    NothingNew,  // every announced level is playable already
    Stored,      // records stored and settings.totalLevels raised: offer the download
    NotSaved,    // the download box could not be written: nothing else was changed
};

// Checks the body and stores what is new: the list's level "n" is the record of level id
// n; those above settings.gotLevels go into the download box (a record of a level
// already playable is kept as it is, and logged when the list differs from it); the box
// is saved first, then settings.totalLevels is set to the total and `settings` saved.
// Logs what it rejects.
ListOutcome storeLevelList(std::string_view body, storage::SettingsView settings,
                           storage::DownloadBox& download);

// The highest level number n from builtIn to upTo such that every level number from
// builtIn + 1 to n has, for its id in `order`, a usable record in the download box and
// all its photos in the documents directory (the version migration keeps those levels
// playable).
int playableDownloadedLevels(const storage::DownloadBox& download, const storage::OrderBox& order,
                             int builtIn, int upTo);

}  // namespace content
