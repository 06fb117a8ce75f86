// Level selection, the letter board and the one save of the level scene.
#include <algorithm>

#include "engine/timing.h"
#include "level/layout.h"
#include "level/level_scene.h"
#include "shell/functions.h"
#include "shell/globals.h"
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

void LevelScene::loadStored() {
    // The session has to be opened for this level before its stored progress and flags are read.
    session.open(levelNumber, levelId);
    model.setStored(session.storedProgress(), session.storedFlags());
}

void LevelScene::generateBoard() {
    levelRand.seed(static_cast<long long>(levelId));

    int boardSize = boardSizeFor(model.letterCount);
    // An answer longer than the board size gives 0 fillers, not a negative count.
    int fillerCount = std::max(0, boardSize - model.letterCount);
    std::vector<std::string> letters = util::utf8::chars(model.answerLetters);
    const auto& alphabet = fillerAlphabet();
    // A filler never repeats a letter of the answer. If the answer used the whole
    // alphabet there would be nothing to draw; the level data rules that out, and the
    // board then simply gets fewer tiles.
    std::vector<std::string> allowed;
    for (const std::string& a : alphabet) {
        if (std::find(letters.begin(), letters.end(), a) == letters.end()) allowed.push_back(a);
    }
    // Without this the draw below would never end, since every pick would be rejected. The allowed
    // list serves only this test; the draw itself uses the whole alphabet.
    if (allowed.empty()) fillerCount = 0;
    boardLetters = model.answerLetters;
    std::vector<std::string> board = letters;
    for (int f = 0; f < fillerCount; ++f) {
        std::string pick;
        do {
            // The 29 must match the length of fillerAlphabet(). A pick is compared with the
            // answer's letters only, so two fillers may be the same.
            pick = alphabet[static_cast<size_t>(eng::randomInt(1, 29) - 1)];
        } while (std::find(letters.begin(), letters.end(), pick) != letters.end());
        boardLetters += pick;
        board.push_back(pick);
    }
    boardSize = static_cast<int>(board.size());

    std::vector<std::pair<std::string, int>> records;
    // Letters are numbered before the shuffle, answer first: with 5 answer letters and 7 fillers,
    // the answer has 1 to 5 and the fillers 6 to 12, wherever they end up.
    for (int k = 1; k <= boardSize; ++k) records.emplace_back(board[static_cast<size_t>(k - 1)], k);
    shell::shuffle(records);
    model.setBoard(records, fillerCount);
}

void LevelScene::layoutBoard() {
    auto& g = ctx;
    std::vector<TilePlace> places = boardPlaces(model.boardSize, g.xO);
    tiles.clear();
    tiles.reserve(places.size());
    // Views are pushed in the model's order but looked up elsewhere as tiles[id - 1], so
    // model.tiles must be in id order here.
    for (const Tile& tile : model.tiles) {
        const TilePlace& p = places[static_cast<size_t>(tile.id - 1)];
        eng::Group* row = tileRowGroups[static_cast<size_t>(p.row - 1)].get();
        TileView t;
        t.row = p.row;
        t.column = p.column;
        t.rect = eng::newRect(row, p.x, p.y, tileWidth(model.boardSize, g.xO), kTileH);
        t.rect->fill = eng::Color{250, 246, 232};
        t.rect->stroke = eng::Color{90, 70, 40};
        t.rect->strokeWidth = 1;
        t.rect->name = "tile" + std::to_string(tile.id);
        t.txt2 = eng::newText(row, tile.value, p.x, p.y + 1, g.font(), 29);
        t.txt2->color = eng::Color{40, 30, 20};
        t.txt2->name = "tileText" + std::to_string(tile.id);
        const int id = tile.id;
        t.rect->addTouchListener(
            [this, id](eng::DisplayObject&, const eng::Touch& touch) { return onTileTap(id, touch); });
        tiles.push_back(std::move(t));
    }
    // layoutAnswerRow() places the answer row from this value.
    boardTop = boardTopEdge(model.boardSize);
}

void LevelScene::hideTile(int tileId) {
    // Ids start at 1; one outside the board is ignored.
    if (tileId < 1 || tileId > static_cast<int>(tiles.size())) return;
    TileView& tile = tiles[static_cast<size_t>(tileId - 1)];
    if (tile.rect) tile.rect->alpha = 0;
    if (tile.txt2) tile.txt2->alpha = 0;
}

bool LevelScene::tileVisible(int tileId) const {
    if (tileId < 1 || tileId > static_cast<int>(tiles.size())) return false;
    const TileView& tile = tiles[static_cast<size_t>(tileId - 1)];
    // A tile that placeTile() is fading out can still count as visible until its alpha reaches 0.
    return tile.rect && tile.rect->alpha > 0 && tile.rect->effectivelyVisible();
}

void LevelScene::restoreRemovedTiles() {
    // takeBack() calls this after its tween, because growing a tile back sets its alpha to 1 even
    // if the model counts it as a removed filler.
    for (int id : model.hideRemovedFillers()) hideTile(id);
}

void LevelScene::saveProgress(SavePoint point) {
    eng::log("Saving progress..");
    // The session gets the model as it stands now, so callers must update the progress and flags
    // first.
    session.save(point, model.progress, model.flags);
}

}  // namespace level
