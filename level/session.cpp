#include "level/session.h"

#include "storage/box_files.h"

namespace level {

LevelSession::LevelSession(storage::SettingsView& settings)
    : settings_(settings), settingsText_(settings.snapshot()) {}

void LevelSession::open(int levelNumber, int levelId) {
    levelNumber_ = levelNumber;
    levelId_ = levelId;
    storedProgress_ = levels_.at(levelNumber);
    storedFlags_ = answers_.at(levelId);
}

const storage::DownloadBox& LevelSession::download() {
    if (!download_) download_ = std::make_unique<storage::DownloadBox>();
    return *download_;
}

void LevelSession::record(const Progress& progress, const Flags& flags) {
    if (progress != storedProgress_) {
        levels_.put(levelNumber_, progress);
        storedProgress_ = progress;
        levelsChanged_ = true;
    }
    if (flags != storedFlags_) {
        answers_.put(levelId_, flags);
        storedFlags_ = flags;
        answersChanged_ = true;
    }
}

void LevelSession::save(SavePoint, const Progress& progress, const Flags& flags) {
    record(progress, flags);
    // The settings (the level advance, the coins) go last and only after the level's
    // records were written: a full disk must not leave the player a level ahead of them.
    storage::SaveStep step;
    if (answersChanged_) answersChanged_ = !answers_.save();
    if (levelsChanged_) levelsChanged_ = !levels_.save();
    step.last();
    std::string text = settings_.snapshot();
    if (text != settingsText_ && settings_.save()) settingsText_ = std::move(text);
}

}  // namespace level
