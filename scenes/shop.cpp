// The shop: a modal panel over the title or a level. The one way to earn coins here is
// a rewarded video; its coins are granted by the advertising listener, not by the panel.
#include <string>

#include "engine/platform.h"
#include "engine/scene.h"
#include "scenes/scenes.h"
#include "services/interstitial.h"
#include "services/services.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace scenes {

namespace {

class ShopScene : public eng::Scene {
  public:
    explicit ShopScene(shell::Context& ctx) : ctx_(ctx) {}

    void create() override {
        auto& g = ctx_;
        const std::string& font = g.font();
        const float o = g.o;

        auto panel = eng::newGroup(&view());
        panel->x = 160;
        panel->y = 240;
        panel->name = "shopPanel";
        auto bg = eng::newImage(panel.get(), "images/optbg.png", 300, 380);
        bg->alpha = 0.97f;
        eng::newText(panel.get(), "Mağaza", 0, -130 + o, font, 30);

        const float videoY = 0;
        const float cancelY = videoY + 40;
        video_ = eng::newImage(panel.get(), "images/green_btn.png", 160, 36);
        video_->y = videoY;
        video_->name = "videoRow";
        eng::newText(panel.get(), std::to_string(services::kRewardCoins) + " -> Video İzle", 0,
                     videoY + o - 3, font, 13);
        cancel_ = eng::newImage(panel.get(), "images/red_btn.png", 100, 36);
        cancel_->y = cancelY;
        cancel_->name = "cancelRow";
        eng::newText(panel.get(), "İptal", 0, cancelY + o - 3, font, 13);

        eng::onRelease(video_, [this] { onVideo(); });
        eng::onRelease(cancel_, [this] { onCancel(); });
    }

  private:
    void onVideo() {
        if (closing_) return;
        shell::doink(video_);
        shell::playEffect(shell::sound::kShopButton);
        services::showRewardAd();
        eng::log("reward video click");
    }

    void onCancel() {
        // The panel goes once; a second tap while it slides out must not close what is below.
        if (closing_) return;
        closing_ = true;
        shell::doink(cancel_);
        shell::playEffect(shell::sound::kShopButton);
        shell::doink(cancel_);
        shell::playEffect(shell::sound::kButton);
        eng::hideOverlay(eng::Effect::SlideLeft, 300);
    }

    std::shared_ptr<eng::Image> video_, cancel_;
    bool closing_ = false;
    shell::Context& ctx_;
};

}  // namespace

std::shared_ptr<eng::Scene> makeShopScene(shell::Context& ctx) {
    return std::make_shared<ShopScene>(ctx);
}

}  // namespace scenes
