// The hint menu and the way into the shop.
#include <memory>
#include <string>

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/flow_rules.h"
#include "level/level_scene.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace level {

struct HintMenuParts {
    std::shared_ptr<eng::Image> bg;
    std::shared_ptr<eng::Text> title;
    // Set once a row has acted; the menu takes no second choice until it is opened
    // again, so a quick double tap neither pays twice nor completes the level twice.
    bool chosen = false;
};

namespace {

constexpr float kDimmed = 0.3f;
// The hint rows' coin icon, and where a row's name may start at the latest from the
// left: the button (240 wide about x 160) carries a dot 12 in from each end.
constexpr float kHintCoinX = 216;
constexpr float kHintNameLeft = 64;
const char* const kRowNames[4] = {"Yardım Göster", "Harf Bombala", "Harf Göster", "Cevabı Göster"};

void setRowAlpha(HintOption& row, float alpha) {
    // The name's shadow copy stays transparent.
    const std::shared_ptr<eng::DisplayObject> parts[5] = {row.btn, row.txt2, row.coin, row.cost1, row.cost2};
    for (const auto& obj : parts) {
        if (obj) obj->alpha = alpha;
    }
}

// The show-answer hint's check. The player may have opened the menu again, the shop or
// a photo meanwhile: the check waits until the level is back in play, so that the
// completion never runs under a panel whose closing would reset the state. Leaving
// keeps the flags, and the next visit completes the level.
void checkRevealedAnswer(LevelScene& scene) {
    if (scene.model.in(LevelState::Complete) || scene.model.in(LevelState::Exiting)) return;
    if (!scene.model.in(LevelState::Main)) {
        scene.after(200, [&scene] { checkRevealedAnswer(scene); });
        return;
    }
    scene.checkAnswer();
}

}  // namespace

void LevelScene::buildHintMenu() {
    auto& g = ctx;
    const std::string& font = g.font();
    eng::Group* menu = hintMenu.get();
    hintParts = std::make_shared<HintMenuParts>();
    hintParts->bg = eng::newImage(menu, "images/optbg.png", 300, 420);
    hintParts->bg->x = 160;
    hintParts->bg->y = 240;
    hintParts->bg->name = "hintBg";
    hintParts->title = eng::newText(menu, "Yardım Menüsü!", 160, 70 + g.o, font, 32);
    hintParts->title->color = eng::Color{255, 255, 255};
    hintParts->title->name = "hintTitle";

    hintRows.clear();
    const float rowY[4] = {135, 203, 271, 339};
    for (int id = 1; id <= 4; ++id) {
        const float y = rowY[id - 1];
        HintOption row;
        row.id = id;
        row.cost = hintCost(id);
        row.btn = eng::newImage(menu, "images/green_btn.png", 240, 64);
        row.btn->x = 160;
        row.btn->y = y;
        row.btn->name = "hintRow" + std::to_string(id);
        // The name ends left of the coin icon, the cost starts right of it; both keep
        // clear of the dots at the button's ends.
        const float coinX = kHintCoinX;
        row.txt1 =
            eng::newText(menu, kRowNames[id - 1], coinX - 17, y - 1 + g.o, font, 20, eng::Align::Right);
        row.txt1->color = eng::Color{40, 30, 20};
        row.txt1->alpha = 0;
        row.txt2 = eng::newText(menu, kRowNames[id - 1], coinX - 16, y + g.o, font, 22, eng::Align::Right);
        row.txt2->color = eng::Color{255, 255, 255};
        row.txt2->name = "hintName" + std::to_string(id);
        const float room = (coinX - 16) - kHintNameLeft;
        if (row.txt2->width() > room) {
            const float fit = room / row.txt2->width();
            row.txt2->size *= fit;
            row.txt1->size *= fit;
        }
        row.coin = eng::newImage(menu, "images/coinup.png", 20, 24);
        row.coin->x = coinX;
        row.coin->y = y;
        row.cost1 =
            eng::newText(menu, std::to_string(row.cost), coinX + 15, y - 1 + g.o, font, 18, eng::Align::Left);
        row.cost1->color = eng::Color{40, 30, 20};
        row.cost2 =
            eng::newText(menu, std::to_string(row.cost), coinX + 16, y + g.o, font, 18, eng::Align::Left);
        row.cost2->color = eng::Color{255, 255, 255};
        hintRows.push_back(std::move(row));
    }
    HintOption cancel;
    cancel.id = 5;
    cancel.cost = 0;
    cancel.btn = eng::newImage(menu, "images/red_btn.png", 160, 50);
    cancel.btn->x = 160;
    cancel.btn->y = 406;
    cancel.btn->name = "hintCancel";
    cancel.txt1 = eng::newText(menu, "İptal", 159, 405 + g.o, font, 16);
    cancel.txt1->color = eng::Color{40, 30, 20};
    cancel.txt2 = eng::newText(menu, "İptal", 160, 406 + g.o, font, 16);
    cancel.txt2->color = eng::Color{255, 255, 255};
    hintRows.push_back(std::move(cancel));

    for (const HintOption& row : hintRows) {
        const int id = row.id;
        row.btn->addTouchListener(
            [this, id](eng::DisplayObject&, const eng::Touch& touch) { return chooseHintOption(id, touch); });
    }
}

void LevelScene::openHintMenu() {
    if (!model.in(LevelState::Main)) return;
    // Once the whole answer is shown there is nothing left to buy on this level.
    if (model.allLettersRevealed()) return;
    setState(LevelState::Bomb);
    if (hintParts) hintParts->chosen = false;
    shell::doink(hud.bomb);
    shell::playEffect(shell::sound::kHintMenu);
    shell::swipe();
    eng::TweenParams fade = eng::timing(500, 0, eng::Easing::InOutQuad);
    fade.alpha = 0.2f;
    tween(viewRef(), fade);
    eng::TweenParams slide = eng::timing(500, 0, eng::Easing::InOutQuad);
    slide.x = 0;
    tween(hintMenu, slide);
}

bool LevelScene::chooseHintOption(int rowId, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    if (!model.in(LevelState::Bomb) || rowId < 1 || rowId > static_cast<int>(hintRows.size())) return true;
    if (hintParts && hintParts->chosen) return true;
    HintOption& row = hintRows[static_cast<size_t>(rowId - 1)];
    if (model.hintRowEnabled(rowId)) {
        shell::doink(row.btn);
        shell::playEffect(shell::sound::kButton);
        if (rowId <= 4) {
            for (const auto& obj : {row.txt1, row.txt2, row.cost1, row.cost2}) shell::doink(obj);
            shell::doink(row.coin);
        }
    }

    // The stored balance is the true one: a grant may have arrived since the last tick.
    coins = session.coins();
    if (!canAfford(coins, row.cost)) {
        offerShop();
        return true;
    }
    if (!useHint(rowId)) return true;  // nothing to sell: the menu stays open
    if (rowId <= 4) {
        spendCoins(row.cost);
        saveProgress(SavePoint::HintBought);
    }
    hintParts->chosen = true;
    after(rowId <= 2 ? 100 : 50, [this] { closeHintMenu(); });
    return true;
}

void LevelScene::offerShop() {
    if (hintParts) hintParts->chosen = true;
    // Answered in whatever way, the menu closes; "Evet Olur!" also opens the shop.
    eng::showAlert("Üzgünüm!", "Yeterli altının yok. Biraz altın ister misin?", {"Hayır!", "Evet Olur!"},
                   bind([this](int button) {
                       if (button == 2) after(200, [this] { openShop(); });
                       after(50, [this] { closeHintMenu(); });
                   }));
}

bool LevelScene::useHint(int rowId) {
    switch (rowId) {
        case 1:
            // The clue is already shown: the dimmed row sells nothing.
            if (!model.buyClue()) return false;
            if (hud.cat) fadeTo(hud.cat, 1, eng::timing(500, 500));
            return true;
        case 2:
            if (model.removeFillers() == 0) return false;
            after(500, [this] { restoreRemovedTiles(); });
            return true;
        case 3:
            if (model.revealLetter([](int lo, int hi) { return eng::randomInt(lo, hi); }) == 0) return false;
            restoreRevealedLetters();
            return true;
        case 4:
            model.showAnswer();
            restoreRevealedLetters();
            after(1200, [this] { checkRevealedAnswer(*this); });
            return true;
        default:
            return true;
    }
}

void LevelScene::refreshHintRows() {
    if (hintRows.size() < 3) return;
    setRowAlpha(hintRows[2], model.hintRowEnabled(3) ? 1.0f : kDimmed);
    // Rows 1 and 2 stay dimmed once used up.
    if (!model.hintRowEnabled(2)) setRowAlpha(hintRows[1], kDimmed);
    if (!model.hintRowEnabled(1)) setRowAlpha(hintRows[0], kDimmed);
}

void LevelScene::spendCoins(int cost) {
    session.spend(cost);
    coins = session.coins();
    showCoins();
}

void LevelScene::closeHintMenu() {
    shell::swipe();
    eng::TweenParams fade = eng::timing(500, 0, eng::Easing::InOutQuad);
    fade.alpha = 1;
    tween(viewRef(), fade);
    eng::TweenParams slide = eng::timing(500, 0, eng::Easing::InOutQuad);
    slide.x = offRightX();
    tween(hintMenu, slide);
    setState(LevelState::Main);
}

void LevelScene::openShop() {
    eng::TweenParams fade = eng::timing(500);
    fade.alpha = 0.2f;
    tween(viewRef(), fade);
    eng::showOverlay("shop", eng::Effect::FromLeft, 400);
    setState(LevelState::Shop);
}

}  // namespace level
