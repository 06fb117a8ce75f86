// The game-services client of the desktop: a local store in the data folder that a
// player reads with `vizbo --scores`. Login happens at once (or fails, with the test
// switch); what is reported while logged out waits in the store for the next login.
#include <algorithm>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform.h"
#include "engine/timing.h"
#include "services/game_network.h"
#include "services/toast.h"
#include "storage/box_files.h"

namespace services {

namespace {

using Json = nlohmann::json;

std::string storePath() {
    return eng::pathFor(kGameNetworkStoreFile, eng::BaseDir::Documents);
}

// The shape the rest of the code relies on: leaderboards map an id to its best and last score,
// achievements map an id to name, level and unlock time, and the queue lists reports in the order
// they were made.
Json emptyStore() {
    return Json{{"leaderboards", Json::object()}, {"achievements", Json::object()}, {"queue", Json::array()}};
}

// The store as it is on disk; an unreadable one is set aside, never silently lost.
Json readStore(bool setAsideBad) {
    storage::flushSaves();  // a write of this store may still be on its way
    std::string text;
    if (!eng::readFile(storePath(), text)) return emptyStore();
    // With exceptions off, broken text gives a discarded value, which is not an object either;
    // valid JSON of another kind, such as an array, is treated the same way.
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) {
        if (setAsideBad) {
            eng::renameFile(storePath(), storePath() + ".bad");
            eng::log(std::string("Store ") + kGameNetworkStoreFile + " unreadable, kept as " +
                     kGameNetworkStoreFile + ".bad");
        }
        return emptyStore();
    }
    // Starts from the empty shape and copies just the members of the right type, so callers can
    // index all three without checking. Anything else in the file is left out.
    Json store = emptyStore();
    for (const char* key : {"leaderboards", "achievements"})
        if (j.contains(key) && j[key].is_object()) store[key] = j[key];
    if (j.contains("queue") && j["queue"].is_array()) store["queue"] = j["queue"];
    return store;
}

// A text member, or empty when it is missing or not a text (a hand-edited store).
std::string textOf(const Json& item, const char* key) {
    return item.is_object() && item.contains(key) && item[key].is_string() ? item[key].get<std::string>()
                                                                           : std::string();
}

std::string utcTime(long long seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The reentrant form fills the caller's own tm. A time of 0 gives "1970-01-01 00:00:00 UTC",
    // 23 characters, which fits the buffer with its terminator.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// Works on store_, the copy of the file in memory, and writes it back whole after a change. init()
// therefore has to come first: it loads what is on disk, which a save from the initial empty store
// would replace. Reports go straight into the store when logged in and into its queue otherwise.
class DesktopGameNetwork : public GameNetwork {
  public:
    DesktopGameNetwork(std::vector<AchievementInfo> achievements, bool failLogin)
        : achievements_(std::move(achievements)), failLogin_(failLogin) {}

    void init(const std::string& provider, GameNetworkListener loginListener) override {
        // Replacing the token drops the steps still pending from an earlier init, including its
        // login answer.
        alive_ = std::make_shared<int>(0);
        store_ = readStore(true);
        loggedIn_ = false;
        listAchievements();
        // Until this step runs the client counts as logged out, so reports made right after init()
        // are queued and then sent by the flush below.
        later([this, provider, loginListener] {
            GameNetworkEvent e;
            if (failLogin_) {
                e.isError = true;
                e.errorCode = "SIGN_IN_FAILED";
                eng::log("game services: " + provider + " login refused (offline test switch)");
            } else {
                loggedIn_ = true;
                // Runs before the listener is told, so the store already holds the queued reports
                // when the game hears of the login. After a refused login the queue stays as it
                // is.
                flushQueue();
            }
            if (loginListener) loginListener(e);
        });
    }

    void setHighScore(const std::string& leaderboard, long long score) override {
        if (!loggedIn_) {
            // Scores are not merged: replaying each one in order gives the right best and also the
            // right last score.
            store_["queue"].push_back(
                Json{{"kind", "score"}, {"leaderboard", leaderboard}, {"score", score}});
            save();
            return;
        }
        applyScore(leaderboard, score);
        save();
    }

    void unlockAchievement(const std::string& id, GameNetworkListener result) override {
        if (!loggedIn_) {
            auto& q = store_["queue"];
            // One entry per achievement is enough, and keeping the first preserves the earliest
            // time. The result listener is not called for a queued report.
            const bool queued = std::any_of(q.begin(), q.end(), [&id](const Json& item) {
                return textOf(item, "kind") == "achievement" && textOf(item, "id") == id;
            });
            // The time it was earned, not the time the next login sends it.
            if (!queued) q.push_back(Json{{"kind", "achievement"}, {"id", id}, {"at", eng::wallSeconds()}});
            save();
            return;
        }
        applyUnlock(id, eng::wallSeconds());
        save();
        // The answer comes from a timer, after this call has returned, and also when the
        // achievement was already unlocked.
        later([id, result] {
            GameNetworkEvent e;
            e.data = id;
            if (result) result(e);
        });
    }

  private:
    // With a best of 120, a score of 90 leaves best at 120 and sets last to 90. A new or damaged
    // board starts with the score as both.
    void applyScore(const std::string& leaderboard, long long score) {
        Json& board = store_["leaderboards"][leaderboard];
        if (!board.is_object()) board = Json::object();
        const long long best = board.contains("best") && board["best"].is_number_integer()
                                   ? board["best"].get<long long>()
                                   : score;
        board["best"] = std::max(best, score);
        board["last"] = score;
    }

    // The time itself is the mark: null, a missing member or any other type counts as locked.
    static bool unlocked(const Json& entry) {
        return entry.is_object() && entry.contains("unlocked") && entry["unlocked"].is_number_integer();
    }

    // Every achievement has its entry, locked ones with no time, so that the store
    // reads on its own.
    void listAchievements() {
        Json& all = store_["achievements"];
        bool changed = false;
        for (const auto& a : achievements_) {
            Json& entry = all[a.id];
            // The stored time is carried over while name and level are taken from the current
            // list, so a renamed achievement stays unlocked.
            const Json when = unlocked(entry) ? entry["unlocked"] : Json(nullptr);
            const Json want{{"name", a.name}, {"level", a.level}, {"unlocked", when}};
            if (entry != want) {
                entry = want;
                changed = true;
            }
        }
        // An unchanged list causes no write at start.
        if (changed) save();
    }

    void applyUnlock(const std::string& id, long long when) {
        Json& entry = store_["achievements"][id];
        // The first unlock time stands, and a repeated report brings no second toast.
        if (unlocked(entry)) return;
        if (!entry.is_object()) entry = Json::object();
        entry["unlocked"] = when;
        showToast("Başarım açıldı", nameOf(id));
    }

    void flushQueue() {
        // Loops over a copy, so the stored queue can be emptied before the reports are applied.
        // The single save at the end then writes the results and the empty queue together.
        Json queue = store_["queue"];
        store_["queue"] = Json::array();
        for (const Json& item : queue) {
            if (!item.is_object()) continue;
            const std::string kind = textOf(item, "kind");
            if (kind == "score" && item.contains("score") && item["score"].is_number_integer())
                applyScore(textOf(item, "leaderboard"), item["score"].get<long long>());
            else if (kind == "achievement" && !textOf(item, "id").empty())
                // A report queued before the time was kept counts from now.
                applyUnlock(textOf(item, "id"), item.contains("at") && item["at"].is_number_integer()
                                                    ? item["at"].get<long long>()
                                                    : eng::wallSeconds());
        }
        if (!queue.empty()) {
            eng::log("game services: sent " + std::to_string(queue.size()) + " queued reports");
            save();
        }
    }

    std::string nameOf(const std::string& id) const {
        for (const auto& a : achievements_)
            if (a.id == id) return a.name;
        // An id that is not in the list is shown as it is.
        return id;
    }

    // In turn with the box saves: in the window the disk's sync is off the frame.
    void save() {
        // Indented by one space per level so that a person can read the file. The write may finish
        // later, which is why readStore() flushes pending saves first.
        storage::writeInOrder(storePath(), store_.dump(1) + "\n",
                              std::string("Store ") + kGameNetworkStoreFile + " not saved");
    }

    void later(std::function<void()> fn) {
        // A step from before a new init(), or from a destroyed client, finds the token gone and
        // does nothing.
        std::weak_ptr<int> weak = alive_;
        eng::after(0, [weak, fn = std::move(fn)] {
            if (weak.lock()) fn();
        });
    }

    std::vector<AchievementInfo> achievements_;
    bool failLogin_;
    bool loggedIn_ = false;
    Json store_ = emptyStore();
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<GameNetwork> makeDesktopGameNetwork(std::vector<AchievementInfo> achievements,
                                                    bool failLogin) {
    return std::make_unique<DesktopGameNetwork>(std::move(achievements), failLogin);
}

bool describeGameNetworkStore(const std::vector<AchievementInfo>& achievements, std::string& out) {
    // With no store file it returns false and leaves out untouched, so the caller can tell that
    // from an empty store.
    if (!eng::fileExists(storePath())) return false;
    // Asks for no setting aside: printing the scores must not rename the file.
    const Json store = readStore(false);
    out.clear();
    // Indexing a const Json needs the key to exist, which readStore() guarantees for the three
    // top-level members; deeper ones are checked with contains() first.
    const Json& boards = store["leaderboards"];
    if (boards.empty()) out += "Leaderboard: no score reported yet\n";
    // A hand-edited store shows what it can rather than stopping the program.
    auto number = [](const Json& board, const char* key) {
        return board.is_object() && board.contains(key) && board[key].is_number_integer()
                   ? std::to_string(board[key].get<long long>())
                   : std::string("?");
    };
    for (const auto& [id, board] : boards.items())
        out += "Leaderboard " + id + ": best " + number(board, "best") + ", last " + number(board, "last") +
               "\n";
    out += "Achievements:\n";
    const Json& unlocked = store["achievements"];
    // Follows the order of the given list, so an achievement with no entry still appears, as
    // locked, and stored ids outside the list are not printed.
    for (const auto& a : achievements) {
        std::string when = "locked";
        if (unlocked.contains(a.id) && unlocked[a.id].is_object() && unlocked[a.id].contains("unlocked") &&
            unlocked[a.id]["unlocked"].is_number_integer()) {
            when = "unlocked " + utcTime(unlocked[a.id]["unlocked"].get<long long>());
        }
        out += "  " + a.name + " (level " + std::to_string(a.level) + "): " + when + "\n";
    }
    if (!store["queue"].empty())
        out += "Waiting for the next login: " + std::to_string(store["queue"].size()) + " reports\n";
    return true;
}

}  // namespace services
