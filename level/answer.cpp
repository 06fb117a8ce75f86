// The answer row: slots and line breaks, letters between board and row, revealed
// letters, and the answer check with its wrong-answer shake.
#include <algorithm>

#include "engine/timing.h"
#include "level/layout.h"
#include "level/level_scene.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace level {

namespace {

const eng::Color kPlacedColor{0, 0, 0};
// Revealed letters keep this colour through a wrong answer, because checkAnswer() recolours only
// letters that aren't marked revealed.
const eng::Color kRevealedColor{0, 110, 0};
const eng::Color kWrongColor{200, 0, 0};

}  // namespace

// The row is placed from boardTop, which layoutBoard() sets, so the board has to be laid out
// first.
void LevelScene::layoutAnswerRow() {
    auto& g = ctx;
    RowLayout row = answerRowLayout(model.answerChars, g.xO, g.yO, boardTop);
    lineBreaks = row.lineBreaks;
    slots.clear();
    slots.reserve(row.slots.size());
    for (size_t i = 0; i < row.slots.size(); ++i) {
        const SlotPlace& p = row.slots[i];
        // Lines count from 1 and there are three groups to hold them; a fourth line would go into
        // the third group, as min(4, 3) - 1 = 2.
        eng::Group* line = answerLineGroups[static_cast<size_t>(std::min(p.line, 3) - 1)].get();
        SlotView s;
        s.line = p.line;
        s.column = p.column;
        if (p.letter) {
            s.box = eng::newImage(line, "images/inset.png", row.slotW, row.slotH);
            s.box->x = p.x;
            s.box->y = p.y;
            s.box->name = "slot" + std::to_string(i + 1);
            s.txt = eng::newText(line, "", p.x, p.y + 2, g.font(), 22);
            s.txt->color = kPlacedColor;
            const int index = static_cast<int>(i) + 1;
            s.box->addTouchListener([this, index](eng::DisplayObject&, const eng::Touch& touch) {
                return onSlotTap(index, touch);
            });
        } else {
            // A position without a letter gets a thin bar and no touch listener, so a tap there
            // takes nothing back.
            auto bar = eng::newRect(line, p.x, p.y, 2, 28);
            bar->fill = eng::Color{0, 0, 0};
            bar->alpha = p.gapAlpha;
            s.box = bar;
            s.txt = eng::newText(line, " ", p.x, p.y + 2, g.font(), 22);
            s.txt->color = kPlacedColor;
        }
        s.txt->name = "slotText" + std::to_string(i + 1);
        // Gaps are pushed too: the other methods find a slot as slots[index - 1], and
        // checkAnswer() walks this list in step with model.slots.
        slots.push_back(std::move(s));
    }
}

void LevelScene::restoreRevealedLetters() {
    const bool demo = model.in(LevelState::BombDemo) || model.in(LevelState::Welcome);
    RevealChanges changes = model.restoreRevealedFlags();
    for (int id : changes.returned) {
        TileView& t = tiles[static_cast<size_t>(id - 1)];
        // A tile sent back may still be shrinking from placeTile(); a running tween would
        // overwrite the scale set here.
        eng::cancelTweens(t.rect.get());
        eng::cancelTweens(t.txt2.get());
        t.rect->xScale = t.rect->yScale = 1;
        t.txt2->xScale = t.txt2->yScale = 1;
    }
    for (int index : changes.slots) {
        SlotView& s = slots[static_cast<size_t>(index - 1)];
        s.txt->setText(model.slots[static_cast<size_t>(index - 1)].text);
        if (demo) {
            shell::playEffect(shell::sound::kLetter);
        } else {
            s.txt->color = kRevealedColor;
        }
    }
    // A tile can be both sent back and taken off; the model says where it ended.
    for (const std::vector<int>* ids : {&changes.returned, &changes.hidden}) {
        for (int id : *ids) {
            TileView& t = tiles[static_cast<size_t>(id - 1)];
            const float alpha = model.tiles[static_cast<size_t>(id - 1)].hidden ? 0.0f : 1.0f;
            t.rect->alpha = t.txt2->alpha = alpha;
        }
    }
}

// Typed letters arrive here as well, so the first-run guard stops the keyboard along with the
// finger.
bool LevelScene::onTileTap(int tileId, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended || ctx.firstRun) return true;
    placeTile(tileId);
    return true;
}

void LevelScene::placeTile(int tileId) {
    const int index = model.place(tileId);
    // Zero means the model placed nothing, and the view must then stay as it is.
    if (index == 0) return;
    shell::playEffect(shell::sound::kLetter);
    SlotView& slot = slots[static_cast<size_t>(index - 1)];
    slot.txt->setText(model.slots[static_cast<size_t>(index - 1)].text);
    // The slot may still be red from a wrong answer less than 1.5 s ago.
    slot.txt->color = kPlacedColor;
    TileView& tile = tiles[static_cast<size_t>(tileId - 1)];
    eng::TweenParams away = eng::timing(400, 0, eng::Easing::InOutExpo);
    away.xScale = 0.1f;
    away.yScale = 0.1f;
    away.alpha = 0;
    tween(tile.rect, away);
    tween(tile.txt2, away);
    // The check doesn't wait for the 400 ms tween: the model already holds the letter.
    if (model.rowFull()) checkAnswer();
}

bool LevelScene::onSlotTap(int slotIndex, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    takeBack(slotIndex);
    return true;
}

void LevelScene::takeBack(int slotIndex) {
    const int tileId = model.takeBack(slotIndex);
    if (tileId == 0) return;
    shell::swipe();
    slots[static_cast<size_t>(slotIndex - 1)].txt->setText("");
    TileView& tile = tiles[static_cast<size_t>(tileId - 1)];
    eng::TweenParams back = eng::timing(400, 0, eng::Easing::InOutExpo);
    back.xScale = 1;
    back.yScale = 1;
    back.alpha = 1;
    // A tile taken back within 400 ms is still shrinking, and that tween would fight the one that
    // grows it.
    eng::cancelTweens(tile.rect.get());
    eng::cancelTweens(tile.txt2.get());
    tween(tile.rect, back);
    tween(tile.txt2, back);
    // 450 ms lets the 400 ms tween finish first; otherwise its alpha of 1 would bring back a tile
    // that restoreRemovedTiles() had just hidden.
    after(450, [this] { restoreRemovedTiles(); });
}

void LevelScene::checkAnswer() {
    if (model.answerRight()) {
        rightAnswer();
        return;
    }
    auto colourUnrevealed = [this](const eng::Color& colour) {
        for (size_t i = 0; i < slots.size(); ++i) {
            const Slot& s = model.slots[i];
            if (s.letter && !s.revealed) slots[i].txt->color = colour;
        }
    };
    colourUnrevealed(kWrongColor);
    // Counted before the save, so the stored progress includes this attempt.
    model.countWrongAnswer();
    saveProgress(SavePoint::WrongAnswer);
    ++wrongFlashes;
    after(1500, [this, colourUnrevealed] {
        // With wrong answers at 0 and 1000 ms the counter stands at 2; the timer at 1500 lowers it
        // to 1 and leaves the red, and the one at 2500 reaches 0 and restores black.
        if (--wrongFlashes > 0) return;  // a later wrong answer keeps its own 1.5 s
        colourUnrevealed(kPlacedColor);
    });
    shakeView();
    shell::playEffect(shell::sound::kWrong);
}

// The view moves to (5, 5) in 100 ms, then makes three rounds starting at 120, 240 and 360 ms,
// each of three 40 ms steps. The last step of a round goes to (0, 0), so the view is back at its
// origin after 480 ms.
void LevelScene::shakeView() {
    std::shared_ptr<eng::Group> v = viewRef();
    eng::TweenParams first = eng::timing(100);
    first.x = 5;
    first.y = 5;
    tween(v, first);
    for (int n = 1; n <= 3; ++n) {
        const double t = 120.0 * n;
        const float xs[3] = {3, -3, 0};
        const float ys[3] = {3, 3, 0};
        for (int step = 0; step < 3; ++step) {
            eng::TweenParams p = eng::timing(40, t + 40.0 * step);
            p.x = xs[step];
            p.y = ys[step];
            tween(v, p);
        }
    }
}

std::string LevelScene::typedLetter(const std::string& text) {
    return turkishUpper(text);
}

void LevelScene::onTextTyped(const std::string& text) {
    if (eng::alertOpen()) return;  // the open dialog has the player's attention
    // Keys are turned into finished touches and sent through the tap handlers, so typing and
    // tapping follow the same rules.
    eng::Touch end;
    end.phase = eng::Phase::Ended;
    if (text == "\b") {
        // Backspace takes back the most recently placed letter, as its slot tap would.
        if (const int index = model.lastPlaced()) onSlotTap(index, end);
        return;
    }
    const std::string letter = typedLetter(text);
    if (letter.empty()) return;
    // An id of 0 means that no tile can serve this letter, and the key is ignored.
    if (const int id = model.tileFor(letter)) onTileTap(id, end);
}

}  // namespace level
