// The advertising network as the game sees it: one small interface with a banner, an
// interstitial and a rewarded video. A phone port puts its ad SDK behind it; the
// desktop has local test ads that a player and a test can watch working.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace services {

enum class AdType { Banner, Interstitial, RewardedVideo };
// "banner", "interstitial", "rewardedVideo": the type as events name it.
const char* adTypeName(AdType type);

enum class AdPhase {
    Init,
    Loaded,
    Displayed,
    PlaybackBegan,
    PlaybackEnded,
    Hidden,
    Closed,
    Clicked,
    DataReceived,
    Failed,
};
// "init", "loaded", "displayed", "playbackBegan", "playbackEnded", "hidden", "closed",
// "clicked", "dataReceived", "failed": the phase as the log lines name it.
const char* adPhaseName(AdPhase phase);

// What the network reports: a phase, the ad type (any for Init) and, for DataReceived,
// its data.
struct AdEvent {
    AdPhase phase = AdPhase::Init;
    AdType type = AdType::Banner;
    std::string data;
};
using AdListener = std::function<void(const AdEvent&)>;

class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    // Events arrive later, one at a time, on the main thread.
    virtual void init(const std::string& appKey, bool testMode, AdListener listener) = 0;
    virtual bool isLoaded(AdType type) const = 0;
    virtual void load(AdType type) = 0;
    // The banner sits at the bottom of the screen; the others cover it.
    virtual void show(AdType type) = 0;
    virtual void hide(AdType type) = 0;
};

// Test ads drawn in the service layer; each type loads about a second after start and
// after each show.
std::unique_ptr<AdNetwork> makeDesktopAds();

}  // namespace services
