// A box file with arbitrary content: loading never crashes or overflows, the game's
// accessors give values in range, and what a save writes loads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/internal.h"
#include "storage/box_scan.h"
#include "storage/boxes.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"
#include "storage/records.h"
#include "storage/settings.h"

namespace fs = std::filesystem;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

const fs::path& dataDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vizbo-box-fuzz-" + std::to_string(getpid()));
        fs::create_directories(d / "gzaboxes");
        eng::detail::configurePaths(".", d.string());
        // libFuzzer ends a timed run with exit(), so the folder goes with the process. Its
        // name is kept where no destructor runs before the handler does.
        static const fs::path* folder = new fs::path(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*folder, ec);
        });
        return d;
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path boxes = dataDir() / "gzaboxes";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(boxes, ec)) fs::remove_all(entry.path(), ec);
    {
        std::ofstream out(boxes / "levels.box", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        // The strict scan of the writer's own form reads what the careful parser reads.
        const std::string text(reinterpret_cast<const char*>(data), size);
        storage::detail::Decoded scanned;
        if (storage::detail::scanBox(text, scanned)) {
            const storage::Value careful = storage::Value::parse(text, nullptr, false);
            check(careful.is_object() && scanned.data.has_value());
            check(storage::detail::jsonText(scanned.members, *scanned.data) ==
                  storage::detail::jsonText(careful));
        }
    }
    {
        // A box that keeps its list typed reads and writes exactly as one read as JSON.
        storage::Coffer typed("levels");
        storage::Coffer json("levels");
        json.fields();
        check(typed.dumpText() == json.dumpText());
        for (int n : {1, 2, 7, 1000})
            check(storage::LevelsBox(typed).at(n) == storage::LevelsBox(json).at(n));
        storage::LevelsBox(typed).put(3, storage::LevelProgress{5, 6, 0, 1, 2, 1, 3});
        storage::LevelsBox(json).put(3, storage::LevelProgress{5, 6, 0, 1, 2, 1, 3});
        check(typed.dumpText() == json.dumpText());
        for (int n : {1, 2, 40}) check(storage::AnswersBox(typed).at(n) == storage::AnswersBox(json).at(n));
    }
    storage::Coffer box("levels");
    // Whatever the file held, the accessors the level scene uses give entries of the right kind.
    for (int n : {1, 2, 7}) {
        const storage::Value& p = storage::levelProgressAt(box, n);
        check(p.is_object());
    }
    // The typed records read every field within its range.
    for (int n : {0, 1, 2, 7, 1001}) {
        const storage::LevelProgress p = storage::LevelsBox(box).at(n);
        check(p.score >= 0 && p.score <= storage::kLevelScoreMax && p.time >= 0 && p.flipped >= 0 &&
              p.flipped <= storage::kPhotoCount && p.category >= 0 && p.category <= 1);
    }
    {
        // The same bytes as a settings box: loading brings every number into its range.
        std::error_code copied;
        fs::copy_file(boxes / "levels.box", boxes / "settings.box", fs::copy_options::overwrite_existing,
                      copied);
        storage::Settings settings = storage::Settings::open();
        check((settings.currentLevel() >= 1 && settings.currentLevel() <= settings.gotLevels() + 1) ||
              settings.previousmaxlevel().has_value());
        check(settings.gotLevels() >= settings.builtIn() &&
              settings.gotLevels() <= storage::kProgressEntries);
        check(settings.coins() >= 0 && settings.coins() <= storage::kCoinCap);
        settings.addCoins(storage::kCoinCap);
        check(settings.coins() == storage::kCoinCap);
        fs::remove(boxes / "settings.box", copied);
    }
    (void)box.num("score");
    (void)box.num("data", -1);
    if (!box.save()) return 0;
    const std::string first = box.dumpText();
    storage::Coffer again("levels");
    check(again.dumpText() == first);
    return 0;
}
