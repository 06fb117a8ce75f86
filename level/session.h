// The stored side of one level visit. The session owns the boxes the visit reads and
// writes ("levels", "answers", "order", and "download" for a level beyond the built-in
// table), the copies of the records as those boxes hold them, and the player's coins in
// the settings box it is given. The scene hands it the values a move left; the session
// writes a box only at a save point, and only when the box's content changed since it
// was last written:
//
//   Opened        a level shown for the first time with every photo uncovered at once
//   HintBought    a hint was paid for
//   WrongAnswer   a full row that is not the answer
//   PhotoTurned   the clock uncovered a photo
//   Completion    the right answer: the level's record, the award and the level advance
//   PlayerChoice  the player answered a prompt or a panel that the settings remember
//   Leaving       the visit ends
//
// Nothing else writes: not a tap that changed nothing stored, not the clock, not the
// bounce wave. A record that changed in between (score and time) waits in the box for
// the next save point.
#pragma once

#include <memory>
#include <string>

#include "level/model.h"
#include "storage/boxes.h"
#include "storage/download_box.h"
#include "storage/settings.h"

namespace level {

enum class SavePoint { Opened, HintBought, WrongAnswer, PhotoTurned, Completion, PlayerChoice, Leaving };

class LevelSession {
  public:
    // Opens the progress boxes; `settings` must outlive the session.
    explicit LevelSession(storage::SettingsView& settings);

    // Reads the stored records of the visit: the progress of the level number and the
    // revealed flags of the level id.
    void open(int levelNumber, int levelId);
    const Progress& storedProgress() const { return storedProgress_; }
    const Flags& storedFlags() const { return storedFlags_; }

    const storage::OrderBox& order() const { return order_; }
    // The download box, read on first use: only a level beyond the built-in table needs
    // it, and it is large.
    const storage::DownloadBox& download();

    // The player's balance, always the stored one: a grant made elsewhere while the
    // level is shown (a rewarded video) is never overwritten by an older copy.
    long long coins() const { return settings_.coins(); }
    void spend(long long cost) { settings_.addCoins(-cost); }
    void award(long long amount) { settings_.addCoins(amount); }
    storage::SettingsView& settings() { return settings_; }

    // The values a move left, into the boxes' records where they differ from the stored
    // copies. Writes nothing.
    void record(const Progress& progress, const Flags& flags);
    // The values, then every box whose content changed since it was last written, in
    // the order answers, levels, settings.
    void save(SavePoint point, const Progress& progress, const Flags& flags);

  private:
    storage::SettingsView& settings_;
    storage::AnswersBox answers_;
    storage::LevelsBox levels_;
    storage::OrderBox order_;
    std::unique_ptr<storage::DownloadBox> download_;
    int levelNumber_ = 1;
    int levelId_ = 1;
    Progress storedProgress_;
    Flags storedFlags_{};
    bool levelsChanged_ = false;
    bool answersChanged_ = false;
    // The settings box's text when this session last saw it on disk.
    std::string settingsText_;
};

}  // namespace level
