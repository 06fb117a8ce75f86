// The game-complete scene: counts a completion once and offers to play again from the
// first level. Either answer returns to the title.
#include <string>

#include "engine/platform.h"
#include "engine/scene.h"
#include "scenes/scenes.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"
#include "storage/progress.h"

namespace scenes {

namespace {

const char* const kRestartMessage =
    "Bütün bölümleri bitirdin, yeni bölümler gelince yeni bölümlerden başlayacaksın (kaydedildi), bu "
    "süreç içinde oyunu en baştan oynamak ister misin? ";

class GameoverScene : public eng::Scene {
  public:
    explicit GameoverScene(shell::Context& ctx) : ctx_(ctx) {}

    void create() override {
        auto& g = ctx_;
        const std::string& font = g.font();
        // Covers the letterbox margins as well.
        auto bg =
            eng::newRect(&view(), 160, 240, eng::visibleContentWidth() + 2, eng::visibleContentHeight() + 2);
        bg->fill = {0, 0, 0};
        // Above the restart alert, which opens at once over the middle of the screen
        // (its top is near y 138 on every screen shape).
        eng::newText(&view(), "OYUNU BİTİRDİN!", 160, 55 + g.o, font, 26);
        // At 18 the line is wider than the screen: it wraps onto two centred lines.
        eng::ParagraphParams follow;
        follow.text = "Yeni bölümler için güncellemeleri takip et";
        follow.font = font;
        follow.sizes = {18};
        follow.width = 290;
        auto block = eng::newParagraph(&view(), follow);
        block->x = 160;
        block->y = 95 + g.o;
    }

    void didShow() override {
        auto& g = ctx_;
        auto& s = g.settings;
        eng::log("gameover scene");
        eng::removePreviousScene(*this, "main");

        shell::playEffect(shell::sound::kApplause, 2);
        // New levels may have come out since the title asked.
        requestLevelList(ctx_);

        if (s.currentLevel() >= s.gotLevels()) {
            if (!s.complete()) {
                s.setComplete(true);
                s.setNumberofcompletes(storage::saturatingAdd(s.numberofcompletes(), 1));
                s.save();
            }
            eng::showAlert("Çok İyi!", kRestartMessage, {"Hayır", "Evet, baştan"},
                           bind([this](int button) { onAnswer(button); }));
        }
    }

  private:
    void onAnswer(int button) {
        auto& g = ctx_;
        // Button 2 is "Evet, baştan"; "Hayır" and an alert closed without a button (the back
        // key) both leave everything as it is, so the player is never stuck on this screen.
        if (button == 2) storage::regenerateProgress(g.settings, storage::Regenerate::Restart);
        eng::gotoScene("start", eng::Effect::FromBottom, 50);
    }

    shell::Context& ctx_;
};

}  // namespace

std::shared_ptr<eng::Scene> makeGameoverScene(shell::Context& ctx) {
    return std::make_shared<GameoverScene>(ctx);
}

}  // namespace scenes
