// Local test ads for the desktop. Nothing goes over the network: each type "loads"
// after a short delay, and what a show draws sits in the service layer, above the
// scenes and below alerts. Every event reaches the listener later, on the main thread,
// the way an SDK's callbacks would.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/platform.h"
#include "engine/timing.h"
#include "services/ads.h"
#include "services/art.h"

namespace services {

// No default case, so that compilers can warn when a new type has no name here; the return after
// the switch covers values outside the enum.
const char* adTypeName(AdType type) {
    switch (type) {
        case AdType::Banner:
            return "banner";
        case AdType::Interstitial:
            return "interstitial";
        case AdType::RewardedVideo:
            return "rewardedVideo";
    }
    return "";
}

const char* adPhaseName(AdPhase phase) {
    switch (phase) {
        case AdPhase::Init:
            return "init";
        case AdPhase::Loaded:
            return "loaded";
        case AdPhase::Displayed:
            return "displayed";
        case AdPhase::PlaybackBegan:
            return "playbackBegan";
        case AdPhase::PlaybackEnded:
            return "playbackEnded";
        case AdPhase::Hidden:
            return "hidden";
        case AdPhase::Closed:
            return "closed";
        case AdPhase::Clicked:
            return "clicked";
        case AdPhase::DataReceived:
            return "dataReceived";
        case AdPhase::Failed:
            return "failed";
    }
    return "";
}

namespace {

// Milliseconds, unlike the two durations below, which count whole seconds.
constexpr double kLoadMs = 1000;
constexpr int kInterstitialCloseAfter = 3;  // seconds
constexpr int kVideoSeconds = 15;
constexpr float kBannerW = 320, kBannerH = 50;

// Keeps one slot per ad type, at most one banner and at most one full-screen ad. A load turns a
// slot from idle to loading to loaded; showing a full-screen ad uses up its loaded state, and
// closing it starts the next load. The banner's slot stays loaded, so it can be hidden and shown
// again at once. All delayed work goes through later(), which ties it to the current start.
class DesktopAds : public AdNetwork {
  public:
    ~DesktopAds() override {
        // The key listener captures this object, so it must be gone before the object is. The
        // groups hang in the service layer and have to be taken out of it as well.
        disarmBack();
        for (auto* g : {&banner_, &fullscreen_})
            if (*g) (*g)->removeSelf();
    }

    void init(const std::string& /*appKey*/, bool /*testMode*/, AdListener listener) override {
        // A new start forgets the last one: its timers die with the old token.
        disarmBack();
        for (auto* g : {&banner_, &fullscreen_})
            if (*g) (*g)->removeSelf();
        banner_.reset();
        fullscreen_.reset();
        fullscreenType_.clear();
        // A slot left in the loading state would block load() for good, because the timer that
        // should finish it dies with the old token.
        slots_ = {};
        bannerWanted_ = false;
        // Has to be replaced before the emit and the loads below, which tie their timers to the
        // token current at that moment.
        alive_ = std::make_shared<int>(0);
        listener_ = std::move(listener);
        emit(AdPhase::Init);
        for (AdType t : {AdType::Banner, AdType::Interstitial, AdType::RewardedVideo}) load(t);
        publish();
    }

    bool isLoaded(AdType type) const override { return slot(type).loaded; }

    void load(AdType type) override {
        Slot& s = slot(type);
        // Repeated requests start no second timer and send no second Loaded event.
        if (s.loaded || s.loading) return;
        s.loading = true;
        later(kLoadMs, [this, type] {
            Slot& sl = slot(type);
            sl.loading = false;
            sl.loaded = true;
            emit(AdPhase::Loaded, type);
            // A banner asked for before it was loaded appears now, unless hide() withdrew the
            // request meanwhile.
            if (type == AdType::Banner && bannerWanted_) drawBanner();
        });
    }

    void show(AdType type) override {
        if (type == AdType::Banner) {
            bannerWanted_ = true;
            if (isLoaded(type))
                drawBanner();
            else
                load(type);
            return;
        }
        // One full-screen ad at a time; one that is not loaded is only asked for.
        if (fullscreen_ || !isLoaded(type)) {
            // Does nothing if this type is already loaded, so a request made while another ad is
            // up leaves its slot ready and is not remembered.
            load(type);
            return;
        }
        // The ad is used up here; with the flag still set, the load() in endFullscreen would
        // return early and no new Loaded event would follow.
        slot(type).loaded = false;
        if (type == AdType::Interstitial)
            drawInterstitial();
        else
            drawVideo();
        publish();
    }

    void hide(AdType type) override {
        if (type != AdType::Banner) return;
        // Cleared even when no banner is drawn yet, so that a load still under way does not bring
        // it up afterwards.
        bannerWanted_ = false;
        if (!banner_) return;
        banner_->removeSelf();
        banner_.reset();
        emit(AdPhase::Hidden, type);
        publish();
    }

  private:
    struct Slot {
        // The two flags are not set together: finishing a load clears one and sets the other.
        bool loaded = false, loading = false;
    };
    // The enum value is the index, 0 for the banner to 2 for the video, so a new ad type needs a
    // larger slots_ array.
    Slot& slot(AdType t) { return slots_[static_cast<size_t>(t)]; }
    const Slot& slot(AdType t) const { return slots_[static_cast<size_t>(t)]; }

    // Delayed steps die with the provider.
    void later(double ms, std::function<void()> fn) {
        // Weak on purpose: a timer that owned the token would keep it alive, and its step would
        // still run after a restart or after the provider is gone.
        std::weak_ptr<int> weak = alive_;
        eng::after(ms, [weak, fn = std::move(fn)] {
            if (weak.lock()) fn();
        });
    }
    void emit(AdPhase phase, AdType type = AdType::Banner) {
        AdEvent e{phase, type, ""};
        // Even with no delay the listener runs from a timer, after the calling method has
        // finished, so it can call load() or show() without re-entering a half-done step. The
        // event is copied because the local one is gone by then.
        later(0, [this, e] {
            if (listener_) listener_(e);
        });
    }
    void publish() {
        eng::publishState("adBanner", banner_ ? "shown" : "hidden");
        eng::publishState("adShowing", fullscreenType_);
    }

    void drawBanner() {
        // Both show() and a finished load lead here, so a repeated request keeps the banner that
        // is up and sends no second Displayed event.
        if (banner_) return;
        const art::Screen s = art::screen();
        banner_ = eng::newGroup();
        // Under any full-screen ad or toast that is up already.
        eng::serviceLayer().insert(banner_, 0);
        banner_->name = "adBanner";
        banner_->x = 160;
        // The group is placed by its centre: with the screen's bottom at 480 and a height of 50, y
        // is 455.
        banner_->y = s.bottom - kBannerH / 2;
        auto band = eng::newRect(banner_.get(), 0, 0, kBannerW, kBannerH);
        band->fill = eng::Color{250, 244, 226};
        band->stroke = eng::Color{236, 178, 62};
        band->strokeWidth = 2;
        band->name = "adBannerBand";
        auto tag = eng::newRect(banner_.get(), -118, 0, 76, 30);
        tag->fill = eng::Color{236, 178, 62};
        art::label(banner_.get(), "TEST", -118, -3, 16);
        art::text(banner_.get(), "Test reklamı", 36, -12, 16, eng::Color{112, 40, 104});
        art::text(banner_.get(), "Dokun: tıklama denemesi", 36, 8, 11, eng::Color{150, 110, 140});
        band->addTouchListener([this](eng::DisplayObject&, const eng::Touch& t) {
            if (t.phase == eng::Phase::Ended) emit(AdPhase::Clicked, AdType::Banner);
            return true;
        });
        emit(AdPhase::Displayed, AdType::Banner);
        publish();
    }

    // Expects no full-screen ad to be up, which show() checks. The group it stores also serves
    // countdown() as the mark of the current ad.
    std::shared_ptr<eng::Group> beginFullscreen(const std::string& name, const std::string& type) {
        fullscreen_ = eng::newGroup(&eng::serviceLayer());
        fullscreen_->name = name;
        fullscreenType_ = type;
        art::backdrop(fullscreen_.get(), 0.72f);
        art::panel(fullscreen_.get(), 300, 380);
        return fullscreen_;
    }

    // The single way out for the close button, the skip button and the back key. The back key is
    // disarmed first, so a later press cannot end the ad twice, and the type is cleared before
    // publish() reports it.
    void endFullscreen(AdType type) {
        disarmBack();
        if (fullscreen_) fullscreen_->removeSelf();
        fullscreen_.reset();
        fullscreenType_.clear();
        emit(AdPhase::Closed, type);
        publish();
        // Ready again a moment after each show.
        load(type);
    }

    void drawInterstitial() {
        auto g = beginFullscreen("adInterstitial", "interstitial");
        art::label(g.get(), "Test Reklamı", 160, 110, 30);
        art::label(g.get(), "Tam ekran deneme reklamı", 160, 150, 14, eng::Color{250, 220, 150});
        auto card = eng::newImage(g.get(), "images/title.png", 220, 110);
        card->x = 160;
        card->y = 230;
        auto count = art::label(g.get(), "", 160, 322, 18);
        count->name = "adCountdown";
        emit(AdPhase::Displayed, AdType::Interstitial);
        // Close and back are offered after the count: for these 3 seconds no back action is armed,
        // so this ad does not handle the key.
        countdown(
            g, count, kInterstitialCloseAfter, [](int left) { return "Kapat: " + std::to_string(left); },
            [this, g, count] {
                art::setLabel(count, "");
                auto close = art::button(g.get(), "Kapat", false, 160, 360, 100,
                                         [this] { endFullscreen(AdType::Interstitial); });
                close->name = "adClose";
                armBack([this] { endFullscreen(AdType::Interstitial); });
            });
    }

    // Can be left from the start by the skip button or the back key. PlaybackEnded is sent only
    // when the count runs out, so a Closed event without it before means the video was skipped.
    void drawVideo() {
        auto g = beginFullscreen("adVideo", "rewardedVideo");
        art::label(g.get(), "Test Videosu", 160, 110, 30);
        art::label(g.get(), "Sonuna kadar izle, 150 altın kazan", 160, 148, 13, eng::Color{250, 220, 150});
        auto screenRect = eng::newRect(g.get(), 160, 235, 240, 135);
        screenRect->fill = eng::Color{24, 10, 30};
        screenRect->stroke = eng::Color{236, 178, 62};
        screenRect->strokeWidth = 2;
        auto count = art::label(g.get(), std::to_string(kVideoSeconds), 160, 218, 44);
        count->name = "adCountdown";
        // The progress bar fills from the left as the video plays.
        auto track = eng::newRect(g.get(), 160, 292, 220, 6);
        track->fill = eng::Color{70, 40, 80};
        auto bar = eng::newRect(g.get(), 50, 292, 220, 6);
        // With the anchor at the left edge, x = 50 is where the track begins (160 - 220 / 2), and
        // scaling grows the bar to the right.
        bar->anchorX = 0;
        bar->fill = eng::Color{236, 178, 62};
        bar->xScale = 0;
        bar->name = "adProgress";
        eng::TweenParams fill;
        // The same 15 seconds as the countdown, which takes 15 steps of 1000 ms, so the full bar
        // and the final text come together.
        fill.time = kVideoSeconds * 1000.0;
        fill.xScale = 1;
        eng::tween(bar, fill);
        auto skip = art::button(g.get(), "Geç", false, 160, 350, 100, [this] {
            // Closed before the end: no pay.
            endFullscreen(AdType::RewardedVideo);
        });
        skip->name = "adSkip";
        armBack([this] { endFullscreen(AdType::RewardedVideo); });
        emit(AdPhase::PlaybackBegan, AdType::RewardedVideo);
        countdown(
            g, count, kVideoSeconds, [](int left) { return std::to_string(left); },
            [this, g, count, skip] {
                art::setLabel(count, "Tebrikler!", 26);
                // The close button takes the same spot, so skip has to go first.
                skip->removeSelf();
                emit(AdPhase::PlaybackEnded, AdType::RewardedVideo);
                auto close = art::button(g.get(), "Kapat", true, 160, 350, 100,
                                         [this] { endFullscreen(AdType::RewardedVideo); });
                close->name = "adClose";
                armBack([this] { endFullscreen(AdType::RewardedVideo); });
            });
    }

    // While a full-screen ad shows its close or skip button, the back key acts as that
    // button, as it does on the game's own panels.
    void armBack(std::function<void()> action) {
        backAction_ = std::move(action);
        // One listener serves the whole ad. It looks up backAction_ at each press, so arming again
        // just swaps the action.
        if (backKey_) return;
        backKey_ = eng::addKeyListener([this](const eng::KeyEvent& e) {
            // False leaves the key to other listeners; while armed, every phase of it is taken,
            // but the action waits for the release.
            if (e.key != eng::Key::Back || !backAction_) return false;
            if (e.phase == eng::KeyPhase::Up) {
                // Called through a copy, since disarmBack() clears backAction_ and would destroy
                // the closure while it is running.
                auto action = backAction_;  // it disarms the key
                action();
            }
            return true;
        });
    }
    void disarmBack() {
        if (backKey_) eng::removeKeyListener(backKey_);
        // Zero means no listener, so disarming twice, or with nothing armed, does no harm.
        backKey_ = 0;
        backAction_ = nullptr;
    }

    // A visible count of whole seconds; `done` runs when it reaches 0, unless the ad
    // was closed meanwhile.
    void countdown(const std::shared_ptr<eng::Group>& g, const std::shared_ptr<eng::Text>& text, int seconds,
                   std::function<std::string(int)> format, std::function<void()> done) {
        // Shows the number at once and then steps down each second: from 3 it shows 3, 2, 1 and
        // calls done after 3 seconds, without showing 0.
        art::setLabel(text, format(seconds));
        std::weak_ptr<eng::Group> weak = g;
        later(1000, [this, weak, text, seconds, format, done] {
            auto live = weak.lock();
            // The comparison is what detects a closed ad: the done closures hold the group
            // themselves, so the weak pointer can still lock after the group has left the screen.
            if (!live || live != fullscreen_) return;
            if (seconds <= 1) {
                done();
                return;
            }
            countdown(live, text, seconds - 1, format, done);
        });
    }

    AdListener listener_;
    std::array<Slot, 3> slots_{};
    bool bannerWanted_ = false;
    std::shared_ptr<eng::Group> banner_, fullscreen_;
    std::string fullscreenType_;
    eng::KeyListenerId backKey_ = 0;
    std::function<void()> backAction_;
    // Set from the start, because later() drops every step while the token is null.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<AdNetwork> makeDesktopAds() {
    return std::make_unique<DesktopAds>();
}

}  // namespace services
