/*
 * Applies the rules of one level visit to plain data, with no drawing or sound. setAnswer,
 * setBoard and setStored fill the answer row, the tiles and the stored progress; after all three,
 * restoreRevealedFlags and hideRemovedFillers turn the stored flags and filler count into filled
 * slots and hidden tiles. Moves report what changed, with 0 or false for a refused one, so that
 * the scene can mirror it. Hints change only progress, flags and the answer text, so slots and
 * tiles follow once the two restores run again. Tile ids and slot positions count from 1, the
 * vectors behind them from 0.
 */
#include "level/model.h"

#include <algorithm>
#include <utility>

#include "level/flow_rules.h"

namespace level {

// The scene publishes this text as "levelState" for scripted runs, so a changed word changes what
// they read.
std::string_view stateName(LevelState state) {
    switch (state) {
        case LevelState::Main:
            return "main";
        case LevelState::Bomb:
            return "bomb";
        case LevelState::Shop:
            return "shop";
        case LevelState::Zoomed:
            return "zoomed";
        case LevelState::Ad:
            return "ad";
        case LevelState::Complete:
            return "complete";
        case LevelState::Exiting:
            return "exiting";
        case LevelState::Welcome:
            return "welcome";
        case LevelState::BombDemo:
            return "bombdemo";
        case LevelState::Done:
            return "done";
    }
    return "main";
}

// For the characters "A", " ", "B" this gives answerLength 3, letterCount 2 and answerLetters
// "AB".
void LevelModel::setAnswer(const std::string& text, const std::vector<std::string>& chars) {
    answer = text;
    answerChars = chars;
    answerLength = static_cast<int>(chars.size());
    answerLetters.clear();
    letterCount = 0;
    slots.clear();
    for (const std::string& c : chars) {
        Slot s;
        s.letter = c != " ";
        if (s.letter) {
            answerLetters += c;
            ++letterCount;
        } else {
            // A space is filled from the start, so the search for an empty slot passes over it.
            s.text = " ";
        }
        slots.push_back(std::move(s));
    }
    placedOrder.clear();
    nextSlot = 1;
    findNextEmptySlot();
}

// The second value of each pair becomes orig: 1 to letterCount is the tile's place among the
// answer's letters, higher numbers are fillers. Both restores depend on this numbering.
void LevelModel::setBoard(const std::vector<std::pair<std::string, int>>& board, int fillers) {
    tiles.clear();
    for (size_t k = 0; k < board.size(); ++k) {
        Tile t;
        t.id = static_cast<int>(k) + 1;
        t.value = board[k].first;
        t.orig = board[k].second;
        tiles.push_back(std::move(t));
    }
    boardSize = static_cast<int>(tiles.size());
    fillerCount = fillers;
}

void LevelModel::setStored(const Progress& stored, const Flags& storedFlags) {
    progress = stored;
    flags = storedFlags;
}

// Any state may follow any other; false only means that the state was already set.
bool LevelModel::setState(LevelState next) {
    if (state_ == next) return false;
    state_ = next;
    return true;
}

Tile* LevelModel::tile(int id) {
    if (id < 1 || id > static_cast<int>(tiles.size())) return nullptr;
    return &tiles[static_cast<size_t>(id - 1)];
}

Slot* LevelModel::slot(int index) {
    if (index < 1 || index > static_cast<int>(slots.size())) return nullptr;
    return &slots[static_cast<size_t>(index - 1)];
}

// With no empty letter slot left, nextSlot keeps its old value, which is why place checks the slot
// again.
void LevelModel::findNextEmptySlot() {
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& s = slots[i];
        if (s.letter && s.text.empty() && !s.revealed) {
            nextSlot = static_cast<int>(i) + 1;
            return;
        }
    }
}

void LevelModel::refreshAnswerText() {
    answerText.clear();
    filledCount = 0;
    for (const Slot& s : slots) {
        answerText += s.text;
        // Spaces count here too, so a full row for "A B" has filledCount 3, while filledLetters
        // gives 2.
        if (!s.text.empty()) ++filledCount;
    }
}

int LevelModel::place(int tileId) {
    Tile* t = tile(tileId);
    // Both marks are needed: a tile hidden by a hint can still be active.
    if (!t || !t->active || t->hidden || state_ != LevelState::Main) return 0;
    if (rowFull()) return 0;
    Slot* s = slot(nextSlot);
    // The next slot is always an empty letter slot while the row has room; a slot that
    // is not (every letter revealed) is never overwritten.
    if (!s || !s->letter || s->revealed || !s->text.empty()) return 0;
    // Kept because findNextEmptySlot moves nextSlot on before the return.
    const int index = nextSlot;
    s->text = t->value;
    // The slot remembers its tile, which is how takeBack knows what to put back on the board.
    s->filled = t->id;
    s->active = true;
    t->active = false;
    placedOrder.push_back(index);
    findNextEmptySlot();
    refreshAnswerText();
    return index;
}

int LevelModel::takeBack(int slotIndex) {
    Slot* s = slot(slotIndex);
    // Only a letter the player placed makes a slot active, so spaces and revealed letters cannot
    // be taken back.
    if (!s || !s->active || state_ != LevelState::Main) return 0;
    Tile* t = tile(s->filled);
    if (!t) return 0;
    progress.score = clampScore(progress.score - 1);
    s->text.clear();
    s->active = false;
    t->active = true;
    t->hidden = false;  // back on the board; a removed filler leaves it again shortly
    placedOrder.erase(std::remove(placedOrder.begin(), placedOrder.end(), slotIndex), placedOrder.end());
    findNextEmptySlot();
    // The lowest empty slot is the next one, also when it lies left of the old one.
    if (slotIndex < nextSlot) nextSlot = slotIndex;
    refreshAnswerText();
    return t->id;
}

// Searches from the newest placement backwards, and gives 0 when no placed letter remains.
int LevelModel::lastPlaced() const {
    for (auto it = placedOrder.rbegin(); it != placedOrder.rend(); ++it) {
        const int index = *it;
        if (index >= 1 && index <= static_cast<int>(slots.size()) &&
            slots[static_cast<size_t>(index - 1)].active)
            return index;
    }
    return 0;
}

// Among equal letters the lowest id wins; once that tile is placed it is inactive, so the same
// letter typed again finds the next one.
int LevelModel::tileFor(const std::string& letter) const {
    for (const Tile& t : tiles) {
        if (t.active && !t.hidden && t.value == letter) return t.id;
    }
    return 0;
}

// The letters stay in the row; only the score and the count of wrong answers change.
void LevelModel::countWrongAnswer() {
    progress.score = clampScore(progress.score - 50);
    progress.wrong += 1;
}

bool LevelModel::hintRowEnabled(int rowId) const {
    switch (rowId) {
        case 1:
            return !clueRowDimmed(progress.category);
        case 2:
            return !bombRowDimmed(letterCount, progress.removed, boardSize);
        case 3:
            return !revealRowDimmed(letterCount, filledLetters());
        default:
            return true;
    }
}

bool LevelModel::buyClue() {
    if (clueRowDimmed(progress.category)) return false;
    // Any category other than 0 makes the HUD show the clue line when it is built.
    progress.category = 1;
    progress.score = clampScore(progress.score - kHintScoreLoss[0]);
    return true;
}

int LevelModel::removeFillers() {
    const int take = fillersToRemove(fillerCount, progress.removed);
    if (take == 0) return 0;
    // A running total over all purchases, since hideRemovedFillers works from the total.
    progress.removed += take;
    progress.score = clampScore(progress.score - kHintScoreLoss[1]);
    return take;
}

bool LevelModel::flagged(int position) const {
    return position >= 1 && position <= static_cast<int>(flags.size()) &&
           flags[static_cast<size_t>(position - 1)];
}

void LevelModel::flag(int position) {
    if (position >= 1 && position <= static_cast<int>(flags.size()))
        flags[static_cast<size_t>(position - 1)] = true;
}

int LevelModel::revealLetter(const std::function<int(int, int)>& draw) {
    if (!canRevealLetter(letterCount, filledLetters())) return 0;
    // Uniform over the empty letter slots (the condition above leaves at least two).
    auto candidate = [this](int pos) {
        const Slot& s = slots[static_cast<size_t>(pos - 1)];
        // The flag is tested as well as the text, because a drawn letter is flagged before its
        // slot is filled.
        return !flagged(pos) && s.letter && s.text.empty();
    };
    bool any = false;
    for (int pos = 1; pos <= answerLength; ++pos) any = any || candidate(pos);
    // Without a candidate the draw below would never end.
    if (!any) return 0;
    int pos = 0;
    do {
        // Unsuitable draws are repeated: with "AB C" and A filled, 1 and 3 are rejected and 2 or 4
        // is taken.
        pos = draw(1, answerLength);
    } while (pos < 1 || pos > answerLength || !candidate(pos));
    progress.revealed += 1;
    progress.score = clampScore(progress.score - kHintScoreLoss[2]);
    flag(pos);
    return pos;
}

// Sets answerText at once, but the slots stay as they are until restoreRevealedFlags fills them
// from the flags.
void LevelModel::showAnswer() {
    answerText = answer;
    for (int i = 1; i <= answerLength; ++i) {
        if (slots[static_cast<size_t>(i - 1)].letter) flag(i);
    }
    progress.score = 0;
}

RevealChanges LevelModel::restoreRevealedFlags() {
    RevealChanges out;
    int k = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        const int pos = static_cast<int>(i) + 1;
        // Counts letters only, and before any skip, to match orig: in "A B" position 3 is letter
        // 2, so the tile with orig 2 is hidden.
        if (s.letter) ++k;
        if (!flagged(pos) || !s.letter) continue;  // a flag on a space has no letter to show
        // A letter the player had placed here goes back to the board first, so that no
        // tile is lost in a slot that a hint now holds.
        if (Tile* t = s.active ? tile(s.filled) : nullptr) {
            t->active = true;
            t->hidden = false;
            placedOrder.erase(std::remove(placedOrder.begin(), placedOrder.end(), pos), placedOrder.end());
            out.returned.push_back(t->id);
        }
        s.text = answerChars[i];
        // An inactive slot is refused by takeBack, so the revealed letter stays.
        s.active = false;
        s.revealed = true;
        out.slots.push_back(pos);
        for (Tile& t : tiles) {
            if (t.orig == k) {
                t.hidden = true;
                out.hidden.push_back(t.id);
            }
        }
    }
    findNextEmptySlot();
    refreshAnswerText();
    return out;
}

std::vector<int> LevelModel::hideRemovedFillers() {
    std::vector<int> out;
    const long long r = progress.removed;
    if (r <= 0) return out;
    for (Tile& t : tiles) {
        // With 5 letters and 3 removed, the tiles with orig 6, 7 and 8 are hidden.
        if (t.orig > letterCount && t.orig <= letterCount + r) {
            t.hidden = true;
            out.push_back(t.id);
        }
    }
    return out;
}

bool LevelModel::allLettersRevealed() const {
    bool anyLetter = false;
    for (const Slot& s : slots) {
        if (!s.letter) continue;
        anyLetter = true;
        if (!s.revealed) return false;
    }
    // A row without letters does not count as revealed, so didShow does not finish such a level.
    return anyLetter;
}

bool LevelModel::startPhotos(bool allShown, double now) {
    // The clamp keeps flipped usable as an index into revealDelays, whatever number was stored.
    flipped = static_cast<int>(std::clamp<long long>(progress.flipped, 0, 4));
    lastRevealTime = now;
    // A record that shows all four already needs no save: writing the box again would
    // only risk overwriting a newer copy.
    if (!allShown || flipped == 4) return false;
    flipped = 4;
    progress.flipped = 4;
    return true;
}

int LevelModel::revealPhotoIfDue(double now) {
    // The test against 4 must come first, as it guards the index. With two photos showing,
    // revealDelays[2] is the wait for the third.
    if (flipped >= 4 || now - lastRevealTime <= revealDelays[static_cast<size_t>(flipped)]) return 0;
    ++flipped;
    progress.flipped = flipped;
    // The next wait starts now, not when this photo fell due, so a long pause turns over one photo
    // and not several.
    lastRevealTime = now;
    return flipped;
}

bool LevelModel::tick() {
    if (state_ == LevelState::Complete) return false;
    progress.score = clampScore(progress.score - 1);
    progress.time += 1;
    return true;
}

int LevelModel::filledLetters() const {
    int n = 0;
    for (const Slot& s : slots) {
        if (s.letter && !s.text.empty()) ++n;
    }
    return n;
}

}  // namespace level
