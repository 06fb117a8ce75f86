// Level selection: which level this visit shows and the values taken from its record.
#include <algorithm>
#include <memory>

#include "content/lookup.h"
#include "engine/platform.h"
#include "level/level_scene.h"
#include "shell/globals.h"
#include "util/utf8.h"

namespace level {

void LevelScene::selectLevel() {
    auto& g = ctx;
    levelNumber = std::max(1, g.settings.currentLevel());
    // Only a level beyond the built-in table reads the (large, read-only) download box.
    static const storage::DownloadBox none = storage::DownloadBox::none();
    const storage::DownloadBox& download = levelNumber > g.settings.builtIn() ? session.download() : none;
    content::ResolvedLevel resolved =
        content::resolveLevel(levelNumber, g.firstRun, g.settings, session.order(), download);
    if (!resolved.ok) eng::log("No playable record for level " + std::to_string(levelNumber));
    levelId = resolved.levelId;
    downloaded = resolved.downloaded;
    photoDir = resolved.photoDir;
    photoBase = resolved.photoBase;
    photoCount = resolved.record.photoCount;
    photoNames.assign(resolved.record.photoNames.begin(), resolved.record.photoNames.end());
    clue = resolved.record.clue;
    model.setAnswer(resolved.record.answer, util::utf8::chars(resolved.record.answer));
}

}  // namespace level
