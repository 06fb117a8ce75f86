// Only engine/ may talk to SDL, curl, OpenSSL or emscripten; the game folders go through the
// engine's own headers. This keeps the game testable headless and portable.
//
// The folders form layers whose includes only point down. A folder may include the
// folders of the rows below its own, never one of its own row or above:
//
//   main.cpp                  front end: command line, window or headless runner
//   app/                      composition root: start-up, wiring, scene registration
//   level/  scenes/           the scenes (they meet only through scene names)
//   shell/                    the game's globals, helpers and addresses
//   services/                 the outside services: ads, game services, social
//   content/                  the level table and its lookups
//   storage/                  the box files and the progress records
//   util/                     utf8, GameRand, shuffle, the build-wide constants
//   engine/                   the platform: SDL, curl, OpenSSL and JSON live here
//
// Each folder's CMake DEPS list names exactly the folders it includes, so a link
// never hides an include that goes the wrong way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::regex& platformInclude() {
    static const std::regex re(R"(^\s*#\s*include\s*[<"]\s*(SDL2/|SDL[A-Za-z0-9_]*\.h|curl/|openssl/|emscripten/|emscripten\.h))");
    return re;
}

bool includesPlatform(const std::string& line) {
    return std::regex_search(line, platformInclude());
}

fs::path repoRoot() {
    return fs::weakly_canonical(fs::path(VIZBO_ASSETS_DIR) / "..");
}

bool isSource(const fs::path& p) {
    static const std::vector<std::string> exts{".h", ".hpp", ".hh", ".cpp", ".cc", ".cxx", ".inl"};
    return std::find(exts.begin(), exts.end(), p.extension().string()) != exts.end();
}

struct Scan {
    int files = 0;
    std::vector<std::string> hits;  // "file:line: text"
};

Scan scanFolder(const fs::path& folder) {
    Scan s;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return s;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file() || !isSource(it->path())) continue;
        ++s.files;
        std::ifstream in(it->path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (includesPlatform(line))
                s.hits.push_back(fs::relative(it->path(), repoRoot()).string() + ":" + std::to_string(n) +
                                 ": " + line);
    }
    return s;
}

TEST(Layering, PatternSpotsPlatformIncludes) {
    struct Case {
        const char* line;
        bool platform;
    } cases[] = {
        {"#include <SDL.h>", true},
        {"#include <SDL2/SDL.h>", true},
        {"#include \"SDL_mixer.h\"", true},
        {"  #  include <SDL_ttf.h>", true},
        {"#include <curl/curl.h>", true},
        {"#include <openssl/evp.h>", true},
        {"#include \"engine/platform.h\"", false},
        {"#include <nlohmann/json.hpp>", false},
        {"// #include <SDL.h> was here", false},
        {"#include \"util/sdl_free_helpers.h\"", false},
        {"#include <string>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(includesPlatform(c.line), c.platform) << c.line;
}

TEST(Layering, GameFoldersIncludeNoPlatformHeaders) {
    fs::path root = repoRoot();
    ASSERT_TRUE(fs::is_directory(root / "engine")) << root;
    int files = 0;
    std::vector<std::string> hits;
    for (const char* folder : {"shell", "storage", "level", "scenes", "content", "services", "util"}) {
        Scan s = scanFolder(root / folder);
        files += s.files;
        hits.insert(hits.end(), s.hits.begin(), s.hits.end());
    }
    EXPECT_GT(files, 0) << "no game sources found under " << root;
    for (const auto& h : hits) ADD_FAILURE() << "platform header outside engine/: " << h;

    // The engine itself does include them, so a scan that finds nothing there is broken.
    EXPECT_FALSE(scanFolder(root / "engine").hits.empty());
}

// The rows of the picture above, top first.
const std::vector<std::vector<std::string>>& layerRows() {
    static const std::vector<std::vector<std::string>> rows = {
        {"app"}, {"level", "scenes"}, {"shell"}, {"services"}, {"content"}, {"storage"}, {"util"}, {"engine"},
    };
    return rows;
}

std::set<std::string> gameFolders() {
    std::set<std::string> all;
    for (const auto& row : layerRows()) all.insert(row.begin(), row.end());
    return all;
}

// The folders a folder may include: every one in a lower row.
std::set<std::string> allowedBelow(const std::string& folder) {
    std::set<std::string> allowed;
    bool below = false;
    for (const auto& row : layerRows()) {
        if (below) allowed.insert(row.begin(), row.end());
        if (std::find(row.begin(), row.end(), folder) != row.end()) below = true;
    }
    return allowed;
}

// The first path segment of a quoted include ("level/level.h" gives "level"), or
// "nlohmann" for the JSON library; nothing for other lines.
std::optional<std::string> includedFolder(const std::string& line) {
    static const std::regex quoted(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)");
    static const std::regex json(R"(^\s*#\s*include\s*[<"]nlohmann/)");
    std::smatch m;
    if (std::regex_search(line, m, quoted)) return m[1].str();
    if (std::regex_search(line, json)) return std::string("nlohmann");
    return std::nullopt;
}

struct Edge {
    std::string to;
    std::string where;  // "file:line: text"
};

std::vector<Edge> edgesOf(const fs::path& file) {
    std::vector<Edge> edges;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (auto to = includedFolder(line))
            edges.push_back(
                {*to, fs::relative(file, repoRoot()).string() + ":" + std::to_string(n) + ": " + line});
    return edges;
}

std::vector<fs::path> sourcesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// The DEPS of `vizbo_layer(name DEPS a b c)` in a folder's CMakeLists.txt, with CMake
// targets such as nlohmann_json::nlohmann_json reduced to their include folder.
std::optional<std::set<std::string>> cmakeDeps(const fs::path& folder) {
    std::ifstream in(folder / "CMakeLists.txt");
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    static const std::regex call(R"(vizbo_layer\s*\(([^)]*)\))");
    std::smatch m;
    if (!std::regex_search(text, m, call)) return std::nullopt;
    std::istringstream words(m[1].str());
    std::set<std::string> deps;
    bool inDeps = false;
    for (std::string w; words >> w;) {
        if (w == "DEPS" || w == "EXCLUDE") {
            inDeps = w == "DEPS";
            continue;
        }
        if (!inDeps) continue;
        if (w == "nlohmann_json::nlohmann_json") w = "nlohmann";
        deps.insert(w);
    }
    return deps;
}

// A line that reaches into a box file's form instead of its typed records: the box class
// itself, its codec and JSON forms, or a member of a box's JSON by name.
bool touchesBoxForm(const std::string& line) {
    static const std::regex re(
        R"re((^\s*#\s*include\s*"storage/(coffer|coffer_json|coffer_saves|progress_json)\.h")|\bCoffer\b|)re"
        R"re((\[|\bget\(|\bset\(|\bnum\(|\bhasValue\()\s*"(data|id|path)")re");
    return std::regex_search(line, re);
}

}  // namespace

namespace {

TEST(Layering, IncludePatternNamesTheFolder) {
    struct Case {
        const char* line;
        const char* folder;  // nullptr: not a folder include
    } cases[] = {
        {"#include \"level/level.h\"", "level"},
        {"  #  include \"shell/globals.h\"  // why", "shell"},
        {"#include <nlohmann/json.hpp>", "nlohmann"},
        {"#include \"nlohmann/json_fwd.hpp\"", "nlohmann"},
        {"#include <string>", nullptr},
        {"#include <sys/wait.h>", nullptr},
        {"#include \"local.h\"", nullptr},
        {"// #include \"shell/globals.h\" was here", nullptr},
    };
    for (const auto& c : cases) {
        auto got = includedFolder(c.line);
        if (c.folder == nullptr)
            EXPECT_FALSE(got) << c.line;
        else
            EXPECT_EQ(got.value_or("(none)"), c.folder) << c.line;
    }
}

TEST(Layering, TableAllowsOnlyLowerRows) {
    EXPECT_EQ(allowedBelow("engine"), std::set<std::string>{});
    EXPECT_EQ(allowedBelow("storage"), (std::set<std::string>{"util", "engine"}));
    EXPECT_EQ(allowedBelow("services"), (std::set<std::string>{"content", "storage", "util", "engine"}));
    EXPECT_EQ(allowedBelow("shell").count("services"), 1u);
    EXPECT_EQ(allowedBelow("level").count("scenes"), 0u);
    EXPECT_EQ(allowedBelow("app").size(), gameFolders().size() - 1);
}

TEST(Layering, EveryGameFolderIsInTheTable) {
    fs::path root = repoRoot();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        std::ifstream cm(entry.path() / "CMakeLists.txt");
        std::stringstream ss;
        ss << cm.rdbuf();
        if (ss.str().find("vizbo_layer(") == std::string::npos) continue;
        EXPECT_EQ(gameFolders().count(name), 1u) << name << "/ builds a layer but has no row in the table";
    }
    for (const auto& folder : gameFolders())
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder << "/ is in the table but not in the tree";
}

TEST(Layering, IncludesPointOnlyDown) {
    fs::path root = repoRoot();
    const std::set<std::string> folders = gameFolders();
    int edges = 0;
    for (const auto& folder : folders) {
        const std::set<std::string> allowed = allowedBelow(folder);
        auto files = sourcesIn(root / folder);
        EXPECT_FALSE(files.empty()) << folder << "/ has no sources";
        for (const auto& file : files)
            for (const Edge& e : edgesOf(file)) {
                if (e.to == folder || !folders.count(e.to)) continue;
                ++edges;
                EXPECT_TRUE(allowed.count(e.to))
                    << folder << "/ may not include " << e.to << "/: " << e.where;
            }
    }
    EXPECT_GT(edges, 20) << "the scan found too few includes between folders to be working";

    // The front end sits above them all and reaches the game through the composition root.
    bool mainUsesRoot = false;
    for (const Edge& e : edgesOf(root / "main.cpp")) mainUsesRoot = mainUsesRoot || e.to == "app";
    EXPECT_TRUE(mainUsesRoot) << "main.cpp starts the game without app/";
}

TEST(Layering, CMakeDepsMatchTheIncludes) {
    fs::path root = repoRoot();
    for (const auto& folder : gameFolders()) {
        if (folder == "engine") continue;  // links the platform libraries its own way
        auto deps = cmakeDeps(root / folder);
        ASSERT_TRUE(deps) << folder << "/CMakeLists.txt has no vizbo_layer(... DEPS ...)";
        std::set<std::string> included;
        for (const auto& file : sourcesIn(root / folder))
            for (const Edge& e : edgesOf(file))
                if (e.to == "nlohmann" || (e.to != folder && gameFolders().count(e.to)))
                    included.insert(e.to);
        for (const auto& d : included)
            EXPECT_TRUE(deps->count(d)) << folder << "/ includes " << d << " but its DEPS do not list it";
        for (const auto& d : *deps)
            EXPECT_TRUE(included.count(d))
                << folder << "/ lists " << d << " in DEPS but includes nothing of it";
    }
}

TEST(Layering, BoxFormPatternSpotsRawBoxAccess) {
    struct Case {
        const char* line;
        bool hit;
    } cases[] = {
        {"#include \"storage/coffer.h\"", true},
        {"#include \"storage/progress_json.h\"", true},
        {"    storage::Coffer download(\"download\");", true},
        {"const storage::Value* data = download.get(\"data\");", true},
        {"storage::Value& data = box[\"data\"];", true},
        {"#include \"storage/download_box.h\"", false},
        {"storage::DownloadBox download;", false},
        {"eng::publishState(\"data\", 1);", false},
        {"// the Coffers of old", false},
    };
    for (const auto& c : cases) EXPECT_EQ(touchesBoxForm(c.line), c.hit) << c.line;
}

// Above storage/ the boxes are reached only through their typed records (settings,
// levels, answers, order, download), so the form of a box file has one home.
TEST(Layering, BoxFilesAreReadOnlyInsideStorage) {
    fs::path root = repoRoot();
    std::vector<fs::path> files{root / "main.cpp"};
    for (const char* folder : {"app", "level", "scenes", "shell", "services", "content"})
        for (const auto& f : sourcesIn(root / folder)) files.push_back(f);
    int scanned = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        ++scanned;
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            EXPECT_FALSE(touchesBoxForm(line))
                << "a box's form outside storage/: " << fs::relative(file, root).string() << ":" << n << ": "
                << line;
    }
    EXPECT_GT(scanned, 30);
    // storage/ itself does all of it, so a scan that finds nothing there is broken.
    bool inStorage = false;
    for (const auto& f : sourcesIn(root / "storage")) {
        std::ifstream in(f);
        for (std::string line; !inStorage && std::getline(in, line);) inStorage = touchesBoxForm(line);
    }
    EXPECT_TRUE(inStorage);
}

}  // namespace
