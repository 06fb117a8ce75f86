// Hooks to the services around the game: advertising, game services and the social
// network. On the desktop none of these SDKs exists; each hook does what the desktop
// can (open an address, log) and the game goes on.
#pragma once

#include <string>

namespace services {

// Advertising.
void initAds();
void showBannerAds();
void hideAds();
void showFullscreenAds();
void showRewardAd();

// Game services: leaderboard of the total score and the milestone achievements.
void initGameCenter();
void setHighScore(long long totalScore);
void unlockAchievement(const std::string& id);

// Social prompts and sharing.
void initSocial();
void offerPrompt();

}  // namespace services
