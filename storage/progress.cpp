#include "storage/progress.h"

#include <algorithm>
#include <limits>

#include "engine/platform.h"
#include "storage/boxes.h"
#include "storage/packed_list.h"
#include "storage/progress_json.h"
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

std::optional<long long> storedWhole(const Value* v) {
    if (!v) return std::nullopt;
    // Unsigned first: the JSON reader counts those among the integers too.
    if (v->is_number_unsigned()) {
        const unsigned long long u = v->get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::numeric_limits<long long>::max();
        return static_cast<long long>(u);
    }
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) return wholeNumber(v->get<double>());
    return std::nullopt;
}

namespace detail {

const std::array<ProgressField, 7>& progressFields() {
    static const std::array<ProgressField, 7> fields = [] {
        std::array<ProgressField, 7> f = {{
            {"category", &LevelProgress::category, 0, 0},
            {"flipped", &LevelProgress::flipped, 0, 0},
            {"removed", &LevelProgress::removed, 0, 0},
            {"revealed", &LevelProgress::revealed, 0, 0},
            {"score", &LevelProgress::score, 0, 0},
            {"time", &LevelProgress::time, 0, 0},
            {"wrong", &LevelProgress::wrong, 0, 0},
        }};
        for (ProgressField& field : f) {
            const FieldRange* r = fieldRange("levels", field.key);
            field.min = r->min;
            field.max = r->max;
        }
        return f;
    }();
    return fields;
}

bool packable(const LevelProgress& p) {
    for (const ProgressField& f : progressFields())
        if (p.*f.member < f.min || p.*f.member > f.max) return false;
    return true;
}

}  // namespace detail

namespace {

long long inRange(std::string_view box, std::string_view key, long long value) {
    const FieldRange* r = fieldRange(box, key);
    return r ? clampTo(value, r->min, r->max) : value;
}

}  // namespace

Value toValue(const LevelProgress& p) {
    Value v = Value::object();
    for (const detail::ProgressField& f : detail::progressFields()) v[f.key] = p.*f.member;
    return v;
}

LevelProgress levelProgressFrom(const Value& v) {
    LevelProgress p;
    if (!v.is_object()) return p;
    for (const detail::ProgressField& f : detail::progressFields()) {
        auto it = v.find(f.key);
        if (it == v.end()) continue;
        if (const auto n = storedWhole(&*it)) p.*f.member = inRange("levels", f.key, *n);
    }
    return p;
}

Value toValue(const RevealedLetters& flags) {
    Value v = Value::array();
    for (bool flag : flags) v.push_back(flag ? 1 : 0);
    return v;
}

RevealedLetters revealedLettersFrom(const Value& v) {
    RevealedLetters flags{};
    if (!v.is_array()) return flags;
    const size_t n = std::min(v.size(), flags.size());
    for (size_t k = 0; k < n; ++k) flags[k] = clampTo(storedWhole(&v[k]).value_or(0), 0, 1) == 1;
    return flags;
}

Value firstRunLevelProgress() {
    return toValue(LevelProgress{});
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

void regenerateProgress(SettingsView settings, Regenerate form) {
    const int n = kProgressEntries;
    if (form == Regenerate::FirstRun) {
        eng::log("REGENERATING...");
        Coffer levels = rebuiltBox("levels", buildLevelsList(n));
        Coffer download = rebuiltBox("download", buildDownloadList(n));
        Coffer answers = rebuiltBox("answers", buildAnswersList(n));
        Coffer order = rebuiltBox("order", Value(buildLevelOrder(n)));
        // A box file that exists but cannot be read is kept whole, and so is everything else.
        if (!unreadableBoxFault().empty()) return;
        for (const auto& [key, value] : settingsDefaults()) settings.setNumber(key, value);
        settings.save();
        answers.save();
        levels.save();
        order.save();
        download.save();
        return;
    }
    settings.setCurrentLevel(1);
    settings.setTotalScore(0);
    eng::log("REGENERATING AGAIN...");
    Coffer levels = rebuiltBox("levels", buildLevelsList(n));
    Coffer answers = rebuiltBox("answers", buildAnswersList(n));
    Coffer order = rebuiltBox("order", Value(buildLevelOrder(n)));
    settings.setComplete(false);
    settings.save();
    answers.save();
    levels.save();
    order.save();
}

void migrateVersion(SettingsView settings, const std::function<int(int builtIn, int upTo)>& playableUpTo) {
    eng::log("This is NEW VERSION");
    // A box from an older build may lack keys that this one reads as numbers. Coins are
    // not granted that way: a box without a balance holds none.
    for (const auto& [key, value] : settingsDefaults())
        if (!settings.has(key)) settings.setNumber(key, key == "coins" ? 0 : value);

    // What the earlier build stored: its level counts may differ from this build's. The
    // player's reach is what was playable (gotLevels); announced levels whose photos never
    // arrived were not played.
    // A box that never had gotLevels knew no downloads: its total is its reach.
    const long long totalLevels = settings.has("gotLevels") ? std::min(settings.storedNumber("gotLevels"),
                                                                       settings.storedNumber("totalLevels"))
                                                            : settings.storedNumber("totalLevels");
    const long long announced = std::max(totalLevels, settings.storedNumber("totalLevels"));
    const long long completes = settings.storedNumber("numberofcompletes");
    const long long current = settings.storedNumber("currentLevel");
    settings.setPreviousmaxlevel(totalLevels);
    settings.setInterstitialCnt(2);
    if (completes > 0 || current > totalLevels) {
        const long long granted = saturatingMul(completes, 100);
        settings.setCurrentLevel(totalLevels + 1);
        settings.addCoins(granted);
        settings.setGavemoneytouser(granted);
        settings.setNumberofcompletes(0);
    } else {
        settings.setGavemoneytouser(0);
    }
    // Downloaded levels that are whole on disk stay playable, so an update does not leave a
    // player inside a range that the level scene would no longer open.
    const int builtIn = util::TOTALNUMLEVELSINDATAFILE;
    int playable = builtIn;
    if (playableUpTo && announced > builtIn)
        playable = std::clamp(
            playableUpTo(builtIn, static_cast<int>(std::min<long long>(announced, kProgressEntries))),
            builtIn, kProgressEntries);
    settings.setBuiltIn(builtIn);
    settings.setGotLevels(playable);
    settings.setTotalLevels(playable);
    // A player moved onto levels this build adds starts a new completion: the latch of
    // the old one would keep the next from being counted.
    if ((completes > 0 || current > totalLevels) && settings.currentLevel() <= settings.gotLevels())
        settings.setComplete(false);
    settings.setVersion(util::APPVERSION);
    settings.clampToRanges();
    settings.save();
}

bool rebuildSettings(SettingsView settings, const std::function<int(int builtIn, int upTo)>& playableUpTo) {
    bool any = false;
    for (const char* id : {"levels", "answers", "order", "download"})
        any = any || eng::fileExists(eng::pathFor(std::string("gzaboxes/") + id + ".box", eng::BaseDir::Documents));
    if (!any) return false;
    for (const auto& [key, value] : settingsDefaults()) settings.setNumber(key, value);
    const int builtIn = util::TOTALNUMLEVELSINDATAFILE;
    const int playable =
        playableUpTo ? std::clamp(playableUpTo(builtIn, kProgressEntries), builtIn, kProgressEntries) : builtIn;
    settings.setGotLevels(playable);
    settings.setTotalLevels(playable);
    // The highest level with a stored record is the one the player stood at (or had just
    // solved, whose successor the game may not have written yet): never one skipped.
    const LevelsBox levels;
    const LevelProgress fresh;
    int reached = 1;
    for (int n = playable; n > 1 && reached == 1; --n)
        if (!(levels.at(n) == fresh)) reached = n;
    settings.setCurrentLevel(reached);
    settings.clampToRanges();
    eng::log("Box settings rebuilt from the other boxes: level " + std::to_string(reached) + ", " +
             std::to_string(playable) + " levels playable");
    settings.save();
    return true;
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
    // Fields that an entry lacks, holds as something other than a number, or holds out
    // of range: every field reads back as a whole number in its range.
    for (const detail::ProgressField& f : detail::progressFields()) {
        auto stored = entry.find(f.key);
        const FieldRange* r = fieldRange("levels", f.key);
        if (stored != entry.end() && stored->is_number_integer() && !stored->is_number_unsigned()) {
            const long long n = stored->get<long long>();
            if (n >= r->min && n <= r->max) continue;
        }
        const std::optional<long long> n = stored == entry.end() ? std::nullopt : storedWhole(&*stored);
        entry[f.key] = n ? clampTo(*n, r->min, r->max) : LevelProgress{}.*f.member;
    }
    return entry;
}

Value& revealedLettersAt(Coffer& answers, int levelId) {
    static const Value fresh(std::vector<int>(kRevealedFlags, 0));
    Value& entry = entryAt(answers, levelId, fresh, [](const Value& v) { return v.is_array(); });
    while (entry.size() < static_cast<size_t>(kRevealedFlags)) entry.push_back(0);
    for (auto& flag : entry) {
        const long long n = clampTo(storedWhole(&flag).value_or(0), 0, 1);
        if (!(flag.is_number_integer() || flag.is_number_unsigned()) || flag != n) flag = n;
    }
    return entry;
}

int levelIdAt(const Coffer& order, int levelNumber) {
    const Value* data = order.get("data");
    if (!data || !data->is_array() || levelNumber < 1 || static_cast<size_t>(levelNumber) > data->size())
        return levelNumber;
    const Value& entry = (*data)[static_cast<size_t>(levelNumber - 1)];
    // Only a whole number: 2.5 is no level id.
    if (!entry.is_number_integer() && !entry.is_number_unsigned() &&
        !(entry.is_number_float() && storedWhole(&entry) &&
          static_cast<double>(*storedWhole(&entry)) == entry.get<double>()))
        return levelNumber;
    const long long id = *storedWhole(&entry);
    const FieldRange* r = fieldRange("order", "");
    if (id < r->min || id > r->max) return levelNumber;
    return static_cast<int>(id);
}

}  // namespace storage
