// The game's side of the services around it: advertising, game services, the social
// network and the remote flags. Each service is reached through one small interface
// (ads.h, game_network.h, social.h); start-up installs the desktop providers unless a
// port has installed its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display.h"
#include "services/ads.h"
#include "services/game_network.h"
#include "services/social.h"

namespace storage {
class SettingsView;
}

namespace services {

// The part of the game's state the hooks read and change, and what their screens need
// to look like the game's own. Start-up binds it once, so this folder never reaches up
// into the game's globals.
struct GameState {
    storage::SettingsView& settings;
    int& popup;
    int& showAds;
    int& adStart;  // 1 while the banner phase is on (see interstitial.h)
    bool& loggedIntoGC;
    int& fbPopup;
    PostType& fbType;
    std::vector<std::string>& fontName;  // entry 1 is the game font
    float& textOffset;                   // texts sit this far down on this device
    // A pressed button's feedback: the pulse and, with sound on, the touch effect.
    std::function<void(const eng::ObjRef&)> pressed;
};
void bindGameState(const GameState& state);
// The bound state; throws when start-up has not bound it.
GameState& game();

// Providers. Installing one replaces the current one; init*() installs the desktop
// provider when none is installed.
void setAdNetwork(std::unique_ptr<AdNetwork> provider);
void setSocialClient(std::unique_ptr<SocialClient> provider);
void setGameNetwork(std::unique_ptr<GameNetwork> provider);
AdNetwork& adNetwork();
SocialClient& socialClient();
GameNetwork& gameNetwork();
// Drops every provider (tests boot the game several times in one process).
void resetProviders();

// Advertising.
void initAds();
void showBannerAds();
void hideAds();
void showFullscreenAds();
void showRewardAd();
void adListener(const AdEvent& event);

// Remote flags: one GET of the configuration document when an address is set.
void requestRemoteConfig(const std::string& url);
// The answer to that request.
void configListener(bool isError, const std::string& body);

// Game services: leaderboard of the total score and the milestone achievements.
// The test switch makes the desktop login fail (set before start-up).
void setGameServicesLoginFails(bool fail);
void initGameCenter();
// The login handler of the game-services client.
void gameCenterLogin(bool isError, const std::string& errorCode);
void setHighScore(long long totalScore);
void unlockAchievement(const std::string& id);
// 1..7 for a milestone level (5, 15, 50, 100, 200, 300, 400), otherwise 0.
int achievementForLevel(int levelNumber);
// Unlocks the achievement of a milestone level; false for any other level.
bool unlockLevelAchievement(int levelNumber);
// The leaderboard id and the seven achievements (configured ids, or the desktop's own).
std::string leaderboardId();
const std::vector<AchievementInfo>& achievements();
// What `vizbo --scores` prints: the desktop store's leaderboard and achievements.
std::string scoresReport();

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
void facebooklistener(const SocialEvent& event);
void processFBCommand();
// Posts waiting for a login, oldest first: "photo" or "about".
std::vector<std::string> pendingPosts();
// The stores the rating popup offers on a device model.
std::vector<std::string> ratingStores(const std::string& deviceModel);
// The game's own store page for a platform and device model: Amazon's on a Kindle Fire,
// Google Play's on Android, the App Store's elsewhere. The rating popup opens it.
enum class StorePage { AppStore, GooglePlay, Amazon };
StorePage storePageFor(const std::string& platform, const std::string& deviceModel);

}  // namespace services
