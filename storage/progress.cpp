#include "storage/progress.h"

#include <algorithm>

#include "engine/platform.h"
#include "util/constants.h"
#include "util/shuffle.h"

namespace storage {

const std::vector<std::pair<std::string, long long>>& settingsDefaults() {
    static const std::vector<std::pair<std::string, long long>> defaults = {
        {"first", 1},
        {"version", util::APPVERSION},
        {"currentLevel", 1},
        {"coins", 150},
        {"totalScore", 0},
        {"sound", 1},
        {"builtIn", util::TOTALNUMLEVELSINDATAFILE},
        {"totalLevels", util::TOTALNUMLEVELSINDATAFILE},
        {"gotLevels", util::TOTALNUMLEVELSINDATAFILE},
        {"interstitialCnt", 0},
        {"mode", 1},
        {"photo", 0},
        {"liked", 0},
        {"rated", 0},
        {"clicked", 0},
        {"complete", 0},
        {"numberofcompletes", 0},
        {"gavemoneytouser", 0},
    };
    return defaults;
}

Value firstRunLevelProgress() {
    return Value{{"score", 1000}, {"time", 0},     {"removed", 0}, {"revealed", 0},
                 {"wrong", 0},    {"category", 0}, {"flipped", 1}};
}

Value buildLevelsList(int n) {
    Value list = Value::array();
    const Value entry = firstRunLevelProgress();
    for (int i = 0; i < n; ++i) list.push_back(entry);
    return list;
}

Value buildAnswersList(int n) {
    Value list = Value::array();
    const Value flags(std::vector<int>(kRevealedFlags, 0));
    for (int i = 0; i < n; ++i) list.push_back(flags);
    return list;
}

Value buildDownloadList(int n) {
    Value list = Value::array();
    const Value empty(std::vector<std::string>(kDownloadFields, ""));
    for (int i = 0; i < n; ++i) list.push_back(empty);
    return list;
}

std::vector<int> buildLevelOrder(int n, bool shuffled) {
    std::vector<int> order;
    order.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int b = 1; b <= n / 50; ++b) {
        std::vector<int> block;
        for (int id = 50 * (b - 1) + 1; id <= 50 * b; ++id) block.push_back(id);
        if (shuffled) util::shuffle(block);
        order.insert(order.end(), block.begin(), block.end());
    }
    // Level ids 1 to 5 (the tutorial and the first easy levels) always come first.
    if (order.size() >= 50) {
        for (int k = 1; k <= 5; ++k) {
            auto p = std::find(order.begin(), order.begin() + 50, k);
            std::iter_swap(order.begin() + (k - 1), p);
        }
    }
    return order;
}

std::vector<int> buildLevelOrder(int n) {
    return buildLevelOrder(n, util::shuffleLevels);
}

namespace {

// Opens a progress box and gives it a fresh `data` list; nothing else it held survives.
Coffer rebuiltBox(const std::string& id, Value data) {
    Coffer box(id);
    box.clear();
    box["data"] = std::move(data);
    return box;
}

}  // namespace

void regenerateProgress(Coffer& settings, Regenerate form) {
    const int n = kProgressEntries;
    if (form == Regenerate::FirstRun) {
        eng::log("REGENERATING...");
        Coffer levels = rebuiltBox("levels", buildLevelsList(n));
        Coffer download = rebuiltBox("download", buildDownloadList(n));
        Coffer answers = rebuiltBox("answers", buildAnswersList(n));
        Coffer order = rebuiltBox("order", Value(buildLevelOrder(n)));
        // A box file that exists but cannot be read is kept whole, and so is everything else.
        if (!unreadableBoxFault().empty()) return;
        for (const auto& [key, value] : settingsDefaults()) settings[key] = value;
        settings.save();
        answers.save();
        levels.save();
        order.save();
        download.save();
        return;
    }
    settings["currentLevel"] = 1;
    settings["totalScore"] = 0;
    eng::log("REGENERATING AGAIN...");
    Coffer levels = rebuiltBox("levels", buildLevelsList(n));
    Coffer answers = rebuiltBox("answers", buildAnswersList(n));
    Coffer order = rebuiltBox("order", Value(buildLevelOrder(n)));
    settings["complete"] = 0;
    settings.save();
    answers.save();
    levels.save();
    order.save();
}

void migrateVersion(Coffer& settings) {
    eng::log("This is NEW VERSION");
    // A box from an older build may lack keys that this one reads as numbers. Coins are
    // not granted that way: a box without a balance holds none.
    for (const auto& [key, value] : settingsDefaults()) settings.setIfNew(key, key == "coins" ? 0 : value);

    const long long totalLevels = settings.num("totalLevels", util::TOTALNUMLEVELSINDATAFILE);
    const long long completes = settings.num("numberofcompletes", 0);
    const long long current = settings.num("currentLevel", 1);
    settings["previousmaxlevel"] = totalLevels;
    settings["interstitialCnt"] = 2;
    if (completes > 0 || current > totalLevels) {
        settings["currentLevel"] = totalLevels + 1;
        settings["coins"] = settings.num("coins", 0) + completes * 100;
        settings["gavemoneytouser"] = completes * 100;
        settings["numberofcompletes"] = 0;
    } else {
        settings["gavemoneytouser"] = 0;
    }
    settings["builtIn"] = util::TOTALNUMLEVELSINDATAFILE;
    settings["totalLevels"] = util::TOTALNUMLEVELSINDATAFILE;
    settings["gotLevels"] = util::TOTALNUMLEVELSINDATAFILE;
    // A player moved onto levels this build adds starts a new completion: the latch of
    // the old one would keep the next from being counted.
    if ((completes > 0 || current > totalLevels) && settings.num("currentLevel") <= settings.num("gotLevels"))
        settings["complete"] = 0;
    settings["version"] = util::APPVERSION;
    settings.save();
}

namespace {

// Makes box["data"] a list of at least `index` entries and entry `index` (1-based) one
// of the right kind.
template <typename Valid>
Value& entryAt(Coffer& box, int index, const Value& fresh, Valid valid) {
    if (index < 1 || index > kProgressEntries) {
        static Value scratch;
        scratch = fresh;
        return scratch;
    }
    Value& data = box["data"];
    if (!data.is_array()) data = Value::array();
    while (data.size() < static_cast<size_t>(index)) data.push_back(fresh);
    Value& entry = data[static_cast<size_t>(index - 1)];
    if (!valid(entry)) entry = fresh;
    return entry;
}

}  // namespace

Value& levelProgressAt(Coffer& levels, int levelNumber) {
    static const Value fresh = firstRunLevelProgress();
    Value& entry = entryAt(levels, levelNumber, fresh, [](const Value& v) { return v.is_object(); });
    // Fields that an entry lacks or holds as something other than a number.
    for (const auto& [field, value] : fresh.items())
        if (!entry.contains(field) || !entry[field].is_number()) entry[field] = value;
    return entry;
}

Value& revealedLettersAt(Coffer& answers, int levelId) {
    static const Value fresh(std::vector<int>(kRevealedFlags, 0));
    Value& entry = entryAt(answers, levelId, fresh, [](const Value& v) { return v.is_array(); });
    while (entry.size() < static_cast<size_t>(kRevealedFlags)) entry.push_back(0);
    for (auto& flag : entry)
        if (!flag.is_number()) flag = 0;
    return entry;
}

int levelIdAt(const Coffer& order, int levelNumber) {
    const Value* data = order.get("data");
    if (data && data->is_array() && levelNumber >= 1 && static_cast<size_t>(levelNumber) <= data->size()) {
        const Value& id = (*data)[static_cast<size_t>(levelNumber - 1)];
        if (id.is_number_integer() && id.get<long long>() >= 1) return static_cast<int>(id.get<long long>());
    }
    return levelNumber;
}

}  // namespace storage
