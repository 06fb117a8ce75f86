// Front end: parses the command line, starts the engine, runs the game's start-up and
// then the window loop or a script.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "services/services.h"
#include "shell/addresses.h"
#include "storage/box_files.h"

namespace {

const char* const kUsage =
    "usage: vizbo [--headless] [--data-dir DIR] [--script FILE] [--seed N] [--screen WxH] [--device MODEL]\n"
    "             [--level-server URL] [--photo-server URL] [--config-url URL]\n"
    "             [--scores] [--game-services-offline]\n";

int usage(const std::string& problem) {
    std::fprintf(stderr, "vizbo: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

bool parseScreen(const std::string& s, int& w, int& h) {
    auto x = s.find('x');
    if (x == std::string::npos) return false;
    try {
        size_t a = 0, b = 0;
        int ww = std::stoi(s.substr(0, x), &a);
        int hh = std::stoi(s.substr(x + 1), &b);
        if (a != x || b != s.size() - x - 1) return false;
        if (ww < eng::kMinScreenSide || hh < eng::kMinScreenSide || ww > eng::kMaxScreenSide ||
            hh > eng::kMaxScreenSide)
            return false;
        w = ww;
        h = hh;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The assets folder: an installed game's share/vizbo, else next to the executable's build
// folder, else the source tree's.
std::string findAssets(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    fs::path dir = exe.parent_path();
    for (const char* rel : {"../share/vizbo", "../assets", "assets"}) {
        fs::path cand = fs::weakly_canonical(dir / rel, ec);
        if (!ec && fs::is_directory(cand, ec)) return cand.string();
    }
#ifdef VIZBO_SOURCE_ASSETS
    if (fs::is_directory(VIZBO_SOURCE_ASSETS, ec)) return VIZBO_SOURCE_ASSETS;
#endif
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a signal during start-up must not end the game half way.
    eng::installSignalHandlers();
    eng::Options opt;
    std::string script;
    bool scores = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--data-dir") {
            if (!value(opt.dataDir) || opt.dataDir.empty()) return usage("--data-dir needs a folder");
        } else if (a == "--script") {
            if (!value(script) || script.empty()) return usage("--script needs a file");
        } else if (a == "--seed") {
            if (!value(v)) return usage("--seed needs a number");
            try {
                size_t used = 0;
                unsigned long long n = std::stoull(v, &used);
                if (used != v.size() || v[0] == '-') throw std::invalid_argument(v);
                opt.seed = n;
            } catch (const std::exception&) {
                return usage("--seed needs a whole number, not " + v);
            }
        } else if (a == "--screen") {
            if (!value(v) || !parseScreen(v, opt.screenW, opt.screenH))
                return usage("--screen needs a size such as 640x960, each side " +
                             std::to_string(eng::kMinScreenSide) + " to " +
                             std::to_string(eng::kMaxScreenSide) + " pixels");
        } else if (a == "--device") {
            if (!value(opt.device) || opt.device.empty()) return usage("--device needs a model name");
        } else if (a == "--level-server" || a == "--photo-server" || a == "--config-url") {
            const shell::Address which = a == "--level-server"   ? shell::Address::LevelServer
                                         : a == "--photo-server" ? shell::Address::PhotoServer
                                                                 : shell::Address::Config;
            std::string problem;
            if (!value(v)) return usage(a + " needs an address (empty to switch it off)");
            if (!shell::setAddress(which, v, problem)) return usage(a + ": " + problem);
        } else if (a == "--scores") {
            scores = true;
        } else if (a == "--game-services-offline") {
            // The desktop game-services login fails, to try the offline path.
            services::setGameServicesLoginFails(true);
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return usage("unknown option " + a);
        }
    }
    // Before anything starts, so that a wrong path touches no data folder.
    std::error_code ec;
    if (!script.empty() && std::filesystem::is_directory(script, ec))
        return usage("--script " + script + " is a folder, not a script file");
    // Scripts drive the virtual clock, which only the headless runner has.
    if (!script.empty()) opt.headless = true;

    opt.resourceDir = findAssets(argv[0]);
    if (scores) {
        // The leaderboard and the achievements as the local game-services store of the
        // player's own folder (or --data-dir) has them: only read, so no engine, no
        // display and no sound are started.
        eng::useFolders(opt.resourceDir, opt.dataDir);
        std::fputs(services::scoresReport().c_str(), stdout);
        return 0;
    }
    if (!eng::init(opt)) return eng::initFailureStatus();
    app::startup();
    if (!storage::unreadableBoxFault().empty()) {
        // The box has said which file and why; the player's files stay as they were.
        std::fputs("vizbo: stopped without changing any file\n", stderr);
        eng::shutdown();
        return storage::kUnreadableBoxStatus;
    }
    int status = 0;
    if (opt.headless)
        status = script.empty() ? 0 : eng::runScript(script);
    else {
        // In a window a frame must never wait on the disk; scripted runs keep saves
        // synchronous so that what they check is on disk at once. The browser has no
        // worker threads: its saves go to memory and the page stores them.
        if (eng::hasWorkerThreads()) storage::setBackgroundSaves(true);
        status = eng::runWindow();
        storage::setBackgroundSaves(false);  // writes whatever is still queued
    }
    eng::shutdown();
    return status;
}
