// The game-services client as the game sees it: start with a provider name and a login
// handler, set the player's leaderboard score, unlock an achievement. A phone port puts
// its client behind this; the desktop keeps a local store in the data folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services {

struct GameNetworkEvent {
    bool isError = false;
    std::string errorCode;
    std::string data;  // an unlock's result: the achievement id
};
using GameNetworkListener = std::function<void(const GameNetworkEvent&)>;

class GameNetwork {
  public:
    virtual ~GameNetwork() = default;
    // Logs in; the handler gets the outcome later, on the main thread.
    virtual void init(const std::string& provider, GameNetworkListener loginListener) = 0;
    virtual void setHighScore(const std::string& leaderboard, long long score) = 0;
    virtual void unlockAchievement(const std::string& id, GameNetworkListener result) = 0;
};

struct AchievementInfo {
    std::string id;
    std::string name;
    int level = 0;
};

// The local store "gamenetwork.json" in the data folder, replaced atomically: the
// leaderboard's best and last reported total, every achievement with its name, its
// level and the time it was first unlocked (null while locked), and what was reported
// while logged out (sent at the next login).
// `failLogin` makes every login fail, to show the offline path.
std::unique_ptr<GameNetwork> makeDesktopGameNetwork(std::vector<AchievementInfo> achievements,
                                                    bool failLogin);

inline constexpr const char* kGameNetworkStoreFile = "gamenetwork.json";

// The store as text for `vizbo --scores`; false when nothing was ever stored.
bool describeGameNetworkStore(const std::vector<AchievementInfo>& achievements, std::string& out);

}  // namespace services
