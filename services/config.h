// Values that identify the game to the services around it. They are build-time
// settings: pass -DVIZBO_AD_APP_KEY="..." (and so on) to the compiler to fill them in.
// An empty value means "not configured"; the hook that needs it says so in the log.
#pragma once

#include <array>
#include <string_view>

#ifndef VIZBO_AD_APP_KEY
#define VIZBO_AD_APP_KEY ""  // 48 hexadecimal digits, one key for Android and iOS
#endif
#ifndef VIZBO_SOCIAL_APP_ID
#define VIZBO_SOCIAL_APP_ID ""  // 15 decimal digits
#endif
#ifndef VIZBO_APP_STORE_PAGE
#define VIZBO_APP_STORE_PAGE ""
#endif
#ifndef VIZBO_GOOGLE_PLAY_PAGE
#define VIZBO_GOOGLE_PLAY_PAGE ""
#endif
#ifndef VIZBO_PROMO_PICTURE_URL
#define VIZBO_PROMO_PICTURE_URL ""
#endif
#ifndef VIZBO_FACEBOOK_PAGE
#define VIZBO_FACEBOOK_PAGE ""
#endif
#ifndef VIZBO_IOS_STORE_ID
#define VIZBO_IOS_STORE_ID ""
#endif
#ifndef VIZBO_NOOK_EAN
#define VIZBO_NOOK_EAN ""
#endif
#ifndef VIZBO_LEADERBOARD_ID
#define VIZBO_LEADERBOARD_ID ""  // 18 letters, digits or underscores
#endif
// The seven milestone achievements, in level order (5, 15, 50, 100, 200, 300, 400).
#ifndef VIZBO_ACHIEVEMENT_IDS
#define VIZBO_ACHIEVEMENT_IDS "", "", "", "", "", "", ""
#endif
#ifndef VIZBO_LEVEL_SERVER
#define VIZBO_LEVEL_SERVER ""  // base address of the level server, ends with "/"
#endif
#ifndef VIZBO_PHOTO_SERVER
#define VIZBO_PHOTO_SERVER ""  // base address of the photo server, a host of its own
#endif
#ifndef VIZBO_CONFIG_URL
#define VIZBO_CONFIG_URL ""  // the remote configuration document
#endif
#ifndef VIZBO_PROMO_LINK
#define VIZBO_PROMO_LINK ""  // store page advertised by the cross-promotion panel
#endif

namespace services::config {

inline constexpr std::string_view adAppKey = VIZBO_AD_APP_KEY;
inline constexpr std::string_view socialAppId = VIZBO_SOCIAL_APP_ID;
inline constexpr std::string_view appStorePage = VIZBO_APP_STORE_PAGE;
inline constexpr std::string_view googlePlayPage = VIZBO_GOOGLE_PLAY_PAGE;
inline constexpr std::string_view promoPictureUrl = VIZBO_PROMO_PICTURE_URL;
inline constexpr std::string_view facebookPage = VIZBO_FACEBOOK_PAGE;
inline constexpr std::string_view iosStoreId = VIZBO_IOS_STORE_ID;
inline constexpr std::string_view nookEan = VIZBO_NOOK_EAN;
inline constexpr std::string_view leaderboardId = VIZBO_LEADERBOARD_ID;
inline constexpr std::array<std::string_view, 7> achievementIds{VIZBO_ACHIEVEMENT_IDS};
inline constexpr std::array<int, 7> achievementLevels{5, 15, 50, 100, 200, 300, 400};
inline constexpr std::string_view levelServer = VIZBO_LEVEL_SERVER;
inline constexpr std::string_view photoServer = VIZBO_PHOTO_SERVER;
inline constexpr std::string_view configUrl = VIZBO_CONFIG_URL;
inline constexpr std::string_view promoLink = VIZBO_PROMO_LINK;

}  // namespace services::config
