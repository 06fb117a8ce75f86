// The desktop has no ad SDK, no social SDK and no game-services client: every hook
// keeps the game's side of the rule (counters, coins, alerts) and logs what the SDK
// would have been asked to do.
#include "services/services.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/platform.h"
#include "services/config.h"
#include "storage/settings.h"

namespace services {

namespace {

std::string configured(std::string_view value) {
    return value.empty() ? std::string("(not configured)") : std::string(value);
}

// A member of the configuration document read as a number: a number, or a text that
// holds one. Anything else is no value.
bool numberOf(const nlohmann::json& v, double& out) {
    if (v.is_number()) {
        out = v.get<double>();
        return true;
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        try {
            size_t used = 0;
            out = std::stod(s, &used);
            return used == s.size();
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

bool sdkReady = false;  // the social SDK never finishes initialising on the desktop

std::optional<GameState> g_state;

GameState& game() {
    if (!g_state) throw std::logic_error("services: the game state is not bound");
    return *g_state;
}

}  // namespace

void bindGameState(const GameState& state) {
    g_state.emplace(state);
}

// ---- Advertising ---------------------------------------------------------------------

void initAds() {
    const std::string platform = eng::platformName();
    const bool mobile = platform == "Android" || platform == "iPhone OS";
    if (!mobile) {
        eng::log("ads: no ad SDK on " + platform + ", the ad hooks only log");
        return;
    }
    eng::log("ads: starting the ad SDK with app key " + configured(config::adAppKey) + ", test mode off");
}

void showBannerAds() {
    eng::log("ads: show the banner at the bottom of the screen");
}

void hideAds() {
    eng::log("ads: hide the banner");
}

void showFullscreenAds() {
    // Nothing is ever loaded here, so this is the "ask the SDK to load one" path.
    eng::log("ads: no interstitial loaded, asking the SDK to load one");
}

void showRewardAd() {
    eng::log("ads: no rewarded video loaded, asking the SDK to load one");
}

void adListener(const AdEvent& event) {
    const std::string& phase = event.phase;
    if (phase == "init") {
        eng::log("ads: initialisation succeeded");
    } else if (phase == "loaded") {
        eng::log("ads: loaded " + event.type);
    } else if (phase == "displayed" || phase == "playbackBegan" || phase == "hidden" || phase == "closed") {
        eng::log("ads: " + phase + " " + event.type);
    } else if (phase == "playbackEnded") {
        // The end of a playback pays, whatever ad type reports it.
        auto& settings = game().settings;
        settings.addCoins(150);
        settings.save();
        eng::setActivityIndicator(false);
        eng::showAlert("Tebrikler", "150 Altın satın kazandınız!", {"Tamam"});
    } else if (phase == "clicked") {
        eng::log("ads: clicked " + event.type);
    } else if (phase == "dataReceived") {
        eng::log("ads: data received " + event.data);
    } else if (phase == "failed") {
        eng::log("ads: " + event.type + " failed to load");
    } else {
        eng::log("ads: event " + phase);
    }
}

void configListener(bool isError, const std::string& body) {
    if (isError) {
        eng::log("Network error!");
        return;
    }
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    auto it = doc.find("config");
    if (it == doc.end() || !it->is_object()) return;
    auto& g = game();
    double v = 0;
    if (it->contains("popup") && numberOf((*it)["popup"], v) && v != g.popup) g.popup = static_cast<int>(v);
    if (it->contains("showAds") && numberOf((*it)["showAds"], v) && v == 1) g.showAds = 1;
}

// ---- Game services -------------------------------------------------------------------

void initGameCenter() {
    eng::log("game services: no client on " + eng::platformName() + ", reports are only logged");
}

void gameCenterLogin(bool isError, const std::string& errorCode) {
    auto& g = game();
    if (isError) {
        eng::log("Error Code: " + errorCode);
        g.loggedIntoGC = false;
        return;
    }
    g.loggedIntoGC = true;
}

void setHighScore(long long totalScore) {
    eng::log("game services: leaderboard " + configured(config::leaderboardId) + " score " +
             std::to_string(totalScore));
}

void unlockAchievement(const std::string& id) {
    // The unlock's result handler only logs the identifier.
    eng::log("game services: unlock achievement " + (id.empty() ? std::string("(not configured)") : id));
}

int achievementForLevel(int levelNumber) {
    for (size_t i = 0; i < config::achievementLevels.size(); ++i) {
        if (config::achievementLevels[i] == levelNumber) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool unlockLevelAchievement(int levelNumber) {
    const int k = achievementForLevel(levelNumber);
    if (k == 0) return false;
    eng::log("game services: level " + std::to_string(levelNumber) + " milestone reached");
    unlockAchievement(std::string(config::achievementIds[static_cast<size_t>(k - 1)]));
    return true;
}

// ---- Social --------------------------------------------------------------------------

namespace {

enum FbCommand { kNone = 0, kPostPhoto = 1, kPostAbout = 2 };
int fbCommand = kNone;

bool isKindleFire(const std::string& model) {
    for (const char* m : {"Kindle Fire", "WFJWI", "KFTT", "KFOT", "KFJWA", "KFJWI"}) {
        if (model == m) return true;
    }
    return false;
}

}  // namespace

void initSocial() {
    sdkReady = false;
    fbCommand = kNone;
    if (config::socialAppId.empty()) {
        eng::log("facebook: no social app id configured, posts are not defined");
        return;
    }
    eng::log("facebook: no social SDK on " + eng::platformName());
}

void checkFBLogin() {
    if (!sdkReady) {
        eng::log("Please wait for facebook to finish initializing before checking the current access token");
        return;
    }
}

void postmymsg() {
    fbCommand = kPostPhoto;
    checkFBLogin();
}

void postabout() {
    fbCommand = kPostAbout;
    checkFBLogin();
}

void offerPrompt(const PromptHooks& hooks) {
    auto& g = game();
    const int r = eng::randomInt(1, 2);
    if (!g.settings.liked() && r == 1 && g.fbPopup == 0) {
        eng::showAlert("Facebook'ta paylaşın...", "...ve 100 bedava altın alın!", {"Evet Lütfen!", "Hayır!"},
                       [hooks](int button) {
                           auto& gl = game();
                           gl.fbPopup = 1;
                           if (button != 1) return;
                           // Counted from the stored balance, so no grant made meanwhile is lost.
                           gl.settings.addCoins(100);
                           if (hooks.coinsChanged) hooks.coinsChanged();
                           gl.settings.setLiked(true);
                           gl.fbType = "about";
                           postabout();
                           gl.settings.save();
                           if (!config::facebookPage.empty()) eng::openUrl(std::string(config::facebookPage));
                       });
        return;
    }
    if (!g.settings.rated() && r == 2) {
        eng::showAlert("Oyunu beğendiniz mi?", "Puanlayın ve diğer kişilerin görmesini sağlayın!",
                       {"Tamam!", "Şimdi değil!"}, [hooks](int button) {
                           auto& gl = game();
                           gl.fbPopup = 1;
                           if (button != 1) return;
                           gl.settings.setRated(true);
                           if (hooks.saveProgress) hooks.saveProgress();
                           // Kindle Fire devices are offered Amazon's store alone.
                           const std::string model = eng::deviceModel();
                           if (isKindleFire(model)) {
                               eng::log("rating: Amazon store only for " + model);
                               eng::showRatingPopup("");
                           } else {
                               eng::showRatingPopup(std::string(config::googlePlayPage));
                           }
                       });
    }
}

}  // namespace services
