// The social client of the desktop: a consent dialog stands in for the network's login
// page, the session is a small file in the data folder (who agreed to what, never a
// token), and every post goes to an outbox folder there as JSON with a copy of its
// image, so that a player or a test can read what would have been posted.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/platform.h"
#include "engine/timing.h"
#include "services/social.h"
#include "services/toast.h"

namespace services {

namespace {

using Json = nlohmann::json;

std::string documents(const std::string& rel) {
    return eng::pathFor(rel, eng::BaseDir::Documents);
}

// The folders of a relative path under the documents folder, made one by one.
bool makeParents(const std::string& rel) {
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        if (!eng::makeDir(documents(rel.substr(0, slash)))) return false;
    }
    return true;
}

class DesktopSocial : public SocialClient {
  public:
    bool needsAppId() const override { return false; }

    void init(const std::string& /*appId*/, SocialListener listener) override {
        alive_ = std::make_shared<int>(0);
        listener_ = std::move(listener);
        active_ = false;
        // Ready a moment later, as an SDK that starts in the background.
        later(0, [this] { active_ = true; });
    }

    bool isActive() const override { return active_; }

    std::string accessToken() const override {
        std::string text;
        if (!eng::readFile(documents(kSocialSessionFile), text)) return "";
        Json j = Json::parse(text, nullptr, false);
        if (!j.is_object() || !j.contains("user") || !j["user"].is_string()) return "";
        // Only the presence of an agreed session counts here; there is no secret to hand out.
        return "desktop:" + j["user"].get<std::string>();
    }

    void login(const std::vector<std::string>& permissions) override {
        later(0, [this, permissions] {
            eng::showAlert(
                "Facebook ile bağlan",
                "Vizbo, duvarında paylaşım yapabilmek için Facebook hesabını kullanmak istiyor "
                "(e-posta adresin ve doğum günün).",
                {"İzin Ver", "Vazgeç"}, guard([this, permissions](int button) {
                    if (button != 1) {
                        emit({"session", "loginCancelled", true, ""});
                        return;
                    }
                    Json session{{"user", "Masaüstü oyuncusu"},
                                 {"permissions", permissions},
                                 {"since", eng::wallSeconds()}};
                    if (!makeParents(kSocialSessionFile) ||
                        !eng::writeFileAtomic(documents(kSocialSessionFile), session.dump(1) + "\n")) {
                        eng::log("facebook: session could not be kept in " + documents(kSocialSessionFile));
                        emit({"session", "loginFailed", true, ""});
                        return;
                    }
                    emit({"session", "login", false, ""});
                }));
        });
    }

    void request(const GraphRequest& req) override {
        later(0, [this, req] { emit(post(req)); });
    }

  private:
    SocialEvent post(const GraphRequest& req) {
        const std::string dir = documents(kSocialOutboxDir);
        if (!makeParents(std::string(kSocialOutboxDir) + "/")) {
            return {"request", "", true, "outbox folder " + dir + " could not be made"};
        }
        // The next free number; numbering goes on across runs.
        int n = 1;
        while (eng::fileExists(dir + "/post" + std::to_string(n) + ".json")) ++n;
        const std::string base = "post" + std::to_string(n);
        Json entry{{"path", req.path}, {"method", req.method}};
        for (const auto& [key, value] : req.fields) entry[key] = value;
        if (!req.attachment.empty()) {
            std::string image;
            if (!eng::readFile(req.attachment, image) || image.empty())
                return {"request", "", true, "attachment " + req.attachment + " missing"};
            if (!eng::writeFileAtomic(dir + "/" + base + ".jpg", image))
                return {"request", "", true, "attachment copy not written"};
            entry["source"] = base + ".jpg";
        }
        // The entry is written last: a JSON file in the outbox always has its image.
        if (!eng::writeFileAtomic(dir + "/" + base + ".json", entry.dump(1) + "\n"))
            return {"request", "", true, base + ".json not written"};
        showToast("Paylaşıldı", req.path == "me/photos" ? "Bulmaca duvarına gönderildi" : "Vizbo duvarında");
        return {"request", "", false, Json{{"id", "desktop_" + base}}.dump()};
    }

    void emit(SocialEvent e) {
        later(0, [this, e = std::move(e)] {
            if (listener_) listener_(e);
        });
    }
    // Steps and answers that arrive after a new start do nothing.
    std::function<void(int)> guard(std::function<void(int)> fn) {
        std::weak_ptr<int> weak = alive_;
        return [weak, fn = std::move(fn)](int button) {
            if (weak.lock()) fn(button);
        };
    }
    void later(double ms, std::function<void()> fn) {
        std::weak_ptr<int> weak = alive_;
        eng::after(ms, [weak, fn = std::move(fn)] {
            if (weak.lock()) fn();
        });
    }

    SocialListener listener_;
    bool active_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<SocialClient> makeDesktopSocial() {
    return std::make_unique<DesktopSocial>();
}

}  // namespace services
