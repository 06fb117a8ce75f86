// The level's rules without a scene: placing and taking back letters, the answer
// check, revealed flags, the hints and the clock, on a small hand-made board.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "level/model.h"

namespace {

using level::LevelModel;
using level::LevelState;

// The answer "AB C" (three letters, one space) on a board of A, B, C and three fillers
// X, Y, Z, laid out as: tile 1 X(4), 2 C(3), 3 A(1), 4 Y(5), 5 B(2), 6 Z(6).
LevelModel smallLevel() {
    LevelModel m;
    m.setAnswer("AB C", {"A", "B", " ", "C"});
    // The number paired with each letter is its orig: 1 to 3 follow the answer's letters A, B, C,
    // and anything above the count of 3 passed last is a filler.
    m.setBoard({{"X", 4}, {"C", 3}, {"A", 1}, {"Y", 5}, {"B", 2}, {"Z", 6}}, 3);
    // Starting from 500 lets the tests read each price off the score: 450 after a wrong answer,
    // 425 after a removal, 470 after the clue.
    level::Progress p;
    p.score = 500;
    m.setStored(p, level::Flags{});
    return m;
}

// Tile ids are 1-based board positions, not orig values: kX is 1 although X has orig 4. The tiles
// vector is 0-based, hence tiles[kX - 1].
constexpr int kX = 1, kC = 2, kA = 3, kY = 4, kB = 5, kZ = 6;

// Slots are numbered from 1 in nextSlot but indexed from 0 in the vector, so slots[2] is slot 3,
// the space. It carries its text from the start and counts in answerLength (4) but not in
// letterCount (3).
TEST(LevelModel, SetUpCountsLettersAndMakesSlots) {
    LevelModel m = smallLevel();
    EXPECT_EQ(m.answerLength, 4);
    EXPECT_EQ(m.letterCount, 3);
    EXPECT_EQ(m.answerLetters, "ABC");
    EXPECT_EQ(m.boardSize, 6);
    ASSERT_EQ(m.slots.size(), 4u);
    EXPECT_FALSE(m.slots[2].letter);
    EXPECT_EQ(m.slots[2].text, " ");
    EXPECT_EQ(m.nextSlot, 1);
    EXPECT_EQ(m.state(), LevelState::Main);
}

// place() takes a tile id and returns the slot number it filled, or 0 when it refuses. The three
// tiles land in slots 1, 2 and 4; filledCount still ends at 4 because the space counts as filled,
// while placedOrder lists only slots that took a tile.
TEST(LevelModel, PlacingFillsTheNextEmptySlotAndSkipsSpaces) {
    LevelModel m = smallLevel();
    EXPECT_EQ(m.place(kA), 1);
    EXPECT_EQ(m.slots[0].text, "A");
    EXPECT_EQ(m.slots[0].filled, kA);
    EXPECT_TRUE(m.slots[0].active);
    EXPECT_FALSE(m.tiles[kA - 1].active);
    EXPECT_EQ(m.nextSlot, 2);
    EXPECT_EQ(m.place(kA), 0);  // already in the row
    EXPECT_EQ(m.place(kB), 2);
    EXPECT_EQ(m.nextSlot, 4);  // the space is passed over
    EXPECT_FALSE(m.rowFull());
    EXPECT_EQ(m.place(kC), 4);
    EXPECT_EQ(m.placedOrder, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(m.answerText, "AB C");
    EXPECT_EQ(m.filledCount, 4);
    EXPECT_TRUE(m.rowFull());
    EXPECT_TRUE(m.answerRight());
    EXPECT_EQ(m.place(kX), 0);  // a full row takes no more
}

TEST(LevelModel, PlacingNeedsThePlayStateAndAVisibleTile) {
    struct Case {
        const char* what;
        void (*prepare)(LevelModel&);
    };
    // The first three cases block by state alone; the last keeps the Main state, so the hidden
    // flag has to be enough by itself.
    const Case cases[] = {
        {"menu open", [](LevelModel& m) { m.setState(LevelState::Bomb); }},
        {"zoomed", [](LevelModel& m) { m.setState(LevelState::Zoomed); }},
        {"complete", [](LevelModel& m) { m.setState(LevelState::Complete); }},
        {"tile hidden", [](LevelModel& m) { m.tiles[kX - 1].hidden = true; }},
    };
    // A new model for each case keeps one case's state or hidden tile from causing the refusal in
    // the next.
    for (const Case& c : cases) {
        LevelModel m = smallLevel();
        c.prepare(m);
        EXPECT_EQ(m.place(kX), 0) << c.what;
        EXPECT_EQ(m.slots[0].text, "") << c.what;
    }
    // Ids just outside 1 to 6 are refused like any other tile that can't be placed, with 0.
    LevelModel m = smallLevel();
    EXPECT_EQ(m.place(0), 0);
    EXPECT_EQ(m.place(7), 0);
}

TEST(LevelModel, AWrongAnswerCostsFiftyAndCountsOnce) {
    LevelModel m = smallLevel();
    m.place(kX);
    m.place(kB);
    m.place(kC);
    ASSERT_TRUE(m.rowFull());
    EXPECT_FALSE(m.answerRight());
    m.countWrongAnswer();
    EXPECT_EQ(m.progress.score, 450);
    EXPECT_EQ(m.progress.wrong, 1);
    // The 50 is cut off at zero: 30 becomes 0, not -20, and the mistake is still counted.
    m.progress.score = 30;
    m.countWrongAnswer();
    EXPECT_EQ(m.progress.score, 0);
    EXPECT_EQ(m.progress.wrong, 2);
}

// takeBack() takes a slot number and returns the id of the tile that left, or 0 if nothing moved.
// The tiles sit in slots 1, 2 and 4, so emptying slot 1 leaves "B", the space and "X": an empty
// slot adds nothing to answerText, which closes up to "B X". Since filled keeps the old id, it
// can't be used to tell whether a slot is occupied.
TEST(LevelModel, TakingBackCostsAPointAndReopensTheLowestSlot) {
    LevelModel m = smallLevel();
    m.place(kA);
    m.place(kB);
    m.place(kX);
    EXPECT_EQ(m.takeBack(1), kA);
    EXPECT_EQ(m.progress.score, 499);
    EXPECT_TRUE(m.tiles[kA - 1].active);
    EXPECT_EQ(m.slots[0].text, "");
    EXPECT_FALSE(m.slots[0].active);
    EXPECT_EQ(m.slots[0].filled, kA);  // kept when it goes back
    EXPECT_EQ(m.nextSlot, 1);
    EXPECT_EQ(m.placedOrder, (std::vector<int>{2, 4}));
    EXPECT_EQ(m.answerText, "B X");
    EXPECT_EQ(m.lastPlaced(), 4);
    EXPECT_EQ(m.takeBack(1), 0);  // empty now
    EXPECT_EQ(m.takeBack(3), 0);  // a space
    EXPECT_EQ(m.takeBack(9), 0);
    // Taking back needs the Main state just as placing does; the same slot works once the state
    // returns.
    m.setState(LevelState::Bomb);
    EXPECT_EQ(m.takeBack(2), 0);
    m.setState(LevelState::Main);
    // At zero there is no point left to charge, yet the tile still goes back.
    m.progress.score = 0;
    EXPECT_EQ(m.takeBack(2), kB);
    EXPECT_EQ(m.progress.score, 0);
}

// tileFor() returns a tile id, or 0 when the letter is not on the board, already in the row or
// hidden. lastPlaced() returns a slot number instead: C is tile 2 but went into slot 1.
TEST(LevelModel, TypingFindsTheFirstTileOnTheBoard) {
    LevelModel m = smallLevel();
    EXPECT_EQ(m.tileFor("C"), kC);
    m.place(kC);
    EXPECT_EQ(m.tileFor("C"), 0);
    EXPECT_EQ(m.tileFor("Q"), 0);
    m.tiles[kY - 1].hidden = true;
    EXPECT_EQ(m.tileFor("Y"), 0);
    EXPECT_EQ(m.lastPlaced(), 1);
}

TEST(LevelModel, RestoringFlagsShowsLettersReturnsPlacedTilesAndHidesTheAnswersTiles) {
    LevelModel m = smallLevel();
    m.place(kX);  // slot 1
    m.place(kC);  // slot 2
    m.flag(2);
    m.flag(3);  // a space: nothing to show
    // flag() only marks a slot; this call applies the marks. Slot 2 must show B, so the C standing
    // there returns to the board and B's own tile is hidden, which keeps the letter from being
    // available twice.
    level::RevealChanges c = m.restoreRevealedFlags();
    EXPECT_EQ(c.slots, (std::vector<int>{2}));
    EXPECT_EQ(c.returned, (std::vector<int>{kC}));
    EXPECT_EQ(c.hidden, (std::vector<int>{kB}));
    EXPECT_EQ(m.slots[1].text, "B");
    EXPECT_TRUE(m.slots[1].revealed);
    EXPECT_FALSE(m.slots[1].active);
    EXPECT_TRUE(m.tiles[kC - 1].active);
    EXPECT_TRUE(m.tiles[kB - 1].hidden);
    EXPECT_EQ(m.placedOrder, (std::vector<int>{1}));
    // The revealed slot is skipped: the next empty one is the last.
    EXPECT_EQ(m.nextSlot, 4);
    // A revealed letter belongs to the slot for good and cannot be taken back.
    EXPECT_EQ(m.takeBack(2), 0);
    EXPECT_FALSE(m.allLettersRevealed());
}

TEST(LevelModel, TheRevealHintDrawsAnEmptyLetterAndNeverTheLast) {
    LevelModel m = smallLevel();
    std::vector<int> asked;
    // Draws the space, then slot 1 (filled), then slot 4.
    std::vector<int> draws{3, 1, 4};
    // The scripted draw replaces the random one and records its bounds as lo * 100 + hi, so 104
    // means a draw from 1 to 4. Three equal entries show that a rejected draw is repeated over the
    // whole row, not over a narrowed range.
    size_t next = 0;
    auto draw = [&](int lo, int hi) {
        asked.push_back(lo * 100 + hi);
        return draws[next++];
    };
    m.place(kA);
    EXPECT_TRUE(m.hintRowEnabled(3));
    EXPECT_EQ(m.revealLetter(draw), 4);
    EXPECT_EQ(asked, (std::vector<int>{104, 104, 104}));
    EXPECT_TRUE(m.flagged(4));
    EXPECT_EQ(m.progress.revealed, 1);
    EXPECT_EQ(m.progress.score, 450);
    m.restoreRevealedFlags();
    // One empty letter left: the row dims and the hint does nothing.
    EXPECT_FALSE(m.hintRowEnabled(3));
    // Only slot 2 is still empty. The script holds three draws and all are used, so the refusal
    // has to come before another draw is asked for.
    EXPECT_EQ(m.revealLetter(draw), 0);
    EXPECT_EQ(m.progress.revealed, 1);
}

// The price of 75 is per use, not per tile: 500 goes to 425 for two fillers and to 350 for the
// single one left. The third use finds none and charges nothing. removeFillers() only raises the
// count; hideRemovedFillers() then hides the tiles and returns their ids.
TEST(LevelModel, TheRemoveHintTakesTwoThenOneThenNothing) {
    LevelModel m = smallLevel();
    EXPECT_TRUE(m.hintRowEnabled(2));
    EXPECT_EQ(m.removeFillers(), 2);
    EXPECT_EQ(m.progress.removed, 2);
    EXPECT_EQ(m.progress.score, 425);
    EXPECT_EQ(m.hideRemovedFillers(), (std::vector<int>{kX, kY}));
    EXPECT_TRUE(m.tiles[kX - 1].hidden);
    EXPECT_FALSE(m.tiles[kZ - 1].hidden);
    EXPECT_EQ(m.removeFillers(), 1);
    EXPECT_FALSE(m.hintRowEnabled(2));
    EXPECT_EQ(m.removeFillers(), 0);
    EXPECT_EQ(m.progress.removed, 3);
    EXPECT_EQ(m.progress.score, 350);
}

TEST(LevelModel, ARemovedFillerTakenBackLeavesTheBoardAgain) {
    LevelModel m = smallLevel();
    m.place(kX);
    m.removeFillers();
    m.hideRemovedFillers();
    // X was in the answer row when its removal was counted. It comes back visible, so
    // hideRemovedFillers() has to run again after a take-back, or a removed filler could be placed
    // once more.
    EXPECT_EQ(m.takeBack(1), kX);
    EXPECT_FALSE(m.tiles[kX - 1].hidden);
    m.hideRemovedFillers();
    EXPECT_TRUE(m.tiles[kX - 1].hidden);
    EXPECT_EQ(m.place(kX), 0);
}

TEST(LevelModel, TheClueHintDimsItsRow) {
    LevelModel m = smallLevel();
    EXPECT_TRUE(m.hintRowEnabled(1));
    EXPECT_TRUE(m.buyClue());
    // A non-zero category records the purchase; the second buyClue() is refused and leaves the
    // score at 470.
    EXPECT_EQ(m.progress.category, 1);
    EXPECT_EQ(m.progress.score, 470);
    EXPECT_FALSE(m.hintRowEnabled(1));
    EXPECT_FALSE(m.buyClue());  // sold once
    EXPECT_EQ(m.progress.score, 470);
    EXPECT_TRUE(m.hintRowEnabled(4));
    EXPECT_TRUE(m.hintRowEnabled(5));
}

TEST(LevelModel, ShowingTheAnswerFlagsEveryLetterAndZeroesTheScore) {
    LevelModel m = smallLevel();
    m.place(kX);
    m.showAnswer();
    EXPECT_EQ(m.progress.score, 0);
    // The answer already counts as right here, although X's tile is not returned until
    // restoreRevealedFlags() runs.
    EXPECT_TRUE(m.answerRight());
    EXPECT_TRUE(m.flagged(1));
    EXPECT_TRUE(m.flagged(2));
    EXPECT_FALSE(m.flagged(3));
    EXPECT_TRUE(m.flagged(4));
    level::RevealChanges c = m.restoreRevealedFlags();
    EXPECT_EQ(c.returned, (std::vector<int>{kX}));
    // The ids come in answer order, A, B, C (3, 5, 2), not in board order.
    EXPECT_EQ(c.hidden, (std::vector<int>{kA, kB, kC}));
    EXPECT_TRUE(m.allLettersRevealed());
    // Revealed letters are not placed ones, so nothing remains to take back.
    EXPECT_TRUE(m.placedOrder.empty());
}

TEST(LevelModel, TheClockCountsUntilTheLevelIsComplete) {
    LevelModel m = smallLevel();
    EXPECT_TRUE(m.tick());
    EXPECT_EQ(m.progress.score, 499);
    EXPECT_EQ(m.progress.time, 1);
    m.progress.score = 0;
    m.tick();
    EXPECT_EQ(m.progress.score, 0);
    EXPECT_EQ(m.progress.time, 2);
    // setState() returns whether the state changed, so entering Complete a second time reports
    // false.
    EXPECT_TRUE(m.setState(LevelState::Complete));
    EXPECT_FALSE(m.setState(LevelState::Complete));
    EXPECT_FALSE(m.tick());
    EXPECT_EQ(m.progress.time, 2);
}

// Times are in milliseconds, and each wait runs from the previous uncovering and must be exceeded,
// not just met. From 1000 the second photo is due after 31000; uncovered at 31001, it starts a 45
// s wait, so 76001 is too early and 76002 is enough. One call uncovers one photo, however late it
// comes.
TEST(LevelModel, PhotosUncoverOneByOneAfterTheirDelays) {
    LevelModel m = smallLevel();
    EXPECT_FALSE(m.startPhotos(false, 1000));
    EXPECT_EQ(m.flipped, 1);
    EXPECT_EQ(m.revealPhotoIfDue(31000), 0);  // not more than 30 s yet
    EXPECT_EQ(m.revealPhotoIfDue(31001), 2);
    EXPECT_EQ(m.progress.flipped, 2);
    EXPECT_EQ(m.revealPhotoIfDue(76001), 0);
    EXPECT_EQ(m.revealPhotoIfDue(76002), 3);
    EXPECT_EQ(m.revealPhotoIfDue(1e9), 4);
    EXPECT_EQ(m.revealPhotoIfDue(2e9), 0);  // all four show
    EXPECT_EQ(m.flipped, 4);
}

TEST(LevelModel, ModeOneShowsAllPhotosAndSavesOnlyAChange) {
    LevelModel m = smallLevel();
    EXPECT_TRUE(m.startPhotos(true, 0));
    EXPECT_EQ(m.flipped, 4);
    EXPECT_EQ(m.progress.flipped, 4);
    EXPECT_FALSE(m.startPhotos(true, 0));  // the record says so already
    // With the flag off, the stored count is taken as it is, even 0, which leaves the first photo
    // to be uncovered by the clock.
    m.progress.flipped = 0;
    EXPECT_FALSE(m.startPhotos(false, 0));
    EXPECT_EQ(m.flipped, 0);
    EXPECT_EQ(m.revealPhotoIfDue(1), 1);  // the first photo has no delay
}

TEST(LevelModel, FilledLettersCountPlacedAndRevealedButNoSpaces) {
    LevelModel m = smallLevel();
    EXPECT_EQ(m.filledLetters(), 0);
    m.place(kA);
    m.flag(4);
    // The flagged letter joins the count through this step: A in slot 1 plus the revealed C in
    // slot 4 make 2.
    m.restoreRevealedFlags();
    EXPECT_EQ(m.filledLetters(), 2);
}

// LevelHintsTest compares several of these strings, so renaming one breaks checks beyond this
// table.
TEST(LevelModel, StateNamesAreTheOnesScriptsRead) {
    const std::pair<LevelState, const char*> names[] = {
        {LevelState::Main, "main"},
        {LevelState::Bomb, "bomb"},
        {LevelState::Shop, "shop"},
        {LevelState::Zoomed, "zoomed"},
        {LevelState::Ad, "ad"},
        {LevelState::Complete, "complete"},
        {LevelState::Exiting, "exiting"},
        {LevelState::Welcome, "welcome"},
        {LevelState::BombDemo, "bombdemo"},
        {LevelState::Done, "done"},
    };
    for (const auto& [state, name] : names) EXPECT_EQ(level::stateName(state), name);
}

}  // namespace
