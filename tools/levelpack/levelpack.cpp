// vizbo-levelpack: makes a pack of new levels for a level server from a CSV file and a
// folder of pictures. The pack is plain files: levels.cfg and photos/<set>_<k>.jpg.
//
//   vizbo-levelpack --csv new.csv --pictures DIR --out PACK [--levels-json FILE]
//
// Each CSV line is: answer,clue,picture1,picture2,picture3,picture4 (a first line that
// starts with "answer" is a header). Pictures are names in DIR, in any format the game's
// image loader reads. A PACK that already holds a levels.cfg is extended after its last
// level. Photo sets are numbered after every set the built-in table and the pack use.
// Nothing is written unless every line is good.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/data.h"
#include "content/level_list.h"
#include "engine/platform.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kPhotoSize = 192;  // pixels: the 96-point photo panel at twice the density
constexpr int kJpegQuality = 85;

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "vizbo-levelpack: %s\n"
                 "usage: vizbo-levelpack --csv FILE --pictures DIR --out PACK [--levels-json FILE]\n",
                 problem.c_str());
    return 2;
}

// One CSV record: fields separated by commas, a field in double quotes may hold commas,
// line breaks and doubled quotes. Gives false at the end of the text.
bool nextRecord(const std::string& text, size_t& at, int& line, std::vector<std::string>& fields,
                std::string& problem) {
    fields.clear();
    if (at >= text.size()) return false;
    std::string field;
    bool quoted = false, wasQuoted = false;
    while (at < text.size()) {
        char c = text[at++];
        if (quoted) {
            if (c == '"') {
                if (at < text.size() && text[at] == '"') {
                    field += '"';
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
            break;
        } else {
            field += c;
        }
    }
    if (quoted) problem = "a quoted field is not closed";
    fields.push_back(field);
    return true;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

int setNumber(const std::string& photoName) {
    try {
        return std::stoi(photoName.substr(0, photoName.find('_')));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string csvPath, pictures, out, levelsJson = std::string(VIZBO_SOURCE_ASSETS) + "/levels.json";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return !v.empty();
        };
        bool ok = true;
        if (a == "--csv") {
            ok = value(csvPath);
        } else if (a == "--pictures") {
            ok = value(pictures);
        } else if (a == "--out") {
            ok = value(out);
        } else if (a == "--levels-json") {
            ok = value(levelsJson);
        } else {
            return usage("unknown option " + a);
        }
        if (!ok) return usage(a + " needs a value");
    }
    if (csvPath.empty() || pictures.empty() || out.empty())
        return usage("--csv, --pictures and --out are needed");
    // "pack/" and "pack" name one folder; the messages name its files without a "//".
    for (std::string* folder : {&pictures, &out})
        while (folder->size() > 1 && folder->back() == '/') folder->pop_back();

    // The sets already in use: the built-in table's and the pack's.
    std::string text;
    if (!eng::readFile(levelsJson, text)) {
        std::fprintf(stderr, "%s: cannot read the built-in level table\n", levelsJson.c_str());
        return 1;
    }
    const content::LevelTable builtIn = content::parseLevelTable(text);
    const int builtInCount = static_cast<int>(builtIn.levels.size());
    int lastSet = 0;
    for (const content::LevelRecord& r : builtIn.levels)
        for (const std::string& n : r.photoNames) lastSet = std::max(lastSet, setNumber(n));

    Json levels = Json::object();
    int total = builtInCount;
    const std::string cfgPath = out + "/levels.cfg";
    if (eng::fileExists(cfgPath)) {
        std::string old;
        if (!eng::readFile(cfgPath, old)) {
            std::fprintf(stderr, "%s: cannot read\n", cfgPath.c_str());
            return 1;
        }
        const content::LevelList list = content::checkLevelList(old, builtInCount);
        if (!list.ok) {
            std::fprintf(stderr, "%s: not a pack this tool can extend: %s\n", cfgPath.c_str(),
                         list.faults.empty() ? "not JSON" : list.faults.front().c_str());
            return 1;
        }
        for (size_t i = 0; i < list.records.size(); ++i) {
            const content::LevelRecord& r = list.records[i];
            levels[std::to_string(builtInCount + 1 + static_cast<int>(i))] =
                Json{{"1", r.photoCount},    {"2", r.answer},        {"3", ""},
                     {"4", r.photoNames[0]}, {"5", r.photoNames[1]}, {"6", r.photoNames[2]},
                     {"7", r.photoNames[3]}, {"8", r.clue}};
            for (const std::string& n : r.photoNames) lastSet = std::max(lastSet, setNumber(n));
        }
        total = list.total;
    }
    std::error_code ec;
    if (fs::is_directory(out + "/photos", ec)) {
        for (const auto& e : fs::directory_iterator(out + "/photos", ec))
            lastSet = std::max(lastSet, setNumber(e.path().filename().string()));
    }

    std::string csv;
    if (!eng::readFile(csvPath, csv)) {
        std::fprintf(stderr, "%s: cannot read\n", csvPath.c_str());
        return 1;
    }
    const fs::path staging = fs::path(out) / ".levelpack-new";
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create: %s\n", staging.c_str(), ec.message().c_str());
        return 1;
    }

    int errors = 0;
    auto fault = [&](int line, const std::string& what) {
        std::fprintf(stderr, "%s:%d: %s\n", csvPath.c_str(), line, what.c_str());
        ++errors;
    };
    std::vector<std::string> fields;
    std::vector<std::string> staged;  // photo names written to the staging folder
    size_t at = 0;
    int line = 1;
    bool first = true;
    for (;;) {
        const int start = line;
        std::string problem;
        if (!nextRecord(csv, at, line, fields, problem)) break;
        ++line;
        if (!problem.empty()) {
            fault(start, problem);
            break;
        }
        if (fields.size() == 1 && trim(fields[0]).empty()) continue;  // blank line
        if (first && trim(fields[0]) == "answer") {
            first = false;
            continue;
        }
        first = false;
        if (fields.size() != 6) {
            fault(start, "needs 6 fields (answer,clue,4 pictures), has " + std::to_string(fields.size()));
            continue;
        }
        if (total + 1 > content::kMaxLevels) {
            fault(start, "the game holds at most " + std::to_string(content::kMaxLevels) + " levels");
            continue;
        }
        content::LevelRecord record;
        record.answer = trim(fields[0]);
        record.clue = trim(fields[1]);
        const int set = lastSet + 1;
        for (int k = 0; k < 4; ++k)
            record.photoNames[static_cast<size_t>(k)] = std::to_string(set) + "_" + std::to_string(k + 1);
        bool good = true;
        for (const std::string& f : content::recordFaults(record, true)) {
            fault(start, f);
            good = false;
        }
        if (record.clue.empty()) {
            fault(start, "the clue is empty");
            good = false;
        }
        for (int k = 0; k < 4; ++k) {
            const std::string picture = trim(fields[static_cast<size_t>(2 + k)]);
            const std::string source = (fs::path(pictures) / picture).string();
            const std::string name = record.photoNames[static_cast<size_t>(k)];
            std::string why;
            if (picture.empty() || picture.find("..") != std::string::npos) {
                fault(start, "picture " + std::to_string(k + 1) + " is not a file name in " + pictures);
                good = false;
            } else if (!eng::writeJpegThumbnail(source, (staging / (name + ".jpg")).string(), kPhotoSize,
                                                kPhotoSize, kJpegQuality, why)) {
                fault(start, "picture " + std::to_string(k + 1) + " (" + picture + ") " + why);
                good = false;
            } else {
                staged.push_back(name);
            }
        }
        if (!good) continue;
        ++total;
        lastSet = set;
        levels[std::to_string(total)] = Json{{"1", 4},
                                             {"2", record.answer},
                                             {"3", ""},
                                             {"4", record.photoNames[0]},
                                             {"5", record.photoNames[1]},
                                             {"6", record.photoNames[2]},
                                             {"7", record.photoNames[3]},
                                             {"8", record.clue}};
    }
    if (errors > 0) {
        fs::remove_all(staging, ec);
        std::fprintf(stderr, "%d %s; nothing was written\n", errors, errors == 1 ? "fault" : "faults");
        return 1;
    }
    // A pack of no new levels is valid to the game, but a CSV without one is a mistake.
    if (staged.empty()) {
        fs::remove_all(staging, ec);
        std::fprintf(stderr, "%s: no level lines; nothing was written\n", csvPath.c_str());
        return 1;
    }
    const std::string doc = Json{{"total", total}, {"levels", levels}}.dump(1);
    // The game's own check, as a level server's player will meet it.
    const content::LevelList check = content::checkLevelList(doc, builtInCount);
    if (!check.ok) {
        fs::remove_all(staging, ec);
        std::fprintf(stderr, "the pack does not pass the game's check: %s\n",
                     check.faults.empty() ? "?" : check.faults.front().c_str());
        return 1;
    }
    fs::create_directories(fs::path(out) / "photos", ec);
    for (const std::string& name : staged) {
        if (!eng::renameFile((staging / (name + ".jpg")).string(), out + "/photos/" + name + ".jpg")) {
            std::fprintf(stderr, "cannot move %s.jpg into %s/photos\n", name.c_str(), out.c_str());
            return 1;
        }
    }
    fs::remove_all(staging, ec);
    // Photos first, the list last: a server never announces a level whose photos are missing.
    if (!eng::writeFileAtomic(cfgPath, doc + "\n")) {
        std::fprintf(stderr, "%s: cannot write\n", cfgPath.c_str());
        return 1;
    }
    std::printf("%s: %d levels in all, %zu new photos\n", cfgPath.c_str(), total, staged.size());
    return 0;
}
