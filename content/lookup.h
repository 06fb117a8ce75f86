// The level lookup: a level number becomes a level id, its LevelRecord and the place of
// its photo files.
#pragma once

#include <string>

#include "content/data.h"
#include "engine/display.h"
#include "storage/settings.h"

namespace storage {
class DownloadBox;
class OrderBox;
}  // namespace storage

namespace content {

struct ResolvedLevel {
    int levelNumber = 1;
    int levelId = 1;  // keys RevealedLetters and seeds the level's GameRand
    LevelRecord record;
    bool downloaded = false;  // the record came from the "download" box
    // Photos: "photos/" in the resource directory for a built-in record, no folder in
    // the documents directory for a downloaded one.
    eng::BaseDir photoBase = eng::BaseDir::Resource;
    std::string photoDir = "photos/";
    // The chosen record was missing or broke a limit, so a built-in record stands in for
    // it (see resolveLevel).
    bool substituted = false;
    // False only when no usable record could be found at all (the built-in table itself
    // is missing or broken); the record is then empty and must not be played.
    bool ok = true;

    // File name of photo k (1..4, record order), relative to photoBase.
    std::string photoFile(int k) const;
};

// Looks up the level to play for a level number (normally settings.currentLevel).
// `order` gives the level id, `download` the downloaded records by that id, `settings`
// gives builtIn. During the first run the tutorial's
// level id 1 is played from the built-in table whatever the order holds.
//
// Numbers above builtIn take their record from the download box by level id. Those
// records come from the level server: one that is missing or breaks a limit the level
// scene relies on (answer length, alphabet, answer row, four photos, safe photo names)
// is replaced by the built-in level ((id - 1) mod the table size) + 1, with its built-in
// photos, and the fault is logged, so the scene never sees a record it cannot lay out.
ResolvedLevel resolveLevel(int levelNumber, bool firstRun, const storage::SettingsView& settings,
                           const storage::OrderBox& order, const storage::DownloadBox& download,
                           const LevelTable& builtIn = data());

}  // namespace content
