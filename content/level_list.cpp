/*
 * Checks a level list from a server, stores its new records and works out how many downloaded
 * levels are playable. storeLevelList passes the body to checkLevelList, which accepts the list as
 * a whole or not at all, and only an accepted list reaches the download box and the settings.
 * playableDownloadedLevels works from the other end: it reads the box again and looks for the
 * photo files. Level numbers run from builtIn + 1, so records[i] belongs to number builtIn + 1 + i
 * throughout.
 */
#include "content/level_list.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/platform.h"
#include "storage/download_box.h"

namespace content {

namespace {

using Json = nlohmann::json;

bool wholeNumber(const Json& v, long long& out) {
    if (v.is_number_integer()) {
        out = v.get<long long>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e9) {
            out = static_cast<long long>(d);
            return true;
        }
    }
    return false;
}

// The member "k" of a level, which must be a text.
bool textAt(const Json& level, const char* key, std::string& out, std::string& fault) {
    auto it = level.find(key);
    if (it == level.end()) {
        fault = std::string("key \"") + key + "\" is missing";
        return false;
    }
    if (!it->is_string()) {
        fault = std::string("key \"") + key + "\" is not a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Reports each missing or mistyped key of the level, not just the first, and appends to the list's
// shared faults. A level with no fault leaves the list untouched.
void readLevel(const Json& level, int n, LevelRecord& record, std::vector<std::string>& faults) {
    const std::string where = "level " + std::to_string(n) + ": ";
    if (!level.is_object()) {
        faults.push_back(where + "not an object with the keys \"1\" to \"8\"");
        return;
    }
    bool complete = true;
    auto count = level.find("1");
    long long photoCount = 0;
    if (count == level.end()) {
        faults.push_back(where + "key \"1\" is missing");
        complete = false;
    } else if (!wholeNumber(*count, photoCount)) {
        faults.push_back(where + "key \"1\" (photo count) is not a whole number");
        complete = false;
    }
    std::string fault;
    // Runs in step with `keys` below: entry i is filled from keys[i]. The clue is last, under "8",
    // while the spare text sits under "3", so an entry moved in one array must move in the other.
    std::string* texts[] = {&record.answer,        &record.spare,         &record.photoNames[0],
                            &record.photoNames[1], &record.photoNames[2], &record.photoNames[3],
                            &record.clue};
    const char* keys[] = {"2", "3", "4", "5", "6", "7", "8"};
    for (size_t i = 0; i < 7; ++i) {
        if (!textAt(level, keys[i], *texts[i], fault)) {
            faults.push_back(where + fault);
            complete = false;
        }
    }
    // The limits are checked only on a complete record. A half-filled one would add faults such as
    // an empty answer that merely follow from the missing key.
    if (!complete) return;
    record.photoCount = static_cast<int>(photoCount);
    for (const std::string& f : recordFaults(record, true)) faults.push_back(where + f);
}

}  // namespace

// Problems with the document's frame return at once, because the loop over levels needs a sound
// `total` and `levels`. Faults within levels are gathered until the end.
LevelList checkLevelList(std::string_view body, int builtIn) {
    LevelList list;
    const Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    // `parsed` stays false only here, which is how the caller tells a body that is not JSON from a
    // list with faults.
    if (doc.is_discarded()) return list;
    list.parsed = true;
    if (!doc.is_object()) {
        list.faults.push_back("the document is not a JSON object");
        return list;
    }
    auto total = doc.find("total");
    long long t = 0;
    if (total == doc.end()) {
        list.faults.push_back("\"total\" is missing");
        return list;
    }
    if (!wholeNumber(*total, t)) {
        list.faults.push_back("\"total\" is not a whole number: " + total->dump());
        return list;
    }
    // A total of just the built-in levels is a list with nothing new, not a fault.
    if (t < builtIn) {
        list.faults.push_back("\"total\" " + std::to_string(t) + " is below the " + std::to_string(builtIn) +
                              " built-in levels");
        return list;
    }
    if (t > kMaxLevels) {
        list.faults.push_back("\"total\" " + std::to_string(t) + " is above " + std::to_string(kMaxLevels) +
                              " levels");
        return list;
    }
    list.total = static_cast<int>(t);
    auto levels = doc.find("levels");
    if (levels == doc.end() || !levels->is_object()) {
        list.faults.push_back("\"levels\" is missing or not an object");
        return list;
    }
    // The range checks on `total` above keep this size between 0 and kMaxLevels - builtIn. With
    // 729 built in and a total of 731 there are two records, and level 731 goes to index 731 - 729
    // - 1 = 1.
    list.records.resize(static_cast<size_t>(list.total - builtIn));
    for (int n = builtIn + 1; n <= list.total; ++n) {
        auto level = levels->find(std::to_string(n));
        if (level == levels->end()) {
            list.faults.push_back("level " + std::to_string(n) + " is missing");
            continue;
        }
        readLevel(*level, n, list.records[static_cast<size_t>(n - builtIn - 1)], list.faults);
    }
    list.ok = list.faults.empty();
    // One bad level empties the whole list, so a caller cannot pick up the good records of a
    // rejected document by mistake. `total` keeps its value.
    if (!list.ok) list.records.clear();
    return list;
}

ListOutcome storeLevelList(std::string_view body, storage::SettingsView settings,
                           storage::DownloadBox& download) {
    const int builtIn = settings.builtIn();
    const long long gotLevels = settings.gotLevels();
    LevelList list = checkLevelList(body, builtIn);
    if (!list.parsed) {
        eng::log("nil response");
        return ListOutcome::Rejected;
    }
    if (!list.ok) {
        // With 8 faults, five are logged one by one and a last line says "3 more faults".
        const size_t shown = std::min(list.faults.size(), static_cast<size_t>(kLoggedFaults));
        for (size_t i = 0; i < shown; ++i) eng::log("Level list rejected: " + list.faults[i]);
        if (list.faults.size() > shown)
            eng::log("Level list rejected: " + std::to_string(list.faults.size() - shown) + " more faults");
        return ListOutcome::Rejected;
    }
    // Also covers a list shorter than what the player already has: the playable levels are not cut
    // back.
    if (gotLevels >= list.total) {
        eng::log("Level list: nothing new, " + std::to_string(list.total) + " levels announced and " +
                 std::to_string(gotLevels) + " playable");
        return ListOutcome::NothingNew;
    }

    // With 729 built in, 735 playable and a total of 740, levels 730 to 735 are only compared and
    // 736 to 740 are stored.
    for (int n = builtIn + 1; n <= list.total; ++n) {
        const LevelRecord& record = list.records[static_cast<size_t>(n - builtIn - 1)];
        if (n <= gotLevels) {
            // Its photos were fetched for the record the player has; a changed record
            // would point at photos that are never fetched.
            LevelRecord stored;
            std::string fault;
            if (!download.at(n, stored, fault) || storage::toValue(stored) != storage::toValue(record))
                eng::log("Level " + std::to_string(n) +
                         ": the list's record differs from the playable one, kept");
            continue;
        }
        download.put(n, record);
    }
    // The total must not be raised before the records are on disk. Otherwise a failed write would
    // leave the settings announcing levels that have no record.
    if (!download.save()) return ListOutcome::NotSaved;
    settings.setTotalLevels(list.total);
    settings.save();
    return ListOutcome::Stored;
}

// Counts up from `builtIn` and stops at the first level that fails, since the result promises a
// run without gaps. If 730 and 731 are complete and 732 lacks one photo, the answer is 731 even
// when 733 is complete. An `upTo` below `builtIn` gives `builtIn`.
int playableDownloadedLevels(const storage::DownloadBox& download, const storage::OrderBox& order,
                             int builtIn, int upTo) {
    int n = builtIn;
    const int last = std::min(upTo, kMaxLevels);
    while (n < last) {
        LevelRecord record;
        std::string fault;
        // The level number goes through `order` to get the id that the box is keyed by.
        // recordFaults must come before the photo loop: it holds photoCount to 4, which keeps the
        // index into photoNames in range.
        if (!download.at(order.levelIdAt(n + 1), record, fault) || !recordFaults(record, true).empty()) break;
        bool photos = true;
        for (int k = 0; k < record.photoCount && photos; ++k)
            photos = eng::fileExists(
                eng::pathFor(record.photoNames[static_cast<size_t>(k)] + ".jpg", eng::BaseDir::Documents));
        if (!photos) break;
        ++n;
    }
    return n;
}

}  // namespace content
