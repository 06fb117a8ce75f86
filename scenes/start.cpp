// The title scene: the hub every visit returns to. It prepares the scene that its play
// button opens while it is shown, and announces a migration's coin bonus once.
#include <algorithm>
#include <string>

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "scenes/scenes.h"
#include "services/interstitial.h"
#include "services/services.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace scenes {

namespace {

// The completion note is the one text in the device's own font rather than the game's.
const char* const kSystemFont = "system";

const char* const kCompletionNote = "Oyunu bitirdin\nYeni güncelleme gelince yeni bölümlerden başlayacaksın";
const char* const kMigrationMessage =
    "Tebrikler, daha önce oyunu bitirdiğiniz için sizlere %i altın verdik. Ayrıca yeni bölümden "
    "başlayacaksınız";

bool levelLeft(const shell::Context& ctx) {
    const auto& s = ctx.settings;
    return s.currentLevel() <= s.gotLevels();
}

std::string soundLabel(bool sound) {
    return sound ? "Ses: Açık" : "Ses: Kapalı";
}

class StartScene : public eng::Scene {
  public:
    explicit StartScene(shell::Context& ctx) : ctx_(ctx) {}

    void create() override {
        auto& g = ctx_;
        eng::Group* v = &view();
        const std::string& font = g.font();
        const float yO = g.yO;
        const float o = g.o;

        // 420 x 576 covers the margins of screens up to 16:9; taller or wider screens get
        // it scaled up so that no bare strip shows around it.
        auto bg = eng::newImage(v, "images/bg.jpg", 420, 576);
        float cover = std::max({1.0f, eng::visibleContentWidth() / 420, eng::visibleContentHeight() / 576});
        bg->xScale = bg->yScale = cover;
        bg->x = 160;
        bg->y = 240;

        bool completed = g.settings.numberofcompletes() > 0;
        if (completed) {
            // Two lines; the second is wider than the screen at 12 in some system fonts,
            // so the size gives way a little rather than the line being cut at the edges.
            eng::ParagraphParams note;
            note.text = kCompletionNote;
            note.font = kSystemFont;
            note.sizes = {10, 10.5f, 11, 11.5f, 12};
            note.width = 312;
            note.height = 30;
            auto block = eng::newParagraph(v, note);
            block->x = 160;
            block->y = 12 - 2 * yO + o;
            block->name = "completionNote";
        }

        auto title = eng::newImage(v, "images/title.png", 290, 290);
        title->x = 160;
        title->y = 178 - yO;

        const float playY = 350;
        play_ = eng::newImage(v, "images/green_btn.png", 200, 56);
        play_->name = "play";
        playLabel_ = eng::newText(v, "Oyna", 160, 0, font, 36);
        const float shopY = 412;
        shop_ = eng::newImage(v, "images/red_btn.png", 160, 46);
        shop_->name = "shop";
        shopLabel_ = eng::newText(v, "Mağaza", 160, 0, font, 30);
        soundText_ = eng::newText(v, soundLabel(g.settings.sound()), 160, 0, font, 18);
        soundText_->name = "soundToggle";
        play_->x = shop_->x = 160;

        // Everything starts off screen and moves into place.
        const float labelDrop = o - 3;
        play_->y = -60 - 2 * yO;
        playLabel_->y = play_->y + labelDrop;
        shop_->y = 540 + 2 * yO;
        shopLabel_->y = shop_->y + labelDrop;
        soundText_->y = 520 + 2 * yO;
        auto slide = [this](const eng::ObjRef& obj, float y, double delay, double time) {
            auto p = eng::timing(time, delay, eng::Easing::InOutExpo);
            p.y = y;
            tween(obj, p);
        };
        slide(soundText_, 462 + 2 * yO, 500, 1000);
        slide(play_, playY, 100, 600);
        slide(playLabel_, playY + labelDrop, 100, 600);
        slide(shop_, shopY, 300, 700);
        slide(shopLabel_, shopY + labelDrop, 300, 700);

        eng::onRelease(play_, [this] { onPlay(); });
        eng::onRelease(shop_, [this] { onShop(); });
        eng::onRelease(soundText_, [this] { onSoundToggle(); });
    }

    void didShow() override {
        auto& g = ctx_;
        eng::log("Enter Main Menu Scene");
        eng::removePreviousScene(*this, "main");

        services::titleShown();
        shell::playEffect(shell::sound::kIntro);

        long long granted = g.settings.gavemoneytouser();
        if (granted > 0) {
            std::string message = kMigrationMessage;
            message.replace(message.find("%i"), 2, std::to_string(granted));
            eng::showAlert("Güncelleme", message, {"Tamam"});
            // Stored at once: a player who quits with the notice open is not told twice.
            g.settings.setGavemoneytouser(0);
            g.settings.save();
        }
        loadNextScene(ctx_);
        if (!g.levelListAsked) {
            g.levelListAsked = true;
            requestLevelList(ctx_);
        }
    }

    void overlayEnded(const std::string&) override {
        busy_ = false;
        fadeTo(viewRef(), 1, eng::timing(200));
    }

  private:
    void onPlay() {
        if (busy_) return;
        busy_ = true;  // one press leaves; a second tap during the fade must not go twice
        shell::doink(play_);
        shell::playEffect(shell::sound::kButton);
        shell::swipe();
        fadeTo(viewRef(), 0, eng::timing(100, 0, eng::Easing::InOutExpo));
        after(100, [this] {
            if (levelLeft(ctx_)) {
                eng::gotoScene("app", eng::Effect::FromRight, 100);
            } else {
                eng::gotoScene("gameover", eng::Effect::ZoomOutIn, 100);
            }
        });
    }

    void onShop() {
        if (busy_) return;
        busy_ = true;
        shell::doink(shop_);
        shell::playEffect(shell::sound::kButton);
        shell::swipe();
        fadeTo(viewRef(), 0.2f, eng::timing(500));
        eng::showOverlay("shop", eng::Effect::FromLeft, 400);
    }

    void onSoundToggle() {
        if (busy_) return;
        auto& g = ctx_;
        const bool sound = !g.settings.sound();
        g.settings.setSound(sound);
        g.sound = sound ? 1 : 0;
        eng::setMasterVolume(sound ? 1.0f : 0.0f);
        soundText_->setText(soundLabel(sound));
        g.settings.save();
        shell::doink(soundText_);
        shell::playEffect(shell::sound::kButton);
    }

    std::shared_ptr<eng::Text> playLabel_, shopLabel_, soundText_;
    std::shared_ptr<eng::Image> play_, shop_;
    bool busy_ = false;
    shell::Context& ctx_;
};

}  // namespace

void loadNextScene(shell::Context& ctx) {
    eng::log("loading next scene");
    if (levelLeft(ctx)) {
        eng::loadScene("app");
    } else {
        eng::loadScene("gameover");
    }
}

std::shared_ptr<eng::Scene> makeStartScene(shell::Context& ctx) {
    return std::make_shared<StartScene>(ctx);
}

}  // namespace scenes
