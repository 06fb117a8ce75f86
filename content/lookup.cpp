/*
 * Finds a playable record for a level number and says where its photos lie. resolveLevel tries the
 * download box for numbers above the built-in count, then the built-in record of the same id, then
 * the nearest usable built-in record after it. The record, photoBase and photoDir are set together
 * on each of these paths, because photoFile joins the last two parts of a path without checking
 * them.
 */
#include "content/lookup.h"

#include "engine/platform.h"
#include "storage/download_box.h"

namespace content {

namespace {

// The downloaded record of a level id, or a reason why there is none to play.
bool downloadedRecord(const storage::DownloadBox& download, int levelId, LevelRecord& out,
                      std::string& fault) {
    if (!download.at(levelId, out, fault)) return false;
    // Names are checked without the "<set>_<k>" rule here, so a stored record needs only safe
    // photo names to be played.
    const std::vector<std::string> faults = recordFaults(out, false);
    if (!faults.empty()) {
        fault = faults.front();
        return false;
    }
    return true;
}

void useBuiltIn(ResolvedLevel& r, const LevelRecord& record) {
    r.record = record;
    r.downloaded = false;
    r.photoBase = eng::BaseDir::Resource;
    r.photoDir = "photos/";
}

}  // namespace

// `k` counts from 1, the array from 0. For a built-in record with the name "12_3", photo 3 gives
// "photos/12_3.jpg"; a number outside 1 to 4 gives an empty text.
std::string ResolvedLevel::photoFile(int k) const {
    if (k < 1 || k > 4) return "";
    return photoDir + record.photoNames[static_cast<size_t>(k - 1)] + ".jpg";
}

ResolvedLevel resolveLevel(int levelNumber, bool firstRun, const storage::SettingsView& settings,
                           const storage::OrderBox& order, const storage::DownloadBox& download,
                           const LevelTable& builtIn) {
    ResolvedLevel r;
    r.levelNumber = levelNumber;
    r.levelId = firstRun ? 1 : order.levelIdAt(levelNumber);
    const long long builtInCount = settings.builtIn();

    if (!firstRun && levelNumber > builtInCount) {
        LevelRecord record;
        std::string fault;
        if (downloadedRecord(download, r.levelId, record, fault)) {
            r.record = std::move(record);
            r.downloaded = true;
            r.photoBase = eng::BaseDir::Documents;
            r.photoDir = "";
            return r;
        }
        eng::log("Level " + std::to_string(levelNumber) + " (id " + std::to_string(r.levelId) +
                 "): " + fault + ", a built-in level stands in");
        // Set before a replacement is found. It sends the code past the direct lookup and keeps
        // the search below from logging a second reason.
        r.substituted = true;
    }

    if (const LevelRecord* record = builtIn.find(r.levelId); record && !r.substituted) {
        useBuiltIn(r, *record);
        return r;
    }
    // A level id the built-in table cannot serve (missing, broken, or a downloaded level
    // that could not be used): the built-in level at the same place of a repeated table.
    const int size = static_cast<int>(builtIn.levels.size());
    if (size > 0) {
        // The second "+ size" keeps the result from going negative for ids below 1. With 729
        // levels, id 730 starts at index 0, and id 0 gives -1, then 728, which is the last level.
        const int start = ((r.levelId - 1) % size + size) % size;
        for (int step = 0; step < size; step++) {
            // Unusable entries are stepped over and the search wraps round at the end, so it fails
            // only when the table has no usable record at all.
            const LevelRecord* record = builtIn.find((start + step) % size + 1);
            if (!record) continue;
            if (!r.substituted) {
                eng::log("Level " + std::to_string(levelNumber) + " (id " + std::to_string(r.levelId) +
                         "): no usable built-in record, a built-in level stands in");
            }
            useBuiltIn(r, *record);
            r.substituted = true;
            return r;
        }
    }
    eng::log("Level " + std::to_string(levelNumber) + ": no usable level record");
    r.record = LevelRecord{};
    r.ok = false;
    return r;
}

}  // namespace content
