// Which advert shows around the levels, and when. The whole rule is here; the level and
// the title only say that they were shown or that a level was solved.
//
// Banner: sits at the bottom of a level. When the remote flag showAds is 1, the first
//   level scene shown after the title asks for it half a second later, and the banner
//   phase is on (adStart 1) until the title hides the banner again.
// Interstitial: at each right answer the level counts itself in
//   settings.interstitialCnt (a box without the count counts from 1) and draws r from
//   its scene's range: "app" 3 to 5, "app2" 3 to 8. When r is below the count and the
//   banner phase is on, the interstitial shows 300 ms later and the count starts over
//   from 0. The count is saved with the level's completion.
// Rewarded video: only the shop's row offers it; its end pays kRewardCoins, once per
//   show, and says so in an alert.
#pragma once

#include <string_view>

namespace storage {
class SettingsView;
}

namespace services {

inline constexpr long long kRewardCoins = 150;

struct DrawRange {
    int low = 3;
    int high = 5;
};
// The range of a level scene ("app" or "app2"; any other name gets that of "app").
DrawRange interstitialRange(std::string_view levelScene);

// Whether a solved level earns the interstitial: the draw r against the count.
bool interstitialDue(int r, long long interstitialCnt, int adStart);

// A level scene was shown: starts the banner phase when it is due.
void levelShown();
// The title was shown: ends the banner phase.
void titleShown();
// A level was solved: counts it and shows the interstitial when it is due. Writes
// nothing; the caller saves the settings with the completion.
void levelSolved(storage::SettingsView& settings, DrawRange range);

}  // namespace services
