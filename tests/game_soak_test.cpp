// A soak run of the real binary: scripted random play for a fixed seed (taps anywhere,
// typing, hints, the shop, back keys, answers typed in, whole runs cut by SIGKILL and
// started again), with the invariants checked after every step: every box parses, the
// coins never go below 0 and change only by what the game pays or charges, scores stay
// in 0..1000, currentLevel in range, levelState agrees with what is on screen, and no
// sanitizer report. Its figures are printed at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr int kRuns = 36;
constexpr int kStepsPerRun = 24;
constexpr int kKillEvery = 4;  // every fourth run is cut short by SIGKILL

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const Json& table() {
    static const Json t = Json::parse(fileText(fs::path(VIZBO_ASSETS_DIR) / "levels.json"));
    return t;
}

struct Figures {
    int steps = 0, kills = 0, solved = 0, runs = 0;
};

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vizbo-soak-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Every box that exists parses as a JSON object, and the stored numbers keep their ranges.
    void checkBoxes(const std::string& when) {
        const fs::path boxes = dir_ / "data" / "gzaboxes";
        for (const char* id : {"settings", "levels", "answers", "order", "download"}) {
            const fs::path p = boxes / (std::string(id) + ".box");
            if (!fs::exists(p)) continue;
            const Json box = Json::parse(fileText(p), nullptr, false);
            ASSERT_TRUE(box.is_object()) << when << ": " << id << ".box does not parse";
        }
        if (!fs::exists(boxes / "settings.box")) return;
        const Json s = Json::parse(fileText(boxes / "settings.box"));
        const long long coins = s.value("coins", 0LL), got = s.value("gotLevels", 729LL);
        const long long current = s.value("currentLevel", 1LL);
        EXPECT_GE(coins, 0) << when;
        EXPECT_GE(current, 1) << when;
        EXPECT_LE(current, got + 1) << when;
        if (fs::exists(boxes / "levels.box")) {
            const Json levels = Json::parse(fileText(boxes / "levels.box"));
            for (const Json& p : levels["data"]) {
                const long long score = p.value("score", 0LL);
                ASSERT_TRUE(score >= 0 && score <= 1000) << when << ": a score of " << score;
            }
        }
    }

    static long long storedNumber(const fs::path& settings, const char* key, long long fallback) {
        if (!fs::exists(settings)) return fallback;
        const Json s = Json::parse(fileText(settings), nullptr, false);
        return s.is_object() ? s.value(key, fallback) : fallback;
    }

    // The script of one run: random steps, each followed by a dump.
    std::string script(std::mt19937& rng, int run, long long level) {
        std::ostringstream out;
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::string answer;
        if (level >= 1 && level <= static_cast<long long>(table().size()))
            answer = table()[static_cast<size_t>(level - 1)][1].get<std::string>();
        out << "wait 700\n";
        // Into the level most of the time; the title's other buttons are reached by taps.
        if (pick(4) != 0) out << "tap 160 300\nwait 700\n";
        for (int step = 0; step < kStepsPerRun; ++step) {
            switch (pick(11)) {
                case 0:
                case 1:
                    out << "tap " << pick(360) - 20 << ' ' << pick(520) - 20 << '\n';
                    break;
                case 2: {
                    static const char* const kLetters[] = {"A", "E", "İ", "K", "L", "M",
                                                           "N", "R", "T", "Ç", "Ş", "ı"};
                    out << "type " << kLetters[pick(12)] << '\n';
                    break;
                }
                case 3:
                    out << "key back\n";
                    break;
                case 4:  // the bomb, then a row of the hint menu
                    out << "tap 291 80\nwait 600\ntap 160 " << 135 + 68 * pick(5) << '\n';
                    break;
                case 5:  // the coin counter (the shop), then a row of it
                    out << "tap 260 18\nwait 600\ntap 160 " << 120 + 60 * pick(6) << '\n';
                    break;
                case 6:  // the right answer typed in, then the continue button
                    if (!answer.empty()) out << "type " << answer << "\nwait 3000\ntap 160 383\n";
                    break;
                case 7:
                    out << "key backspace\n";
                    break;
                case 8:  // a photo, enlarged and back
                    out << "tap " << (pick(2) ? 108 : 212) << ' ' << (pick(2) ? 116 : 220)
                        << "\nwait 400\ntap 160 200\n";
                    break;
                default:
                    break;
            }
            out << "wait " << 100 + pick(1500) << '\n';
            out << "dump "
                << (dir_ / ("run" + std::to_string(run)) / ("step" + std::to_string(step) + ".json")).string()
                << '\n';
        }
        return out.str();
    }

    // Runs the binary on a script; with killAfterMs > 0 it is cut by SIGKILL then.
    // Gives the exit status (128 + n for a signal) and the standard error text.
    int runBinary(const fs::path& scriptFile, int killAfterMs, std::string& errors) {
        const fs::path errFile = scriptFile.parent_path() / "stderr.txt";
        pid_t pid = fork();
        if (pid == 0) {
            FILE* err = std::freopen(errFile.c_str(), "w", stderr);
            (void)err;
            execl(VIZBO_BINARY, VIZBO_BINARY, "--headless", "--seed", "7", "--data-dir",
                  (dir_ / "data").c_str(), "--script", scriptFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (killAfterMs > 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfterMs);
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else {
            waitpid(pid, &status, 0);
        }
        errors = fileText(errFile);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return WEXITSTATUS(status);
    }

    fs::path dir_;
};

// What a scripted step may change the balance by: the hints, the level award, the
// rewarded video, the like offer, and nothing.
const std::set<long long> kCoinSteps{0, -20, -30, -40, -90, 10, 100, 150};

// The coin counter's text in a level scene's dump, or -1 off a level.
long long hudCoins(const Json& dump) {
    for (const Json& o : dump["objects"]) {
        if (o.value("name", "") == "coinText2" && o.value("visible", false)) {
            const std::string t = o.value("text", "");
            if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) return std::stoll(t);
        }
    }
    return -1;
}

const Json* named(const Json& dump, const std::string& name) {
    for (const Json& o : dump["objects"]) {
        if (o.value("name", "") == name) return &o;
    }
    return nullptr;
}

// levelState agrees with what the dump shows.
void checkScreen(const Json& dump, const std::string& when) {
    const Json& state = dump["state"];
    if (!state.contains("levelState") || dump.value("scene", "") != state.value("levelScene", "")) return;
    const std::string levelState = state["levelState"];
    const bool shopOpen = dump["overlay"].is_string() && dump["overlay"] == "shop";
    if (levelState == "shop") {
        EXPECT_TRUE(shopOpen) << when << ": \"shop\" without the shop";
    }
    if (shopOpen) {
        EXPECT_EQ(levelState, "shop") << when;
    }
    if (levelState == "ad") {
        const Json* panel = named(dump, "promoPanel");
        ASSERT_NE(panel, nullptr) << when;
        EXPECT_TRUE((*panel)["visible"].get<bool>() && (*panel)["alpha"].get<double>() > 0)
            << when << ": \"ad\" without the panel";
    }
    if (levelState == "bomb") {
        const Json* menu = named(dump, "hintBg");
        ASSERT_NE(menu, nullptr) << when;
        const double x = (*menu)["x"];
        EXPECT_TRUE(x > 0 && x < 320) << when << ": \"bomb\" with the hint menu off screen";
    }
}

TEST_F(Soak, RandomPlayWithKillsKeepsEveryInvariant) {
    std::mt19937 rng(20261223);
    Figures f;
    long long lastLevel = 1;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path settings = dir_ / "data" / "gzaboxes" / "settings.box";
        const long long level = storedNumber(settings, "currentLevel", 1);
        if (level > lastLevel) f.solved += static_cast<int>(level - lastLevel);
        lastLevel = level;
        const fs::path runDir = dir_ / ("run" + std::to_string(run));
        fs::create_directories(runDir);
        const fs::path scriptFile = runDir / "script.txt";
        std::ofstream(scriptFile) << script(rng, run, level);

        const bool cut = run % kKillEvery == kKillEvery - 1;
        std::string errors;
        const int status = runBinary(scriptFile, cut ? 20 + static_cast<int>(rng() % 250) : 0, errors);
        const std::string when = "run " + std::to_string(run);
        ++f.runs;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << when << "\n" << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << when << "\n" << errors;
        if (cut && status == 128 + SIGKILL) {
            ++f.kills;
        } else {
            ASSERT_EQ(status, 0) << when << "\n" << errors;
        }
        checkBoxes(when);
        if (HasFatalFailure()) return;

        long long coins = -1;
        for (int step = 0; step < kStepsPerRun; ++step) {
            const fs::path p = runDir / ("step" + std::to_string(step) + ".json");
            if (!fs::exists(p)) break;  // cut short
            const Json dump = Json::parse(fileText(p), nullptr, false);
            if (!dump.is_object()) break;  // the kill hit the dump itself
            ++f.steps;
            const std::string at = when + " step " + std::to_string(step);
            checkScreen(dump, at);
            const long long now = hudCoins(dump);
            if (now >= 0) {
                EXPECT_GE(now, 0) << at;
                if (coins >= 0) {
                    EXPECT_TRUE(kCoinSteps.count(now - coins)) << at << ": coins " << coins << " -> " << now;
                }
                coins = now;
            }
        }
    }
    std::cout << "soak: " << f.runs << " runs, " << f.steps << " steps checked, " << f.kills << " kills, "
              << f.solved << " levels solved\n";
    EXPECT_GT(f.kills, 0);
    EXPECT_GT(f.solved, 0);
}

}  // namespace
