/*
 * Times the adverts from two pieces of state: adStart, which levelShown sets and titleShown
 * clears, and a count kept in the settings that levelSolved raises. An interstitial needs both.
 * The showing itself is left to the ad hooks, called after a short delay.
 */
#include "services/interstitial.h"

#include "engine/platform.h"
#include "engine/timing.h"
#include "services/services.h"
#include "storage/settings.h"

namespace services {

DrawRange interstitialRange(std::string_view levelScene) {
    if (levelScene == "app2") return {3, 8};
    return {3, 5};
}

bool interstitialDue(int r, long long interstitialCnt, int adStart) {
    // Strictly below: with draws from 3 to 5, a count of 4 passes only on a 3, and a count of 6
    // passes on any draw.
    return r < interstitialCnt && adStart == 1;
}

void levelShown() {
    GameState& g = game();
    if (g.showAds != 1 || g.adStart != 0) return;
    g.adStart = 1;
    eng::after(500, [] { showBannerAds(); });
}

void titleShown() {
    GameState& g = game();
    if (g.adStart != 1) return;
    hideAds();
    g.adStart = 0;
}

void levelSolved(storage::SettingsView& settings, DrawRange range) {
    const long long count = settings.interstitialCnt() + 1;
    // Stored before the check, so a solve that shows nothing, even while adStart is 0, still
    // counts towards the next one.
    settings.setInterstitialCnt(count);
    const int r = eng::randomInt(range.low, range.high);
    if (!interstitialDue(r, count, game().adStart)) return;
    eng::after(300, [] { showFullscreenAds(); });
    settings.setInterstitialCnt(0);
}

}  // namespace services
