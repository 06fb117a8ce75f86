// The answer row: slots and line breaks, letters between board and row, revealed
// letters, and the answer check with its wrong-answer shake.
#include <algorithm>

#include "engine/timing.h"
#include "level/layout.h"
#include "level/level_scene.h"
#include "shell/functions.h"
#include "shell/globals.h"

namespace level {

namespace {

const eng::Color kPlacedColor{0, 0, 0};
const eng::Color kRevealedColor{0, 110, 0};
const eng::Color kWrongColor{200, 0, 0};

}  // namespace

void LevelScene::layoutAnswerRow() {
    auto& g = shell::globals();
    RowLayout row = answerRowLayout(answerChars, g.xO, g.yO, boardTop);
    lineBreaks = row.lineBreaks;
    slots.clear();
    slots.reserve(row.slots.size());
    for (size_t i = 0; i < row.slots.size(); ++i) {
        const SlotPlace& p = row.slots[i];
        eng::Group* line = answerLineGroups[static_cast<size_t>(std::min(p.line, 3) - 1)].get();
        AnswerSlot s;
        s.letter = p.letter;
        s.line = p.line;
        s.column = p.column;
        if (p.letter) {
            s.box = eng::newImage(line, "images/inset.png", row.slotW, row.slotH);
            s.box->x = p.x;
            s.box->y = p.y;
            s.box->name = "slot" + std::to_string(i + 1);
            s.txt = eng::newText(line, "", p.x, p.y + 2, g.font(), 22);
            s.txt->color = kPlacedColor;
        } else {
            auto bar = eng::newRect(line, p.x, p.y, 2, 28);
            bar->fill = eng::Color{0, 0, 0};
            bar->alpha = p.gapAlpha;
            s.box = bar;
            s.txt = eng::newText(line, " ", p.x, p.y + 2, g.font(), 22);
            s.txt->color = kPlacedColor;
        }
        s.txt->name = "slotText" + std::to_string(i + 1);
        slots.push_back(std::move(s));
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].letter) continue;
        int index = static_cast<int>(i) + 1;
        slots[i].box->addTouchListener(
            [this, index](eng::DisplayObject&, const eng::Touch& touch) { return onSlotTap(index, touch); });
    }
}

void LevelScene::findNextEmptySlot() {
    for (size_t i = 0; i < slots.size(); ++i) {
        const AnswerSlot& s = slots[i];
        if (s.letter && s.txt->text().empty() && !s.revealed) {
            nextSlot = static_cast<int>(i) + 1;
            return;
        }
    }
}

void LevelScene::refreshAnswerText() {
    answerText.clear();
    filledCount = 0;
    for (const AnswerSlot& s : slots) {
        answerText += s.txt->text();
        if (!s.txt->text().empty()) ++filledCount;
    }
}

void LevelScene::restoreRevealedLetters() {
    const bool demo = levelState == "bombdemo" || levelState == "welcome";
    int k = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        AnswerSlot& s = slots[i];
        if (s.letter) ++k;
        if (!revealedAt(static_cast<int>(i) + 1)) continue;
        if (!s.letter) continue;  // a flag on a space has no letter to show
        // A letter the player had placed here goes back to the board first, so that
        // no tile is lost in a slot that a hint now holds.
        if (s.active && s.filled > 0 && s.filled <= static_cast<int>(tiles.size())) {
            LetterTile& t = tiles[static_cast<size_t>(s.filled - 1)];
            eng::cancelTweens(t.rect.get());
            eng::cancelTweens(t.txt2.get());
            t.rect->xScale = t.rect->yScale = 1;
            t.txt2->xScale = t.txt2->yScale = 1;
            t.rect->alpha = t.txt2->alpha = 1;
            t.active = true;
            placedOrder.erase(std::remove(placedOrder.begin(), placedOrder.end(), static_cast<int>(i) + 1),
                              placedOrder.end());
        }
        s.txt->setText(answerChars[i]);
        if (demo) {
            shell::playEffect("11");
        } else {
            s.txt->color = kRevealedColor;
        }
        s.active = false;
        s.revealed = true;
        for (LetterTile& t : tiles) {
            if (t.orig == k) hideTile(t);
        }
    }
    findNextEmptySlot();
}

bool LevelScene::onTileTap(LetterTile& tile, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    if (!tile.active || levelState != "main" || shell::globals().firstRun) return true;
    if (filledCount >= answerLength) return true;
    placeTile(tile);
    return true;
}

void LevelScene::placeTile(LetterTile& tile) {
    if (nextSlot < 1 || nextSlot > static_cast<int>(slots.size())) return;
    AnswerSlot& slot = slots[static_cast<size_t>(nextSlot - 1)];
    // The next slot is always an empty letter slot while the row has room; a slot that
    // is not (every letter revealed) is never overwritten.
    if (!slot.letter || slot.revealed || !slot.txt->text().empty()) return;
    shell::playEffect("11");
    slot.txt->setText(tile.value);
    slot.txt->color = kPlacedColor;
    tile.active = false;
    eng::TweenParams away = eng::timing(400, 0, eng::Easing::InOutExpo);
    away.xScale = 0.1f;
    away.yScale = 0.1f;
    away.alpha = 0;
    eng::tween(tile.rect, away);
    eng::tween(tile.txt2, away);
    slot.filled = tile.id;
    slot.active = true;
    placedOrder.push_back(nextSlot);
    findNextEmptySlot();
    refreshAnswerText();
    if (filledCount == answerLength) checkAnswer();
}

bool LevelScene::onSlotTap(int slotIndex, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    if (slotIndex < 1 || slotIndex > static_cast<int>(slots.size())) return true;
    if (!slots[static_cast<size_t>(slotIndex - 1)].active || levelState != "main") return true;
    takeBack(slotIndex);
    return true;
}

void LevelScene::takeBack(int slotIndex) {
    AnswerSlot& slot = slots[static_cast<size_t>(slotIndex - 1)];
    if (slot.filled < 1 || slot.filled > static_cast<int>(tiles.size())) return;
    LetterTile& tile = tiles[static_cast<size_t>(slot.filled - 1)];
    shell::swipe();
    storage::Value& p = progress();
    if (p.is_object()) p["score"] = std::max<long long>(0, progressValue("score") - 1);
    slot.txt->setText("");
    slot.active = false;
    eng::TweenParams back = eng::timing(400, 0, eng::Easing::InOutExpo);
    back.xScale = 1;
    back.yScale = 1;
    back.alpha = 1;
    eng::cancelTweens(tile.rect.get());
    eng::cancelTweens(tile.txt2.get());
    eng::tween(tile.rect, back);
    eng::tween(tile.txt2, back);
    tile.active = true;
    placedOrder.erase(std::remove(placedOrder.begin(), placedOrder.end(), slotIndex), placedOrder.end());
    findNextEmptySlot();
    // The lowest empty slot is the next one, also when it lies left of the old one.
    if (slotIndex < nextSlot) nextSlot = slotIndex;
    after(450, [this] { restoreRemovedTiles(); });
    refreshAnswerText();
}

void LevelScene::checkAnswer() {
    if (answerText == answer) {
        rightAnswer();
        return;
    }
    for (AnswerSlot& s : slots) {
        if (s.letter && !s.revealed) s.txt->color = kWrongColor;
    }
    storage::Value& p = progress();
    if (p.is_object()) {
        p["score"] = std::max<long long>(0, progressValue("score") - 50);
        p["wrong"] = progressValue("wrong") + 1;
    }
    saveProgress();
    ++wrongFlashes;
    after(1500, [this] {
        if (--wrongFlashes > 0) return;  // a later wrong answer keeps its own 1.5 s
        for (AnswerSlot& s : slots) {
            if (s.letter && !s.revealed) s.txt->color = kPlacedColor;
        }
    });
    shakeView();
    shell::playEffect("wrong");
}

void LevelScene::shakeView() {
    std::shared_ptr<eng::Group> v = viewRef();
    eng::TweenParams first = eng::timing(100);
    first.x = 5;
    first.y = 5;
    eng::tween(v, first);
    for (int n = 1; n <= 3; ++n) {
        const double t = 120.0 * n;
        const float xs[3] = {3, -3, 0};
        const float ys[3] = {3, 3, 0};
        for (int step = 0; step < 3; ++step) {
            eng::TweenParams p = eng::timing(40, t + 40.0 * step);
            p.x = xs[step];
            p.y = ys[step];
            eng::tween(v, p);
        }
    }
}

std::string LevelScene::typedLetter(const std::string& text) {
    return turkishUpper(text);
}

void LevelScene::onTextTyped(const std::string& text) {
    if (eng::alertOpen()) return;  // the open dialog has the player's attention
    if (text == "\b") {
        // Backspace takes back the most recently placed letter, as its slot tap would.
        for (auto it = placedOrder.rbegin(); it != placedOrder.rend(); ++it) {
            int index = *it;
            if (slots[static_cast<size_t>(index - 1)].active) {
                eng::Touch end;
                end.phase = eng::Phase::Ended;
                onSlotTap(index, end);
                return;
            }
        }
        return;
    }
    std::string letter = typedLetter(text);
    if (letter.empty()) return;
    for (LetterTile& t : tiles) {
        if (t.active && t.value == letter && tileVisible(t)) {
            eng::Touch end;
            end.phase = eng::Phase::Ended;
            onTileTap(t, end);
            return;
        }
    }
}

}  // namespace level
