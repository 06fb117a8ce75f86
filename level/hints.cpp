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
const char* const kRowNames[4] = {"Yardım Göster", "Harf Bombala", "Harf Göster", "Cevabı Göster"};

void setRowAlpha(HintOption& row, float alpha) {
    // The name's shadow copy stays transparent.
    const std::shared_ptr<eng::DisplayObject> parts[5] = {row.btn, row.txt2, row.coin, row.cost1, row.cost2};
    for (const auto& obj : parts) {
        if (obj) obj->alpha = alpha;
    }
}

int countFilledLetters(const std::vector<AnswerSlot>& slots) {
    int n = 0;
    for (const AnswerSlot& s : slots) {
        if (s.letter && s.txt && !s.txt->text().empty()) ++n;
    }
    return n;
}

// Every letter slot revealed: the show-answer hint was bought.
bool answerShown(const std::vector<AnswerSlot>& slots) {
    bool anyLetter = false;
    for (const AnswerSlot& s : slots) {
        if (!s.letter) continue;
        anyLetter = true;
        if (!s.revealed) return false;
    }
    return anyLetter;
}

// The show-answer hint's check. The player may have opened the menu again, the shop or
// a photo meanwhile: the check waits until the level is back in play, so that the
// completion never runs under a panel whose closing would reset the state. Leaving
// keeps the flags, and the next visit completes the level.
void checkRevealedAnswer(LevelScene& scene) {
    if (scene.levelState == "complete" || scene.levelState == "exiting") return;
    if (scene.levelState != "main") {
        scene.after(200, [&scene] { checkRevealedAnswer(scene); });
        return;
    }
    scene.checkAnswer();
}

}  // namespace

void LevelScene::buildHintMenu() {
    auto& g = shell::globals();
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
        // The name ends left of the coin icon, the cost starts right of it.
        const float coinX = 222;
        row.txt1 =
            eng::newText(menu, kRowNames[id - 1], coinX - 17, y - 1 + g.o, font, 20, eng::Align::Right);
        row.txt1->color = eng::Color{40, 30, 20};
        row.txt1->alpha = 0;
        row.txt2 = eng::newText(menu, kRowNames[id - 1], coinX - 16, y + g.o, font, 22, eng::Align::Right);
        row.txt2->color = eng::Color{255, 255, 255};
        row.txt2->name = "hintName" + std::to_string(id);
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
    if (levelState != "main") return;
    // Once the whole answer is shown there is nothing left to buy on this level.
    if (answerShown(slots)) return;
    setState("bomb");
    if (hintParts) hintParts->chosen = false;
    shell::doink(hud.bomb);
    shell::playEffect("7");
    shell::swipe();
    eng::TweenParams fade = eng::timing(500, 0, eng::Easing::InOutQuad);
    fade.alpha = 0.2f;
    eng::tween(viewRef(), fade);
    eng::TweenParams slide = eng::timing(500, 0, eng::Easing::InOutQuad);
    slide.x = 0;
    eng::tween(hintMenu, slide);
}

bool LevelScene::chooseHintOption(int rowId, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    if (levelState != "bomb" || rowId < 1 || rowId > static_cast<int>(hintRows.size())) return true;
    if (hintParts && hintParts->chosen) return true;
    HintOption& row = hintRows[static_cast<size_t>(rowId - 1)];
    if (row.btn->alpha == 1.0f) {
        shell::doink(row.btn);
        shell::playEffect("9");
        if (rowId <= 4) {
            for (const auto& obj : {row.txt1, row.txt2, row.cost1, row.cost2}) shell::doink(obj);
            shell::doink(row.coin);
        }
    }

    auto& settings = shell::globals().settings;
    // The stored balance is the true one: a grant may have arrived since the last tick.
    coins = settings.num("coins");
    if (!canAfford(coins, row.cost)) {
        if (hintParts) hintParts->chosen = true;
        // Answered in whatever way, the menu closes; "Evet Olur!" also opens the shop.
        auto answer = std::make_shared<int>(0);
        auto onAnswer = bind([this, answer] {
            if (*answer == 2) after(200, [this] { openShop(); });
            after(50, [this] { closeHintMenu(); });
        });
        eng::showAlert("Üzgünüm!", "Yeterli altının yok. Biraz altın ister misin?", {"Hayır!", "Evet Olur!"},
                       [answer, onAnswer](int button) {
                           *answer = button;
                           onAnswer();
                       });
        return true;
    }

    storage::Value& p = progress();
    const bool record = p.is_object();
    auto lowerScore = [&](long long by) {
        if (record) p["score"] = clampScore(progressValue("score") - by);
    };
    switch (rowId) {
        case 1: {
            // The clue is already shown: the dimmed row sells nothing.
            if (clueRowDimmed(progressValue("category"))) return true;
            if (record) p["category"] = 1;
            if (hud.cat) {
                eng::TweenParams in = eng::timing(500, 500);
                in.alpha = 1;
                eng::tween(hud.cat, in);
            }
            lowerScore(kHintScoreLoss[0]);
            spendCoins(row.cost);
            saveProgress();
            hintParts->chosen = true;
            after(100, [this] { closeHintMenu(); });
            break;
        }
        case 2: {
            const long long removed = progressValue("removed");
            const int take = fillersToRemove(fillerCount, removed);
            if (take == 0) return true;
            if (record) p["removed"] = removed + take;
            lowerScore(kHintScoreLoss[1]);
            spendCoins(row.cost);
            saveProgress();
            hintParts->chosen = true;
            after(100, [this] { closeHintMenu(); });
            after(500, [this] { restoreRemovedTiles(); });
            break;
        }
        case 3: {
            filledLetters = countFilledLetters(slots);
            if (!canRevealLetter(letterCount, filledLetters)) return true;
            // Uniform over the empty letter slots (the condition above leaves at least two).
            auto candidate = [this](int pos) {
                const AnswerSlot& s = slots[static_cast<size_t>(pos - 1)];
                return !revealedAt(pos) && s.letter && s.txt && s.txt->text().empty();
            };
            int pos = 0;
            do {
                pos = eng::randomInt(1, answerLength);
            } while (!candidate(pos));
            if (record) p["revealed"] = progressValue("revealed") + 1;
            lowerScore(kHintScoreLoss[2]);
            storage::Value& flags = revealedFlags();
            if (flags.is_array() && pos <= static_cast<int>(flags.size()))
                flags[static_cast<size_t>(pos - 1)] = 1;
            restoreRevealedLetters();
            spendCoins(row.cost);
            saveProgress();
            hintParts->chosen = true;
            after(50, [this] { closeHintMenu(); });
            break;
        }
        case 4: {
            answerText = answer;
            storage::Value& flags = revealedFlags();
            for (int i = 1; i <= answerLength; ++i) {
                if (!slots[static_cast<size_t>(i - 1)].letter) continue;
                if (flags.is_array() && i <= static_cast<int>(flags.size()))
                    flags[static_cast<size_t>(i - 1)] = 1;
            }
            if (record) p["score"] = 0;
            restoreRevealedLetters();
            after(1200, [this] { checkRevealedAnswer(*this); });
            spendCoins(row.cost);
            saveProgress();
            hintParts->chosen = true;
            after(50, [this] { closeHintMenu(); });
            break;
        }
        default:
            hintParts->chosen = true;
            after(50, [this] { closeHintMenu(); });
            break;
    }
    return true;
}

void LevelScene::refreshHintRows() {
    if (hintRows.size() < 3) return;
    setRowAlpha(hintRows[2], revealRowDimmed(letterCount, filledLetters) ? kDimmed : 1.0f);
    // Rows 1 and 2 stay dimmed once used up.
    if (bombRowDimmed(letterCount, progressValue("removed"), boardSize)) setRowAlpha(hintRows[1], kDimmed);
    if (clueRowDimmed(progressValue("category"))) setRowAlpha(hintRows[0], kDimmed);
}

void LevelScene::spendCoins(int cost) {
    // Counted from the stored balance, so a grant made while the level is shown (a
    // rewarded video) is never overwritten by an older copy.
    auto& settings = shell::globals().settings;
    coins = settings.num("coins") - cost;
    settings["coins"] = coins;
    showCoins();
}

void LevelScene::closeHintMenu() {
    shell::swipe();
    eng::TweenParams fade = eng::timing(500, 0, eng::Easing::InOutQuad);
    fade.alpha = 1;
    eng::tween(viewRef(), fade);
    eng::TweenParams slide = eng::timing(500, 0, eng::Easing::InOutQuad);
    slide.x = offRightX();
    eng::tween(hintMenu, slide);
    setState("main");
}

void LevelScene::openShop() {
    eng::TweenParams fade = eng::timing(500);
    fade.alpha = 0.2f;
    eng::tween(viewRef(), fade);
    eng::showOverlay("shop", eng::Effect::FromLeft, 400);
    setState("shop");
}

}  // namespace level
