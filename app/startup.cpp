#include "app/startup.h"

#include <memory>
#include <string>

#include "app/desktop_back.h"
#include "content/level_list.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/level.h"
#include "scenes/scenes.h"
#include "services/services.h"
#include "shell/addresses.h"
#include "shell/config.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "storage/box_files.h"
#include "storage/boxes.h"
#include "storage/download_box.h"
#include "storage/progress.h"
#include "util/constants.h"

namespace app {

const std::vector<std::pair<std::string, std::string>>& soundTable() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"solved", "sounds/right.mp3"},  {"wrong", "sounds/wrong.mp3"},
        {"intro", "sounds/sweep.mp3"},   {"ring", "sounds/ring.mp3"},
        {"7", "sounds/touch1.mp3"},      {"9", "sounds/touch3.mp3"},
        {"8", "sounds/touch4.mp3"},      {"11", "sounds/touch5.mp3"},
        {"10", "sounds/touch2.mp3"},     {"coinup", "sounds/coinup.mp3"},
        {"hintup", "sounds/hintup.mp3"}, {"1", "sounds/w1.mp3"},
        {"4", "sounds/w4.mp3"},          {"2", "sounds/w2.mp3"},
        {"3", "sounds/w3.mp3"},          {"5", "sounds/w5.mp3"},
        {"6", "sounds/w6.mp3"},          {"spent", "sounds/spent.mp3"},
        {"woosh", "sounds/whoosh.mp3"},  {"applause", "sounds/applause.mp3"},
    };
    return table;
}

namespace {

const char* const kSaveFailureTitle = "İlerleme kaydedilemiyor";

std::string saveFailureMessage(storage::SaveFailure why) {
    switch (why) {
        case storage::SaveFailure::DiskFull:
            return "Diskte yer kalmadığı için ilerlemeniz kaydedilemiyor. Yer açtığınızda oyun kaydetmeyi "
                   "sürdürür.";
        case storage::SaveFailure::NoPermission:
            return "Kayıt klasörüne yazma izni olmadığı için ilerlemeniz kaydedilemiyor.";
        default:
            return "Bir disk hatası nedeniyle ilerlemeniz kaydedilemiyor.";
    }
}

const char* failureName(storage::SaveFailure why) {
    switch (why) {
        case storage::SaveFailure::DiskFull:
            return "the disk is full";
        case storage::SaveFailure::NoPermission:
            return "no permission to write";
        default:
            return "a disk error";
    }
}

// A save that failed (on the writer thread too) is told to the player once a run, when
// no other alert is open; the game plays on and later saves try again.
void watchSaveFailures(shell::Context& g) {
    storage::takeSaveFailure();  // one from an earlier start in this process is not this run's
    auto pending = std::make_shared<storage::SaveFailure>(storage::SaveFailure::None);
    eng::addFrameListener([pending, &g] {
        if (g.saveFailureTold) return;
        if (*pending == storage::SaveFailure::None) *pending = storage::takeSaveFailure();
        if (*pending == storage::SaveFailure::None || eng::alertOpen()) return;
        g.saveFailureTold = true;
        eng::log(std::string("Progress cannot be saved (") + failureName(*pending) + "), the player is told");
        eng::showAlert(kSaveFailureTitle, saveFailureMessage(*pending), {"Tamam"});
    });
}

}  // namespace

void startup(shell::Context& g) {
    // The status bar, the idle timer and the ambient audio mode are the window's
    // business on the desktop. The engine seeds the shared random generator when it
    // starts: from the clock, or from --seed so that a headless run repeats exactly.
    g = shell::Context{};
    shell::bindContext(&g);
    g.osTarget = "iOS";

    // Scenes, the helper module (error listener, advertising), then the services.
    level::registerScenes(g);
    scenes::registerScenes(g);
    installDesktopBack();
    eng::setUnhandledErrorListener(shell::myUnhandledErrorListener);
    services::bindGameState({g.settings, g.popup, g.showAds, g.adStart, g.loggedIntoGC, g.fbPopup, g.fbType,
                             g.fontName, g.o, [](const eng::ObjRef& button) {
                                 shell::doink(button);
                                 shell::playEffect("9");
                             }});
    services::initAds();

    storage::sweepTemporaryFiles();
    storage::clearUnreadableBoxFault();
    watchSaveFailures(g);
    g.settings = storage::Settings::open();
    // A settings file that exists but cannot be read is no first run: stop, touching nothing.
    if (!storage::unreadableBoxFault().empty()) return;
    const bool hadFirst = g.settings.hasFirst();

    g.adTimer = eng::now() - 450000;
    g.rateTimer = eng::now();
    g.platformName = eng::platformName();
    g.device = eng::deviceModel();

    shell::ScreenClass screen = shell::classifyScreen(
        g.device, eng::screenPixelHeight(), eng::visibleContentWidth(), eng::visibleContentHeight());
    g.model = screen.model;
    g.osTarget = screen.osTarget;
    g.xO = screen.xO;
    g.yO = screen.yO;
    g.o = shell::textOffset(eng::isSimulator(), g.platformName);

    // A missing file is logged by the engine and the effect stays silent.
    for (const auto& [key, file] : soundTable()) g.sounds[key] = eng::loadSound(file);

    g.fontName = {"Impressed"};

    const auto playableDownloaded = [](int builtIn, int upTo) {
        const storage::DownloadBox download;
        const storage::OrderBox order;
        return content::playableDownloadedLevels(download, order, builtIn, upTo);
    };
    // A damaged settings file is no first run while the other boxes hold the player's
    // progress: the settings are made again from them, and nothing else is written.
    bool settingsRebuilt = false;
    if (!hadFirst && g.settings.setAsideOnOpen()) {
        settingsRebuilt = storage::rebuildSettings(g.settings, playableDownloaded);
        if (!storage::unreadableBoxFault().empty()) return;
    }
    if (settingsRebuilt) {
        g.firstRun = false;
    } else if (!hadFirst) {
        storage::regenerateProgress(g.settings, storage::Regenerate::FirstRun);
        g.firstRun = true;
    } else {
        if (g.settings.version() != util::APPVERSION) {
            storage::migrateVersion(g.settings, playableDownloaded);
        }
        g.firstRun = false;
        // Otherwise read only when a level list arrives or a downloaded level opens: one
        // that cannot be read must stop the game now, as the other boxes do, not later.
        const storage::DownloadBox download;
    }
    if (!storage::unreadableBoxFault().empty()) return;

    g.sound = g.settings.sound() ? 1 : 0;
    eng::setMasterVolume(static_cast<float>(g.sound));

    services::initGameCenter();
    if (util::ENABLEFACEBOOK) services::initSocial();
    services::requestRemoteConfig(shell::address(shell::Address::Config));

    eng::publishState("model", g.model);
    eng::publishState("osTarget", g.osTarget);
    eng::publishState("xO", g.xO);
    eng::publishState("yO", g.yO);
    eng::publishState("o", g.o);
    eng::publishState("firstRun", g.firstRun ? 1.0 : 0.0);

    eng::gotoScene("start", eng::Effect::None);
    if (settingsRebuilt)
        eng::showAlert("Ayarlar onarıldı",
                       "Ayar dosyanız bozulmuştu. Ulaştığınız bölüm ve indirdiğiniz bölümler diğer "
                       "kayıtlarınızdan geri getirildi; jetonlarınız ve diğer ayarlarınız başlangıç "
                       "değerlerine döndü.",
                       {"Tamam"});
}

void startup() {
    static shell::Context program;
    startup(program);
}

}  // namespace app
