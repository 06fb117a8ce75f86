// Hooks to the services around the game: advertising, game services and the social
// network. On the desktop none of these SDKs exists; each hook does what the desktop
// can (open an address, log) and the game goes on.
#pragma once

#include <functional>
#include <string>

namespace storage {
class SettingsView;
}

namespace services {

// The part of the game's state the hooks read and change. Start-up binds it once, so
// this folder never reaches up into the game's globals.
struct GameState {
    storage::SettingsView& settings;
    int& popup;
    int& showAds;
    bool& loggedIntoGC;
    int& fbPopup;
    std::string& fbType;
};
void bindGameState(const GameState& state);

// Advertising.
void initAds();
void showBannerAds();
void hideAds();
void showFullscreenAds();
void showRewardAd();
// What the ad SDK reports: a phase ("init", "loaded", "playbackEnded", ...), the ad
// type and, for "dataReceived", its data.
struct AdEvent {
    std::string phase;
    std::string type;
    std::string data;
};
void adListener(const AdEvent& event);
// The answer to the remote configuration request.
void configListener(bool isError, const std::string& body);

// Game services: leaderboard of the total score and the milestone achievements.
void initGameCenter();
// The login handler of the game-services client.
void gameCenterLogin(bool isError, const std::string& errorCode);
void setHighScore(long long totalScore);
void unlockAchievement(const std::string& id);
// 1..7 for a milestone level (5, 15, 50, 100, 200, 300, 400), otherwise 0.
int achievementForLevel(int levelNumber);
// Unlocks the achievement of a milestone level; false for any other level.
bool unlockLevelAchievement(int levelNumber);

// Social prompts and sharing.
void initSocial();
// What the prompts need from the level scene that is shown.
struct PromptHooks {
    std::function<void()> coinsChanged;  // settings.coins changed: show it
    std::function<void()> saveProgress;
};
void offerPrompt(const PromptHooks& hooks = {});
void postmymsg();
void postabout();
void checkFBLogin();

}  // namespace services
