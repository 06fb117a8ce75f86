// Only engine/ may talk to SDL, curl or OpenSSL; the game folders go through the
// engine's own headers. This keeps the game testable headless and portable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::regex& platformInclude() {
    static const std::regex re(R"(^\s*#\s*include\s*[<"]\s*(SDL2/|SDL[A-Za-z0-9_]*\.h|curl/|openssl/))");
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

}  // namespace
