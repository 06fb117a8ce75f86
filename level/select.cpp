// Level selection: which level this visit shows and the values taken from its record.
#include "engine/platform.h"
#include "level/level_scene.h"
#include "shell/globals.h"
#include "storage/progress.h"
#include "util/utf8.h"

namespace level {

namespace {

std::string textAt(const storage::Value& record, size_t index) {
    if (!record.is_array() || index >= record.size() || !record[index].is_string()) return "";
    return record[index].get<std::string>();
}

// TEMPORARY until the level lookup lands.
storage::Value builtInRecord(int levelId) {
    static storage::Value table;
    if (table.is_null()) {
        std::string text;
        eng::readFile(eng::pathFor("levels.json", eng::BaseDir::Resource), text);
        table = storage::Value::parse(text, nullptr, false);
    }
    if (!table.is_array() || levelId < 1 || static_cast<size_t>(levelId) > table.size()) return storage::Value::array();
    return table[static_cast<size_t>(levelId - 1)];
}

}  // namespace

void LevelScene::selectLevel() {
    auto& g = shell::globals();
    levelNumber = static_cast<int>(g.settings.num("currentLevel", 1));
    if (levelNumber < 1) levelNumber = 1;
    levelId = g.firstRun ? 1 : storage::levelIdAt(order, levelNumber);
    downloaded = levelNumber > g.settings.num("builtIn", 729);
    if (downloaded) {
        const storage::Value* list = download.get("data");
        record = list && list->is_array() && levelId >= 1 && static_cast<size_t>(levelId) <= list->size()
                     ? (*list)[static_cast<size_t>(levelId - 1)]
                     : storage::Value::array();
        photoDir = "";
        photoBase = eng::BaseDir::Documents;
    } else {
        record = builtInRecord(levelId);
        photoDir = "photos/";
        photoBase = eng::BaseDir::Resource;
    }
    photoCount = 4;
    answer = textAt(record, 1);
    photoNames = {textAt(record, 3), textAt(record, 4), textAt(record, 5), textAt(record, 6)};
    clue = textAt(record, 7);

    answerChars = util::utf8::chars(answer);
    answerLength = static_cast<int>(answerChars.size());
    answerLetters.clear();
    for (const std::string& c : answerChars) {
        if (c != " ") answerLetters += c;
    }
    letterCount = static_cast<int>(util::utf8::len(answerLetters));
}

}  // namespace level
