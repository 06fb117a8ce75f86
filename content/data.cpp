/*
 * Turns the text of a level table into records and decides which of them can be played. data()
 * reads levels.json once and passes its text to parseLevelTable, which converts each entry and
 * runs recordFaults on it. A record with a fault keeps its slot but is marked unusable, so the ids
 * of later levels do not shift, and LevelTable::find hands out usable records only. recordFaults
 * also judges records from a level server and from the download box, so a change to a limit here
 * reaches those as well.
 */
#include "content/data.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/platform.h"
#include "storage/download_box.h"
#include "util/utf8.h"

namespace content {

namespace {

// Letters are whole UTF-8 strings, not chars, because Ç, Ğ, İ, Ö, Ş and Ü take more than one byte.
// Built once from turkishAlphabet, so the two cannot disagree.
const std::unordered_set<std::string>& alphabetSet() {
    static const std::unordered_set<std::string> set(turkishAlphabet().begin(), turkishAlphabet().end());
    return set;
}

// False for an empty text: without that test all_of would accept it, and a photo named just "_1"
// would pass as having a set number.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A photo name becomes a file name in the resource or documents directory: it must stay
// a plain name there.
bool safeFileName(std::string_view name) {
    // A leading dot is refused, which also rules out "." and hidden names.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (unsigned char c : name) {
        // No slash or backslash is in this set, so a name cannot reach into another directory.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return name.find("..") == std::string_view::npos;
}

std::string levelText(size_t index) {
    return "level " + std::to_string(index + 1) + ": ";
}

}  // namespace

const std::vector<std::string>& turkishAlphabet() {
    static const std::vector<std::string> letters = util::utf8::chars("ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ");
    return letters;
}

// Works in two passes: the first measures the words, the second places them. An empty answer takes
// one line.
int answerRowLines(std::string_view answer) {
    const std::vector<std::string> chars = util::utf8::chars(answer);
    // Length of each word, in characters.
    std::vector<int> words{0};
    for (const std::string& c : chars) {
        if (c == " ") {
            words.push_back(0);
        } else {
            words.back()++;
        }
    }
    // Such a word would overrun a line wherever it starts, so the placing below may assume that
    // each word fits on a line of its own.
    if (std::any_of(words.begin(), words.end(), [](int w) { return w > kAnswerColumns; })) {
        return kAnswerLines + 1;
    }
    // `column` is where the next character goes, counted from 1. `words` has one entry more than
    // there are spaces, so `words[word]` stays in range even with doubled or trailing spaces.
    int line = 1, column = 1;
    size_t word = 0;
    for (const std::string& c : chars) {
        if (c == " ") {
            word++;
            // After a word of 7 letters `column` is 8. A next word of 7 gives 15 and stays,
            // filling 7 + 1 + 7 = 15 columns; a next word of 8 gives 16 and breaks the line.
            if (column + words[word] > kAnswerColumns) {
                line++;
                column = 1;  // the break space sits, unseen, at column 1 with the next letter
                continue;
            }
        }
        column++;
    }
    return line;
}

// Collects faults instead of stopping at the first, so one run over a table shows all that is
// wrong with a record. The order matters a little: downloadedRecord in content/lookup.cpp reports
// only the first entry.
std::vector<std::string> recordFaults(const LevelRecord& r, bool strictNames) {
    std::vector<std::string> faults;
    if (r.photoCount != kPhotoCount) faults.push_back("photo count is not 4");

    const std::vector<std::string> chars = util::utf8::chars(r.answer);
    int letters = 0;
    std::unordered_set<std::string> used;
    bool foreign = false;
    for (const std::string& c : chars) {
        if (c == " ") continue;
        letters++;
        if (alphabetSet().count(c)) {
            used.insert(c);
        } else {
            foreign = true;
        }
    }
    if (letters == 0) faults.push_back("answer has no letter");
    if (foreign) faults.push_back("answer has a character outside the Turkish upper-case alphabet");
    if (!r.answer.empty() &&
        (r.answer.front() == ' ' || r.answer.back() == ' ' || r.answer.find("  ") != std::string::npos)) {
        faults.push_back("answer words are not separated by single spaces");
    }
    // This limit counts spaces too, while the one on `letters` below leaves them out.
    if (static_cast<int>(chars.size()) > kMaxAnswerLength)
        faults.push_back("answer longer than 40 characters");
    if (letters > kMaxLetterCount) faults.push_back("answer has more than 28 letters");
    if (used.size() >= turkishAlphabet().size())
        faults.push_back("answer uses every letter: no filler possible");
    if (answerRowLines(r.answer) > kAnswerLines) faults.push_back("answer does not fit the answer row");

    if (util::utf8::len(r.clue) > kMaxClueLength) faults.push_back("clue longer than 200 characters");
    if (util::utf8::len(r.spare) > kMaxSpareLength) faults.push_back("spare text longer than 200 characters");

    for (size_t k = 0; k < 4; k++) {
        const std::string& name = r.photoNames[k];
        if (!safeFileName(name)) {
            faults.push_back("photo " + std::to_string(k + 1) + " has an unsafe name");
            continue;
        }
        if (strictNames) {
            // Built by appending: GCC 12 at -O3 takes "_" + to_string(...) for an overlapping copy.
            std::string suffix(1, '_');
            suffix += std::to_string(k + 1);
            // For photo 3 the suffix is "_3", so "12_3" passes and "12_4" or "a_3" does not. The
            // size test comes first because the subtractions after it would wrap around on a
            // shorter name.
            const bool shaped = name.size() > suffix.size() &&
                                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                                allDigits(std::string_view(name).substr(0, name.size() - suffix.size()));
            if (!shaped) faults.push_back("photo " + std::to_string(k + 1) + " is not named <set>" + suffix);
        }
    }
    if (strictNames) {
        // Sets are compared as text, so "007_1" and "7_2" count as different sets although both
        // names have the right shape.
        const auto setOf = [](const std::string& n) { return n.substr(0, n.find('_')); };
        for (size_t k = 1; k < 4; k++) {
            if (setOf(r.photoNames[k]) != setOf(r.photoNames[0])) {
                faults.push_back("photos belong to different sets");
                break;
            }
        }
    }
    return faults;
}

// The pointer leads into `levels`, so it lasts only as long as the table lives and its list is not
// resized.
const LevelRecord* LevelTable::find(int levelId) const {
    if (levelId < 1 || levelId > static_cast<int>(levels.size())) return nullptr;
    const size_t i = static_cast<size_t>(levelId - 1);
    return usable[i] ? &levels[i] : nullptr;
}

LevelTable parseLevelTable(std::string_view text, std::vector<std::string>* faults) {
    LevelTable table;
    const auto report = [&](const std::string& line) {
        if (faults) faults->push_back(line);
    };
    // With exceptions off, broken JSON gives a discarded value, which is not an array and so ends
    // in the same report as a document of another kind.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_array()) {
        report("the level table is not a JSON list");
        return table;
    }
    table.loaded = true;
    table.levels.resize(doc.size());
    // Entries start as unusable, so one that fromValue refuses can simply be skipped.
    table.usable.assign(doc.size(), false);
    for (size_t i = 0; i < doc.size(); i++) {
        std::string fault;
        if (!storage::fromValue(doc[i], table.levels[i], fault)) {
            report(levelText(i) + fault);
            continue;
        }
        const std::vector<std::string> list = recordFaults(table.levels[i], true);
        for (const std::string& f : list) report(levelText(i) + f);
        table.usable[i] = list.empty();
    }
    return table;
}

const LevelTable& data() {
    // The static runs this once, failures included: when the file cannot be read, the empty table
    // stays for the rest of the run and is not tried again.
    static const LevelTable table = [] {
        std::string text;
        const std::string path = eng::pathFor("levels.json", eng::BaseDir::Resource);
        if (!eng::readFile(path, text)) {
            eng::log("Level table levels.json could not be read");
            return LevelTable{};
        }
        std::vector<std::string> faults;
        LevelTable t = parseLevelTable(text, &faults);
        for (const std::string& f : faults) eng::log("Level table, " + f);
        // A wrong number of levels is only logged. The table is still used, so callers must go by
        // its real size and not by kBuiltInLevels.
        if (t.loaded && t.levels.size() != static_cast<size_t>(kBuiltInLevels)) {
            eng::log("Level table holds " + std::to_string(t.levels.size()) + " levels, not " +
                     std::to_string(kBuiltInLevels));
        }
        return t;
    }();
    return table;
}

}  // namespace content
