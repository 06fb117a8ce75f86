// Level selection, the letter board and the one save of the level scene.
#include <algorithm>

#include "engine/timing.h"
#include "level/layout.h"
#include "level/level_scene.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "storage/progress.h"
#include "util/utf8.h"

namespace level {

namespace {

// The Turkish upper-case alphabet (29 letters, no Q, W or X) that fillers come from.
const std::vector<std::string>& fillerAlphabet() {
    static const std::vector<std::string> kLetters = util::utf8::chars("ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ");
    return kLetters;
}

}  // namespace

int LevelScene::boardSizeFor(int count) {
    return level::boardSizeFor(count);
}

storage::Value& LevelScene::progress() {
    return storage::levelProgressAt(levels, levelNumber);
}

storage::Value& LevelScene::revealedFlags() {
    return storage::revealedLettersAt(answers, levelId);
}

long long LevelScene::progressValue(const std::string& field, long long fallback) {
    const storage::Value& p = progress();
    if (!p.is_object()) return fallback;
    auto it = p.find(field);
    if (it == p.end() || !it->is_number()) return fallback;
    return it->get<long long>();
}

bool LevelScene::revealedAt(int position) {
    const storage::Value& flags = revealedFlags();
    if (!flags.is_array() || position < 1 || position > static_cast<int>(flags.size())) return false;
    const storage::Value& f = flags[static_cast<size_t>(position - 1)];
    return f.is_number() && f.get<double>() == 1;
}

void LevelScene::generateBoard() {
    levelRand.seed(static_cast<long long>(levelId));

    boardSize = boardSizeFor(letterCount);
    fillerCount = std::max(0, boardSize - letterCount);
    std::vector<std::string> letters = util::utf8::chars(answerLetters);
    const auto& alphabet = fillerAlphabet();
    // A filler never repeats a letter of the answer. If the answer used the whole
    // alphabet there would be nothing to draw; the level data rules that out, and the
    // board then simply gets fewer tiles.
    std::vector<std::string> allowed;
    for (const std::string& a : alphabet) {
        if (std::find(letters.begin(), letters.end(), a) == letters.end()) allowed.push_back(a);
    }
    if (allowed.empty()) fillerCount = 0;
    boardLetters = answerLetters;
    std::vector<std::string> board = letters;
    for (int f = 0; f < fillerCount; ++f) {
        std::string pick;
        do {
            pick = alphabet[static_cast<size_t>(eng::randomInt(1, 29) - 1)];
        } while (std::find(letters.begin(), letters.end(), pick) != letters.end());
        boardLetters += pick;
        board.push_back(pick);
    }
    boardSize = static_cast<int>(board.size());

    tileRecords.clear();
    for (int k = 1; k <= boardSize; ++k) tileRecords.push_back({board[static_cast<size_t>(k - 1)], k});
    shell::shuffle(tileRecords);
}

void LevelScene::layoutBoard() {
    auto& g = shell::globals();
    std::vector<TilePlace> places = boardPlaces(boardSize, g.xO);
    tiles.clear();
    tiles.reserve(places.size());
    for (int k = 1; k <= boardSize; ++k) {
        const TilePlace& p = places[static_cast<size_t>(k - 1)];
        const TileRecord& rec = tileRecords[static_cast<size_t>(k - 1)];
        eng::Group* row = tileRowGroups[static_cast<size_t>(p.row - 1)].get();
        LetterTile t;
        t.id = k;
        t.value = rec.value;
        t.orig = rec.orig;
        t.row = p.row;
        t.column = p.column;
        t.rect = eng::newRect(row, p.x, p.y, tileWidth(boardSize, g.xO), kTileH);
        t.rect->fill = eng::Color{250, 246, 232};
        t.rect->stroke = eng::Color{90, 70, 40};
        t.rect->strokeWidth = 1;
        t.rect->name = "tile" + std::to_string(k);
        t.txt2 = eng::newText(row, rec.value, p.x, p.y + 1, g.font(), 29);
        t.txt2->color = eng::Color{40, 30, 20};
        t.txt2->name = "tileText" + std::to_string(k);
        tiles.push_back(std::move(t));
    }
    for (LetterTile& t : tiles) {
        int id = t.id;
        t.rect->addTouchListener([this, id](eng::DisplayObject&, const eng::Touch& touch) {
            return onTileTap(tiles[static_cast<size_t>(id - 1)], touch);
        });
    }
    boardTop = boardTopEdge(boardSize);
}

void LevelScene::hideTile(LetterTile& tile) {
    if (tile.rect) tile.rect->alpha = 0;
    if (tile.txt2) tile.txt2->alpha = 0;
}

bool LevelScene::tileVisible(const LetterTile& tile) const {
    return tile.rect && tile.rect->alpha > 0 && tile.rect->effectivelyVisible();
}

void LevelScene::restoreRemovedTiles() {
    long long r = progressValue("removed");
    if (r <= 0) return;
    for (LetterTile& t : tiles) {
        if (t.orig > letterCount && t.orig <= letterCount + r) hideTile(t);
    }
}

void LevelScene::saveProgress() {
    eng::log("Saving progress..");
    answers.save();
    levels.save();
    shell::globals().settings.save();
}

}  // namespace level
