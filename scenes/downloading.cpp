// New levels from the level server: levelListener checks and stores an announced level
// list and offers the download; the scene "downloading" fetches the photos of the new
// levels and makes them playable once every one of them is on disk.
#include <memory>
#include <string>
#include <vector>

#include "content/data.h"
#include "content/level_list.h"
#include "engine/http.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "scenes/scenes.h"
#include "shell/addresses.h"
#include "shell/globals.h"
#include "shell/scene_names.h"
#include "storage/download_box.h"

namespace scenes {

namespace {

const char* const kOfferTitle = "Güzel haber!";
const char* const kOfferMessage = "İndirmek için yeni bölümler var! Yeni bölümler indirilsin mi?";
const char* const kTitle = "Yeni bölümler indiriliyor...";
const char* const kErrorTitle = "İndirme tamamlanamadı";

// The error alert says what went wrong in the player's words; the log keeps the details.
const char* errorMessage(eng::HttpFailure failure) {
    switch (failure) {
        case eng::HttpFailure::Network:
            return "İnternete bağlanılamadı. Bağlantını kontrol edip daha sonra yeniden dene.";
        case eng::HttpFailure::Server:
            return "Sunucudan gelen dosyalar kullanılamadı. Daha sonra yeniden dene.";
        case eng::HttpFailure::Disk:
            return "Fotoğraflar cihazına kaydedilemedi; cihazında yer kalmamış olabilir. Biraz yer açıp "
                   "yeniden dene.";
        case eng::HttpFailure::Other:
            break;
    }
    return "Yeni bölümler şu an indirilemedi. Daha sonra yeniden dene.";
}

std::string progressText(int received, int total) {
    return "Fotoğraflar: " + std::to_string(received) + " / " + std::to_string(total);
}
// A photo is a small JPEG; anything larger is not one of ours.
constexpr size_t kMaxPhotoBytes = size_t{2} * 1024 * 1024;
constexpr size_t kMaxListBytes = size_t{4} * 1024 * 1024;

eng::DownloadOptions& photoOptions() {
    static eng::DownloadOptions options = [] {
        eng::DownloadOptions o;
        o.maxBodyBytes = kMaxPhotoBytes;
        o.jpegOnly = true;
        o.keepWholePhoto = true;  // what a failed visit stored is not fetched again
        o.syncEach = false;       // one flush of the whole batch before the levels open
        return o;
    }();
    return options;
}

struct Photo {
    std::string name;  // without ".jpg"
    std::string path;  // in the documents directory
};

class DownloadingScene : public eng::Scene {
  public:
    // Loading fixes what this visit fetches: the records the level update stored for
    // the levels announced when it began.
    explicit DownloadingScene(shell::Context& ctx) : ctx_(ctx) {
        // Part files of downloads cut short by a kill; those of transfers still running
        // (a visit that failed) are left alone.
        const int stale = eng::removeStaleDownloads(eng::baseDirPath(eng::BaseDir::Documents));
        if (stale > 0) eng::log("Removed " + std::to_string(stale) + " part files of earlier downloads");
        auto& s = ctx_.settings;
        got_ = s.gotLevels();
        target_ = s.totalLevels();
        const storage::DownloadBox download;
        for (int n = got_ + 1; n <= target_; ++n) {
            content::LevelRecord record;
            std::string fault;
            if (!download.holds(n)) {
                fault = "no stored record";
            } else if (download.at(n, record, fault)) {
                const std::vector<std::string> faults = content::recordFaults(record, true);
                if (!faults.empty()) fault = faults.front();
            }
            if (!fault.empty()) {
                eng::log("Level " + std::to_string(n) + ": " + fault + ", its photos cannot be fetched");
                broken_ = true;
                continue;
            }
            for (int k = 1; k <= record.photoCount; ++k) {
                const std::string& name = record.photoNames[static_cast<size_t>(k - 1)];
                photos_.push_back({name, eng::pathFor(name + ".jpg", eng::BaseDir::Documents)});
            }
        }
        total_ = static_cast<int>(photos_.size());
    }

    void create() override {
        auto& g = ctx_;
        auto bg =
            eng::newRect(&view(), 160, 240, eng::visibleContentWidth() + 2, eng::visibleContentHeight() + 2);
        bg->fill = {0, 0, 0};
        eng::newText(&view(), kTitle, 160, 210 + g.o, g.font(), 22);
        progress_ = eng::newText(&view(), progressText(0, total_), 160, 250 + g.o, g.font(), 22);
        progress_->name = "downloadProgress";
    }

    void didShow() override {
        eng::removePreviousScene(*this, "main");
        // A level scene made ahead for an old level number must not be reused afterwards.
        for (const char* name : {"app", "app2", "gameover"}) eng::removeScene(name);
        after(1000, [this] { downloadImages(); });
    }

  private:
    void downloadImages() {
        if (ended_) return;
        if (broken_) {
            onError("a stored record is broken", eng::HttpFailure::Server);
            return;
        }
        if (photos_.empty()) {
            finish();
            return;
        }
        const std::string base = shell::address(shell::Address::PhotoServer);
        const bool noServer = base.empty();
        std::weak_ptr<int> alive = alive_;
        for (const Photo& photo : photos_) {
            eng::log("Requested file: " + photo.name + ".jpg");
            const std::string name = photo.name;
            eng::httpDownload(
                noServer ? std::string() : base + "photos/" + photo.name + ".jpg", photo.path,
                [this, alive, name, noServer](const eng::HttpResponse& r) {
                    if (!alive.lock() || ended_) return;  // the visit is over
                    if (r.isError) {
                        onError(name + ".jpg: " + (noServer ? "no photo server address" : r.error),
                                r.failure);
                    } else {
                        if (r.kept) eng::log("Kept " + name + ".jpg, whole on disk already");
                        onReceived();
                    }
                },
                photoOptions());
        }
    }

    void onReceived() {
        ++received_;
        progress_->setText(progressText(received_, total_));
        eng::log("Downloaded " + std::to_string(received_));
        if (received_ == total_) finish();
    }

    // Every photo is stored: flush them and their folder once, then open the levels.
    void finish() {
        std::vector<std::string> paths;
        paths.reserve(photos_.size());
        for (const Photo& p : photos_) paths.push_back(p.path);
        std::weak_ptr<int> alive = alive_;
        eng::syncFiles(std::move(paths), [this, alive](bool ok) {
            if (!alive.lock() || ended_) return;
            if (!ok) {
                onError("the new photos could not be flushed to disk", eng::HttpFailure::Disk);
                return;
            }
            auto& g = ctx_;
            g.settings.setGotLevels(target_);
            g.settings.setComplete(false);
            g.settings.save();
            ended_ = true;
            eng::gotoScene("app", eng::Effect::FromBottom, 600);
        });
    }

    void onError(const std::string& why, eng::HttpFailure failure) {
        eng::log("Error" + std::to_string(received_));
        eng::log("Download of new levels: " + why);
        if (errorShown_) return;
        errorShown_ = true;
        eng::showAlert(kErrorTitle, errorMessage(failure), {"Tamam"}, bind([this](int) { leave(); }));
    }

    // "Tamam" or the back key on the error alert: back to the title; whatever arrives
    // later belongs to a visit that is over.
    void leave() {
        ended_ = true;
        eng::gotoScene("start", eng::Effect::FromBottom, 300);
    }

    shell::Context& ctx_;
    int got_ = 0, target_ = 0;
    std::vector<Photo> photos_;
    int total_ = 0;
    int received_ = 0;
    bool errorShown_ = false;
    bool broken_ = false;
    bool ended_ = false;
    std::shared_ptr<eng::Text> progress_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

void levelListener(shell::Context& ctx, const eng::HttpResponse& response) {
    if (response.isError || response.status < 200 || response.status > 299) {
        eng::log("Network error!");
        eng::log("Level list: " + (response.error.empty() ? "HTTP status " + std::to_string(response.status)
                                                          : response.error));
        return;
    }
    // The running download has fixed its levels; a list that arrives meanwhile would
    // change records under it.
    const char* const downloading = shell::sceneName(shell::SceneName::Downloading);
    if (eng::currentSceneName() == downloading) {
        eng::log("Level list dropped: new levels are downloading");
        return;
    }
    auto& g = ctx;
    storage::DownloadBox download;
    if (content::storeLevelList(response.body, g.settings, download) != content::ListOutcome::Stored) return;
    if (g.settings.totalLevels() <= g.settings.gotLevels()) return;
    eng::showAlert(kOfferTitle, kOfferMessage, {"Evet lütfen!", "Şimdi değil!"}, [downloading](int button) {
        if (button != 1) return;
        if (eng::currentSceneName() == downloading) return;
        // A visit left behind by a failed download counted other levels.
        eng::removeScene(downloading);
        eng::gotoScene(downloading, eng::Effect::FromTop, 100);
    });
}

void requestLevelList(shell::Context& ctx) {
    const std::string& base = shell::address(shell::Address::LevelServer);
    if (base.empty()) return;
    if (shell::address(shell::Address::PhotoServer).empty()) {
        eng::log("Level list not asked for: no photo server address");
        return;
    }
    eng::HttpRequest request;
    request.url = base + "levels.cfg";
    request.maxBodyBytes = kMaxListBytes;
    eng::httpRequest(request, [&ctx](const eng::HttpResponse& r) { levelListener(ctx, r); });
}

std::shared_ptr<eng::Scene> makeDownloadingScene(shell::Context& ctx) {
    return std::make_shared<DownloadingScene>(ctx);
}

}  // namespace scenes
