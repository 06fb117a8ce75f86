// The game's side of the services: the rules of the ad hooks, the reward, the remote
// flags, the game-services reports and the social posts and prompts. The providers
// behind the interfaces do the rest (the desktop ones draw and store locally).
#include "services/services.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/http.h"
#include "engine/platform.h"
#include "engine/timing.h"
#include "services/config.h"
#include "services/interstitial.h"
#include "services/toast.h"
#include "storage/settings.h"

namespace services {

namespace {

std::string configured(std::string_view value) {
    return value.empty() ? std::string("(not configured)") : std::string(value);
}

struct Providers {
    std::unique_ptr<AdNetwork> ads;
    std::unique_ptr<SocialClient> social;
    std::unique_ptr<GameNetwork> games;
};
Providers& providers() {
    static Providers p;
    return p;
}

bool loginFails = false;

// A member of the configuration document as a flag: a number, or a text that holds
// one, and only a finite 0 or 1 counts. NaN, infinities, huge values, fractions and
// other text are no value (a NaN cast to int is undefined).
bool flagOf(const nlohmann::json& v, int& out) {
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        try {
            size_t used = 0;
            d = std::stod(s, &used);
            if (used != s.size()) return false;
        } catch (const std::exception&) {
            return false;
        }
    } else {
        return false;
    }
    if (!std::isfinite(d) || (d != 0 && d != 1)) return false;
    out = d == 1 ? 1 : 0;
    return true;
}

void publishFlags() {
    auto& g = game();
    eng::publishState("popup", g.popup);
    eng::publishState("showAds", g.showAds);
}

// The rewarded video pays once per show. Providers differ in what they report around
// the end of playback: one reports "displayed", another "playbackBegan", some both; each
// of them, and the "closed" or "hidden" that ends a show, opens the way for the next pay.
bool rewardPaid = false;

}  // namespace

// ---- Game state ----------------------------------------------------------------------

namespace {
std::optional<GameState> g_state;
}

void bindGameState(const GameState& state) {
    g_state.emplace(state);
}

GameState& game() {
    if (!g_state) throw std::logic_error("services: the game state is not bound");
    return *g_state;
}

// ---- Providers ---------------------------------------------------------------------

void setAdNetwork(std::unique_ptr<AdNetwork> provider) {
    providers().ads = std::move(provider);
}
void setSocialClient(std::unique_ptr<SocialClient> provider) {
    providers().social = std::move(provider);
}
void setGameNetwork(std::unique_ptr<GameNetwork> provider) {
    providers().games = std::move(provider);
}
AdNetwork& adNetwork() {
    if (!providers().ads) providers().ads = makeDesktopAds();
    return *providers().ads;
}
SocialClient& socialClient() {
    if (!providers().social) providers().social = makeDesktopSocial();
    return *providers().social;
}
GameNetwork& gameNetwork() {
    if (!providers().games) providers().games = makeDesktopGameNetwork(achievements(), loginFails);
    return *providers().games;
}
void resetProviders() {
    providers() = Providers{};
    resetToasts();
}

// ---- Advertising ---------------------------------------------------------------------

void initAds() {
    const std::string platform = eng::platformName();
    const bool mobile = platform == "Android" || platform == "iPhone OS";
    // Phones get the configured key; the desktop shows its own test ads without one.
    const std::string key = mobile ? std::string(config::adAppKey) : std::string();
    if (mobile) eng::log("ads: starting with app key " + configured(config::adAppKey) + ", test mode off");
    rewardPaid = false;
    resetToasts();
    adNetwork().init(key, false, adListener);
    publishFlags();
}

void showBannerAds() {
    adNetwork().show(AdType::Banner);
}

void hideAds() {
    adNetwork().hide(AdType::Banner);
}

void showFullscreenAds() {
    if (adNetwork().isLoaded(AdType::Interstitial)) {
        adNetwork().show(AdType::Interstitial);
        return;
    }
    eng::log("ads: no interstitial loaded, asking for one");
    adNetwork().load(AdType::Interstitial);
}

void showRewardAd() {
    if (adNetwork().isLoaded(AdType::RewardedVideo)) {
        adNetwork().show(AdType::RewardedVideo);
        eng::log("showing reward ad");
        return;
    }
    eng::log("ads: no rewarded video loaded, asking for one");
    adNetwork().load(AdType::RewardedVideo);
}

namespace {

void payReward(AdType type) {
    // Only a rewarded video pays, and once per show: another type reporting the
    // phase, or the same end reported twice, would hand out free coins.
    if (type != AdType::RewardedVideo) {
        eng::log(std::string("ads: playbackEnded from ") + adTypeName(type) + " pays nothing");
        return;
    }
    if (rewardPaid) {
        eng::log("ads: this video has paid already");
        return;
    }
    rewardPaid = true;
    const std::string coins = std::to_string(kRewardCoins);
    eng::log("ads: playbackEnded rewardedVideo, " + coins + " coins");
    auto& settings = game().settings;
    settings.addCoins(kRewardCoins);
    settings.save();
    eng::setActivityIndicator(false);
    eng::showAlert("Tebrikler", coins + " Altın kazandınız!", {"Tamam"});
}

}  // namespace

void adListener(const AdEvent& event) {
    const std::string phase = adPhaseName(event.phase);
    const std::string type = adTypeName(event.type);
    switch (event.phase) {
        case AdPhase::Init:
            eng::log("ads: initialisation succeeded");
            return;
        case AdPhase::Loaded:
            eng::log("ads: loaded " + type);
            return;
        case AdPhase::Displayed:
        case AdPhase::PlaybackBegan:
        case AdPhase::Hidden:
        case AdPhase::Closed:
            // Any of these comes before the next end: it may pay again.
            if (event.type == AdType::RewardedVideo) rewardPaid = false;
            eng::log("ads: " + phase + " " + type);
            return;
        case AdPhase::PlaybackEnded:
            payReward(event.type);
            return;
        case AdPhase::Clicked:
            eng::log("ads: clicked " + type);
            return;
        case AdPhase::DataReceived:
            eng::log("ads: data received " + event.data);
            return;
        case AdPhase::Failed:
            eng::log("ads: " + type + " failed to load");
            return;
    }
}

// ---- Remote flags ----------------------------------------------------------------------

void requestRemoteConfig(const std::string& url) {
    if (url.empty()) return;
    eng::HttpRequest req;
    req.url = url;
    req.maxBodyBytes = 64 * 1024;
    eng::httpRequest(req, [](const eng::HttpResponse& r) {
        if (r.isError && !r.error.empty()) eng::log("Remote configuration: " + r.error);
        configListener(r.isError, r.body);
    });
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
    int v = 0;
    if (it->contains("popup") && flagOf((*it)["popup"], v) && v != g.popup) g.popup = v;
    if (it->contains("showAds") && flagOf((*it)["showAds"], v) && v == 1) g.showAds = 1;
    publishFlags();
}

// ---- Game services -------------------------------------------------------------------

void setGameServicesLoginFails(bool fail) {
    loginFails = fail;
    // The desktop client takes the switch when it is made.
    providers().games.reset();
}

std::string leaderboardId() {
    return config::leaderboardId.empty() ? std::string("vizbo_total_score")
                                         : std::string(config::leaderboardId);
}

const std::vector<AchievementInfo>& achievements() {
    static const std::vector<AchievementInfo> list = [] {
        static constexpr const char* names[7] = {"İlk Adım",      "Isındın",        "Kelime Avcısı",
                                                 "Yüzüncü Bölüm", "Bulmaca Ustası", "Kelime Kurdu",
                                                 "Vizbo Efsanesi"};
        std::vector<AchievementInfo> out;
        for (size_t i = 0; i < config::achievementLevels.size(); ++i) {
            const int level = config::achievementLevels[i];
            std::string id(config::achievementIds[i]);
            if (id.empty()) id = "vizbo_level_" + std::to_string(level);
            out.push_back({id, names[i], level});
        }
        return out;
    }();
    return list;
}

void initGameCenter() {
    gameNetwork().init("google", [](const GameNetworkEvent& e) { gameCenterLogin(e.isError, e.errorCode); });
}

void gameCenterLogin(bool isError, const std::string& errorCode) {
    auto& g = game();
    g.loggedIntoGC = !isError;
    eng::publishState("loggedIntoGC", g.loggedIntoGC ? 1.0 : 0.0);
    if (isError) eng::log("Error Code: " + errorCode);
}

void setHighScore(long long totalScore) {
    eng::log("game services: leaderboard " + leaderboardId() + " score " + std::to_string(totalScore));
    gameNetwork().setHighScore(leaderboardId(), totalScore);
}

void unlockAchievement(const std::string& id) {
    eng::log("game services: unlock achievement " + id);
    // The unlock's result handler only logs the identifier.
    gameNetwork().unlockAchievement(
        id, [](const GameNetworkEvent& e) { eng::log("game services: achievement unlocked " + e.data); });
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
    unlockAchievement(achievements()[static_cast<size_t>(k - 1)].id);
    return true;
}

std::string scoresReport() {
    std::string out;
    if (!describeGameNetworkStore(achievements(), out))
        out =
            "No scores stored yet in " + eng::pathFor(kGameNetworkStoreFile, eng::BaseDir::Documents) + "\n";
    return out;
}

// ---- Social --------------------------------------------------------------------------

namespace {

enum FbCommand { kNone = 0, kPostPhoto = 1, kPostAbout = 2 };

// A post waiting to be made, with what it needs: each carries its own kind, so one
// tapped while another waits for the login does not drop the other.
struct PendingPost {
    FbCommand command = kNone;
    PostType type = PostType::About;  // as fbType was when it was asked for
    std::string screenshot;           // the photo post's picture
};
std::vector<PendingPost> pending;
bool postsDefined = false;

const std::vector<std::string>& loginPermissions() {
    static const std::vector<std::string> p{"email", "user_birthday"};
    return p;
}

void addPending(PendingPost post) {
    // One of each kind: a newer share replaces an older one still waiting.
    std::erase_if(pending, [&post](const PendingPost& p) { return p.command == post.command; });
    pending.push_back(std::move(post));
}

void sendAbout() {
    const bool android = eng::platformName() == "Android";
    GraphRequest req;
    req.path = "me/feed";
    req.method = "POST";
    req.fields = {
        {"message", "Zerpil Vizbo! oynuyorum..."},
        {"name", "iOS ve Android için mevcut."},
        {"caption", android ? "Google Play'den şimdi indir ve oyna!" : "App Store'dan şimdi indir ve oyna!"},
        {"link", std::string(android ? config::googlePlayPage : config::appStorePage)},
        {"picture", std::string(config::promoPictureUrl)},
    };
    socialClient().request(req);
}

bool sendPhoto(const std::string& screenshot) {
    if (screenshot.empty() || !eng::fileExists(screenshot)) {
        eng::log("Screenshot " + screenshot + " missing, the photo post is not sent");
        return false;
    }
    GraphRequest req;
    req.path = "me/photos";
    req.method = "POST";
    req.fields = {{"message", "Vizbo oynuyorum. Burada takıldım, yardım eder misin?"}};
    req.attachment = screenshot;
    socialClient().request(req);
    return true;
}

bool isKindleFire(const std::string& model) {
    for (const char* m : {"Kindle Fire", "WFJWI", "KFTT", "KFOT", "KFJWA", "KFJWI"}) {
        if (model == m) return true;
    }
    return false;
}

// No Amazon page is configured: the popup offers Amazon's store by itself.
std::string storePageAddress(StorePage page) {
    switch (page) {
        case StorePage::AppStore:
            return std::string(config::appStorePage);
        case StorePage::GooglePlay:
            return std::string(config::googlePlayPage);
        case StorePage::Amazon:
            break;
    }
    return "";
}

}  // namespace

void initSocial() {
    pending.clear();
    SocialClient& client = socialClient();
    postsDefined = !config::socialAppId.empty() || !client.needsAppId();
    if (!postsDefined) {
        eng::log("facebook: no social app id configured, posts are not defined");
        return;
    }
    client.init(std::string(config::socialAppId), facebooklistener);
}

void checkFBLogin() {
    SocialClient& client = socialClient();
    if (!client.isActive()) {
        eng::log("Please wait for facebook to finish initializing before checking the current access token");
        return;
    }
    if (client.accessToken().empty()) {
        eng::log("Need to log in!");
        client.login(loginPermissions());
        return;
    }
    eng::log("Already logged in with necessary permissions");
    processFBCommand();
}

void facebooklistener(const SocialEvent& event) {
    if (event.type == "session") {
        if (event.phase == "login") {
            processFBCommand();
        } else {
            // The player said no (or the login broke): what waited for it is given up, so
            // that a later login for something else does not post it unasked.
            eng::log("error logging in");
            pending.clear();
        }
    } else if (event.type == "request") {
        eng::log(event.isError ? "facebook: post failed: " + event.response
                               : "facebook: posted " + event.response);
    }
}

void processFBCommand() {
    std::vector<PendingPost> now = std::move(pending);
    pending.clear();
    for (const PendingPost& p : now) {
        if (p.command == kPostAbout && p.type == PostType::About) sendAbout();
        if (p.command == kPostPhoto && p.type == PostType::Logo) sendPhoto(p.screenshot);
    }
}

std::vector<std::string> pendingPosts() {
    std::vector<std::string> out;
    for (const PendingPost& p : pending) out.push_back(p.command == kPostPhoto ? "photo" : "about");
    return out;
}

void postmymsg() {
    if (!postsDefined) return;
    auto& g = game();
    const std::string file = "screenshot" + std::to_string(g.settings.photo()) + ".jpg";
    addPending({kPostPhoto, g.fbType, eng::pathFor(file, eng::BaseDir::Temporary)});
    checkFBLogin();
}

void postabout() {
    if (!postsDefined) return;
    addPending({kPostAbout, PostType::About, ""});
    checkFBLogin();
}

StorePage storePageFor(const std::string& platform, const std::string& deviceModel) {
    if (isKindleFire(deviceModel)) return StorePage::Amazon;
    return platform == "Android" ? StorePage::GooglePlay : StorePage::AppStore;
}

std::vector<std::string> ratingStores(const std::string& deviceModel) {
    // Kindle Fire devices are offered Amazon's store alone.
    if (isKindleFire(deviceModel)) return {"amazon"};
    return {"ios:" + configured(config::iosStoreId), "nook:" + configured(config::nookEan), "google",
            "samsung", "nook"};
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
                           gl.fbType = PostType::About;
                           postabout();
                           gl.settings.save();
                           if (config::facebookPage.empty())
                               eng::log("facebook: no page address configured, nothing to open");
                           else
                               eng::openUrl(std::string(config::facebookPage));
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
                           const std::string model = eng::deviceModel();
                           std::string list;
                           for (const std::string& s : ratingStores(model))
                               list += (list.empty() ? "" : ", ") + s;
                           eng::log("rating: stores offered on " + model + ": " + list);
                           eng::showRatingPopup(storePageAddress(storePageFor(eng::platformName(), model)));
                       });
    }
}

}  // namespace services
