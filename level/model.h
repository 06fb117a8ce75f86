// One level visit as plain data and the moves on it: the board's tiles, the answer
// slots, the order letters were placed, the revealed flags, the level's progress values
// and its state. The scene asks for a move, mirrors what the move reports into display
// objects, tweens and sounds, and never reads a rule back from what it drew.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/records.h"

namespace level {

enum class LevelState {
    Main,      // in play
    Bomb,      // the hint menu is open
    Shop,      // the shop overlay is open
    Zoomed,    // a photo is enlarged
    Ad,        // the cross-promotion panel is shown
    Complete,  // solved; the completion panel is up
    Exiting,   // on the way back to the title
    Welcome,   // tutorial: first page and photo tour
    BombDemo,  // tutorial: the hint page
    Done,      // tutorial: last page
};
// The name that dumps, logs and scripts use ("main", "bomb", "bombdemo", ...).
std::string_view stateName(LevelState state);

// One tile of the letter board.
struct Tile {
    int id = 0;           // 1-based place in the tile list and in the grid, row by row
    std::string value;    // one letter (UTF-8)
    int orig = 0;         // 1-based position of the letter in the board's letters (fillers last)
    bool active = true;   // false while the tile sits in an answer slot
    bool hidden = false;  // taken off the board by a hint (a removed filler, a revealed letter)
};

// One position of the answer row.
struct Slot {
    bool letter = true;     // false for a space
    std::string text;       // "" empty, the letter, or " " for a space
    bool active = false;    // holds a letter the player placed
    int filled = 0;         // id of the tile last placed here (kept when it goes back)
    bool revealed = false;  // shown by a hint or by the stored flags
};

// The stored progress of one level number and the revealed flags of a level id.
using Progress = storage::LevelProgress;
using Flags = storage::RevealedLetters;

// What restoring the revealed flags changed.
struct RevealChanges {
    std::vector<int> slots;     // 1-based slot indexes now showing their letter, in row order
    std::vector<int> returned;  // tile ids a revealed slot sent back to the board
    std::vector<int> hidden;    // tile ids taken off the board
};

class LevelModel {
  public:
    // ---- Set-up at load ----
    // The answer by characters (" " for a space); makes the slots.
    void setAnswer(const std::string& answer, const std::vector<std::string>& chars);
    // The board's letters in tile order, each with its place in the board's letters.
    void setBoard(const std::vector<std::pair<std::string, int>>& tiles, int fillers);
    // The stored values: progress and the revealed flags (flag k - 1 is position k).
    void setStored(const Progress& stored, const Flags& flags);

    // ---- State ----
    LevelState state() const { return state_; }
    // The one writer of the state; true when it changed.
    bool setState(LevelState next);
    bool in(LevelState s) const { return state_ == s; }

    // ---- Player's moves ----
    // Places the tile in the next empty slot; 0 when the tap does nothing, else the slot.
    int place(int tileId);
    // The slot's letter goes back to the board; 0 when the tap does nothing, else the tile.
    int takeBack(int slotIndex);
    // The most recent placed slot still holding its letter, 0 when none.
    int lastPlaced() const;
    // The first tile on the board carrying the letter that a tap would place, 0 when none.
    int tileFor(const std::string& letter) const;
    bool rowFull() const { return filledCount >= answerLength; }
    bool answerRight() const { return answerText == answer; }
    // The wrong-answer cost: score down by 50 (not below 0), one more wrong answer.
    void countWrongAnswer();

    // ---- Hints ----
    // Whether the row (1..4, 5 cancel) offers its hint now; a row that does not is dimmed.
    bool hintRowEnabled(int rowId) const;
    // The clue line for sale; false (and nothing changes) once it is shown.
    bool buyClue();
    // Fillers the remove-letters hint takes now (0: nothing happens), recorded as removed.
    int removeFillers();
    // Reveals one empty letter position drawn by draw(lo, hi) (inclusive) and records it;
    // 0 when the hint does nothing. Restore the flags afterwards to show it.
    int revealLetter(const std::function<int(int, int)>& draw);
    // Every letter position flagged, the answer complete, the score 0.
    void showAnswer();
    // Shows every flagged letter (a placed letter there goes back first), takes the
    // answer's tiles for those letters off the board and brings the answer text up to date.
    RevealChanges restoreRevealedFlags();
    // Flags one position without recording it in the progress (the tutorial's answer).
    void flag(int position);
    bool flagged(int position) const;
    // Takes the removed fillers off the board; the tile ids newly hidden.
    std::vector<int> hideRemovedFillers();
    // Whether every letter slot was revealed (a visit that cannot be finished by taps).
    bool allLettersRevealed() const;

    // ---- Photos ----
    // The photos showing at the start of the visit: the stored count, or all four with
    // allShown. True when the stored count changed (and wants saving).
    bool startPhotos(bool allShown, double now);
    // Uncovers the next photo once its delay since the last one has passed; its display
    // position (1..4), or 0.
    int revealPhotoIfDue(double now);

    // ---- Clock ----
    // The once-a-second count of a level in play: score down by one, time up by one.
    // False once the level is complete.
    bool tick();
    // Letter slots that show a letter, placed or revealed; spaces never count.
    int filledLetters() const;

    // ---- Fixed at load ----
    std::string answer;
    std::vector<std::string> answerChars;  // entry i - 1 is position i
    int answerLength = 0;
    std::string answerLetters;  // the answer without spaces
    int letterCount = 0;
    int boardSize = 0;
    int fillerCount = 0;

    // ---- The visit ----
    std::vector<Tile> tiles;       // entry k - 1 has id k
    std::vector<Slot> slots;       // entry i - 1 is slot i
    std::vector<int> placedOrder;  // slot indexes in the order the player filled them
    int nextSlot = 1;
    int filledCount = 0;  // slots showing a letter or a space
    std::string answerText;
    Progress progress;
    Flags flags{};
    int flipped = 1;                                           // photos showing, 0..4
    std::vector<double> revealDelays{0, 30000, 45000, 60000};  // ms before photo k shows
    double lastRevealTime = 0;                                 // revealed flags; flag k - 1 is position k

  private:
    void findNextEmptySlot();
    void refreshAnswerText();
    Tile* tile(int id);
    Slot* slot(int index);
    LevelState state_ = LevelState::Main;
};

}  // namespace level
