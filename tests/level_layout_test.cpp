// The level scene's geometry rules, checked without building a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "level/layout.h"
#include "util/utf8.h"

namespace {

using level::answerRowLayout;
using level::boardPlaces;
using level::kSlotH;
using level::kSlotW;
using level::kTileW;
using level::RowLayout;
using level::SlotPlace;
using level::TilePlace;
using level::tileWidth;

std::vector<std::string> chars(const std::string& s) {
    return util::utf8::chars(s);
}

TEST(BoardGeometry, SizeColumnsRowsAndPitchForEveryLetterCount) {
    struct Case {
        int letters, size, columns;
        std::vector<int> rows;
        float pitch, widePitch;
    };
    const std::vector<Case> cases{
        {1, 14, 7, {7, 7}, 41, 45},        {6, 14, 7, {7, 7}, 41, 45},
        {7, 14, 7, {7, 7}, 41, 45},        {8, 14, 7, {7, 7}, 41, 45},
        {9, 16, 8, {8, 8}, 39, 43},        {10, 16, 8, {8, 8}, 39, 43},
        {11, 18, 9, {9, 9}, 37, 41},       {12, 18, 9, {9, 9}, 37, 41},
        {13, 20, 10, {10, 10}, 35, 39},    {14, 20, 10, {10, 10}, 35, 39},
        {15, 22, 10, {10, 10, 2}, 35, 39}, {17, 22, 10, {10, 10, 2}, 35, 39},
        {18, 24, 10, {10, 10, 4}, 35, 39}, {21, 24, 10, {10, 10, 4}, 35, 39},
        {22, 28, 10, {10, 10, 8}, 35, 39}, {28, 28, 10, {10, 10, 8}, 35, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("letters " + std::to_string(c.letters));
        EXPECT_EQ(level::boardSizeFor(c.letters), c.size);
        EXPECT_EQ(level::boardColumns(c.size), c.columns);
        EXPECT_EQ(level::boardRowLengths(c.size), c.rows);
        EXPECT_FLOAT_EQ(level::boardPitch(c.columns, 0), c.pitch);
        EXPECT_FLOAT_EQ(level::boardPitch(c.columns, 12), c.widePitch);
    }
}

TEST(BoardGeometry, RowsAreCentredOnTheBoardCentre) {
    // Two rows of seven: 42 apart around y 376, each row centred on x 160.
    auto places = level::boardPlaces(14, 0);
    ASSERT_EQ(places.size(), 14u);
    EXPECT_FLOAT_EQ(places[0].x, 160 - 3 * 41);
    EXPECT_FLOAT_EQ(places[6].x, 160 + 3 * 41);
    EXPECT_FLOAT_EQ(places[0].y, 355);
    EXPECT_FLOAT_EQ(places[7].y, 397);
    EXPECT_EQ(places[7].row, 2);
    EXPECT_EQ(places[7].column, 1);
    EXPECT_FLOAT_EQ(level::boardTopEdge(14), 355 - 19);

    // Three rows (10, 10, 2): the short last row is centred too, the middle row on 376.
    auto three = level::boardPlaces(22, 0);
    ASSERT_EQ(three.size(), 22u);
    EXPECT_FLOAT_EQ(three[0].y, 334);
    EXPECT_FLOAT_EQ(three[10].y, 376);
    EXPECT_FLOAT_EQ(three[20].y, 418);
    EXPECT_FLOAT_EQ(three[20].x, 160 - 17.5f);
    EXPECT_FLOAT_EQ(three[21].x, 160 + 17.5f);
    EXPECT_FLOAT_EQ(three[0].x, 160 - 4.5f * 35);
    EXPECT_EQ(three[21].row, 3);
    EXPECT_EQ(three[21].column, 2);
}

TEST(AnswerRow, BreaksColumnsAndGapsForTypicalAnswers) {
    struct Case {
        std::string answer;
        std::vector<int> breaks;
        int lines;
    };
    const std::vector<Case> cases{
        {"KEDİ", {}, 1},
        {"ABCDEFGHIJKLMNO", {}, 1},     // 15 letters fill one line
        {"ABCDEFGHIJKLMNOPRS", {}, 1},  // a longer word is never broken
        {"AB CD", {}, 1},
        {"ABCDEFG HIJKLMN", {}, 1},                    // 7 + space + 7 = 15 columns
        {"ABCDEFG HIJKLMNO", {8}, 2},                  // 7 and 8: breaks at column 8
        {"ABCDEFGHIJ KLMNOPRSTU VWXYZ", {11, 11}, 3},  // two breaks, three lines
        {"AB CDEFGHIJKLM NOP", {15}, 2},               // the second space tests word 3
        {"ABCDEFGHIJ KLMNOPRS TUV", {11}, 2},          // after a break, word 3 still fits
        {"ABCDE FGHIJ KLMNOP", {12}, 2},               // word 3 (6) does not fit after 11
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto row = answerRowLayout(chars(c.answer), 0, 0, 336);
        EXPECT_EQ(row.lineBreaks, c.breaks);
        EXPECT_EQ(row.lines, c.lines);
        EXPECT_EQ(row.slots.size(), util::utf8::chars(c.answer).size());
    }
}

TEST(AnswerRow, BreakSpaceStartsTheNextLineUnseen) {
    auto row = answerRowLayout(chars("ABCDEFG HIJKLMNO"), 0, 0, 336);
    ASSERT_EQ(row.slots.size(), 16u);
    const auto& space = row.slots[7];
    EXPECT_FALSE(space.letter);
    EXPECT_EQ(space.line, 2);
    EXPECT_EQ(space.column, 1);
    EXPECT_FLOAT_EQ(space.gapAlpha, 0);
    // The first letter of the new line stands at column 1 as well.
    EXPECT_EQ(row.slots[8].line, 2);
    EXPECT_EQ(row.slots[8].column, 1);
    EXPECT_EQ(row.slots[15].column, 8);
    // Lines are 30 apart; line 1 lies 46 above the board's top edge.
    EXPECT_FLOAT_EQ(row.slots[0].y, 336 - 46);
    EXPECT_FLOAT_EQ(row.slots[8].y, 336 - 46 + 30);
    // Each line is centred: line 2 has eight letters 28 apart.
    EXPECT_FLOAT_EQ(row.slots[8].x, 160 - 3.5f * 28);
    EXPECT_FLOAT_EQ(row.slots[15].x, 160 + 3.5f * 28);
}

TEST(AnswerRow, SpacesAreNarrowAndShiftTheRestOfTheLine) {
    auto row = answerRowLayout(chars("AB CD"), 0, 0, 336);
    ASSERT_EQ(row.slots.size(), 5u);
    const auto& s = row.slots;
    EXPECT_FLOAT_EQ(s[1].x - s[0].x, 28);
    // The gap bar stands 4 left of its column's place; later slots move 8 left.
    EXPECT_FLOAT_EQ(s[2].x - s[0].x, 2 * 28 - 4);
    EXPECT_FLOAT_EQ(s[3].x - s[0].x, 3 * 28 - 8);
    EXPECT_FLOAT_EQ(s[4].x - s[0].x, 4 * 28 - 8);
    EXPECT_FLOAT_EQ(s[2].gapAlpha, 0.7f);
    // Centred on the screen by its outer slots.
    EXPECT_FLOAT_EQ((s[0].x + s[4].x) / 2, 160);

    // Wide screens: slots 22 apart; the vertical margin lifts the row by half of yO.
    auto wide = answerRowLayout(chars("AB"), 10, 20, 336);
    EXPECT_FLOAT_EQ(wide.slots[1].x - wide.slots[0].x, 22);
    EXPECT_FLOAT_EQ(wide.slots[0].y, 336 - 46 - 10);
}

// The box of a board and answer row as laid out, and where it lands after the fit.
struct Fitted {
    level::PlayFit fit;
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
};
Fitted fitFor(const std::string& answer, float visibleWidth = 320) {
    auto c = chars(answer);
    int letters = 0;
    for (auto& x : c) letters += x != " ";
    int size = level::boardSizeFor(letters);
    Fitted f;
    for (auto& p : level::boardPlaces(size, 0)) {
        f.l = std::min(f.l, p.x - 18), f.r = std::max(f.r, p.x + 18);
        f.t = std::min(f.t, p.y - 19), f.b = std::max(f.b, p.y + 19);
    }
    for (auto& p : answerRowLayout(c, 0, 0, level::boardTopEdge(size)).slots) {
        if (!p.letter) continue;
        f.l = std::min(f.l, p.x - 13), f.r = std::max(f.r, p.x + 13);
        f.t = std::min(f.t, p.y - 16), f.b = std::max(f.b, p.y + 16);
    }
    f.fit = level::playAreaFit(f.l, f.t, f.r, f.b, visibleWidth, 0);
    return f;
}

const nlohmann::json& builtInTable() {
    static const nlohmann::json table = [] {
        std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/levels.json");
        return nlohmann::json::parse(in);
    }();
    return table;
}

// No two frames touch, on every built-in answer, on narrow screens and on 3:4 ones
// (where the pitch tightens), and on every board size.
TEST(AnswerRow, FramesNeverOverlapOnAnyScreenShape) {
    for (float xO : {0.0f, 20.0f}) {
        SCOPED_TRACE(xO);
        for (const auto& rec : builtInTable()) {
            const std::string answer = rec[1].get<std::string>();
            RowLayout row = answerRowLayout(util::utf8::chars(answer), xO, 0, 300);
            for (size_t i = 0; i < row.slots.size(); ++i) {
                for (size_t j = i + 1; j < row.slots.size(); ++j) {
                    const SlotPlace &a = row.slots[i], &b = row.slots[j];
                    if (!a.letter || !b.letter) continue;
                    const bool apartX = std::abs(a.x - b.x) >= row.slotW;
                    const bool apartY = std::abs(a.y - b.y) >= row.slotH;
                    EXPECT_TRUE(apartX || apartY) << answer << " slots " << i + 1 << " and " << j + 1;
                }
            }
        }
        for (int size : {14, 16, 18, 20, 22, 24, 28}) {
            const float w = tileWidth(size, xO);
            std::vector<TilePlace> places = boardPlaces(size, xO);
            for (size_t i = 1; i < places.size(); ++i) {
                if (places[i].row != places[i - 1].row) continue;
                EXPECT_GE(places[i].x - places[i - 1].x, w + 1) << "board of " << size;
            }
        }
    }
    // Where the row has room, the frames keep their full size.
    RowLayout roomy = answerRowLayout(util::utf8::chars("KEDİ"), 0, 0, 300);
    EXPECT_FLOAT_EQ(roomy.slotW, kSlotW);
    EXPECT_FLOAT_EQ(roomy.slotH, kSlotH);
    EXPECT_FLOAT_EQ(tileWidth(14, 0), kTileW);
}

// The answer row stands clear of the lower photos' frames and of the board, with one
// line or two, on the plain and the tall screens.
TEST(AnswerRow, KeepsAGapToThePhotosAndTheBoard) {
    for (float yO : {0.0f, 22.22f, 53.33f}) {
        for (const char* answer : {"KEDİ", "ERİŞİLEBİLİRLİK", "ABCDEFGHIJ KLMNOPRST"}) {
            SCOPED_TRACE(std::string(answer) + " yO " + std::to_string(yO));
            const float boardTop = level::boardTopEdge(14);
            const RowLayout row = answerRowLayout(chars(answer), 0, yO, boardTop);
            float top = 1e9f, bottom = -1e9f;
            for (const SlotPlace& sl : row.slots) {
                top = std::min(top, sl.y - row.slotH / 2);
                bottom = std::max(bottom, sl.y + row.slotH / 2);
            }
            float x = 0, y = 0;
            level::photoPlace(3, yO, x, y);
            EXPECT_GE(top, y + 51.5f + 2) << "the photos' frames end at " << y + 51.5f;
            EXPECT_LE(bottom, boardTop - 1);
        }
    }
}

TEST(PlayAreaFit, ShortAnswersKeepTheirLayoutLongOnesStayOnScreen) {
    // Up to eight columns: as laid out.
    for (const char* a : {"KEDİ", "ÇAPRAZ", "ABCDEFGHIJ", "AB CD EF"}) {
        auto f = fitFor(a);
        EXPECT_FLOAT_EQ(f.fit.scale, 1) << a;
        EXPECT_FLOAT_EQ(f.fit.x, 0) << a;
        EXPECT_FLOAT_EQ(f.fit.y, 0) << a;
    }
    // Nine or ten columns, a fifteen-slot line, three rows: shrunk into the screen and
    // into the band between the photos and the clue line.
    for (const char* a :
         {"ABCDEFGHIJK", "ABCDEFGHIJKLM", "AB CDEF GHIJKLMN", "ABCDEFGHIJKLMNO", "ABCDEFGHIJ KLMNOPRST"}) {
        auto f = fitFor(a);
        const float s = f.fit.scale;
        EXPECT_LT(s, 1) << a;
        EXPECT_GE(f.fit.x + s * f.l, 3 - 0.01f) << a;
        EXPECT_LE(f.fit.x + s * f.r, 317 + 0.01f) << a;
        EXPECT_GE(f.fit.y + s * f.t, level::playBandTop(0) - 0.01f) << a;
        EXPECT_LE(f.fit.y + s * f.b, level::playBandBottom() + 0.01f) << a;
    }
    EXPECT_FLOAT_EQ(level::playBandTop(0), 274);
    EXPECT_FLOAT_EQ(level::playBandBottom(), 416);
    // A wider screen leaves room for a nine-column board.
    EXPECT_FLOAT_EQ(fitFor("ABCDEFGHIJK", 360).fit.scale, 1);
}

TEST(PhotoGeometry, PlacesZoomAndArrangement) {
    struct Case {
        int position;
        float x, y;
    };
    for (const Case& c : std::vector<Case>{{1, 108, 116}, {2, 212, 116}, {3, 108, 220}, {4, 212, 220}}) {
        float x = 0, y = 0;
        level::photoPlace(c.position, 0, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.position;
        EXPECT_FLOAT_EQ(y, c.y) << c.position;
        level::photoPlace(c.position, 20, x, y);
        EXPECT_FLOAT_EQ(y, c.y - 20) << c.position;
    }
    float x = 0, y = 0, scale = 0;
    level::zoomTarget(2, x, y, scale);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 120);
    EXPECT_FLOAT_EQ(scale, 2.5f);
    level::zoomTarget(3, x, y, scale);
    EXPECT_FLOAT_EQ(y, 172);

    EXPECT_EQ(level::photoOrder(13), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(level::photoOrder(3), level::photoOrder(4));
    EXPECT_EQ(level::photoOrder(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(level::photoOrder(16), (std::vector<int>{4, 2, 3, 1}));
}

TEST(HudGeometry, EdgeOffsetsMoveElementsOutward) {
    auto a = level::hudPlaces(0, 0, 5);
    EXPECT_FLOAT_EQ(a.bannerY, 465);
    EXPECT_FLOAT_EQ(a.topbarY, 18);
    EXPECT_FLOAT_EQ(a.coinTextX, 295);
    EXPECT_FLOAT_EQ(a.coinTextY, 24);
    EXPECT_FLOAT_EQ(a.levelTextY, 24);
    EXPECT_FLOAT_EQ(a.bombEndX, 291);
    EXPECT_FLOAT_EQ(a.fbEndX, 29);
    EXPECT_FLOAT_EQ(a.catX, 8);
    EXPECT_FLOAT_EQ(a.catY, 423);

    auto b = level::hudPlaces(10, 22, 2);
    EXPECT_FLOAT_EQ(b.bannerY, 465 + 44);
    EXPECT_FLOAT_EQ(b.separatorY, 430 + 44);
    EXPECT_FLOAT_EQ(b.topbarY, 18 - 44);
    EXPECT_FLOAT_EQ(b.coinY, 18 - 44);
    EXPECT_FLOAT_EQ(b.backY, 18 - 44);
    EXPECT_FLOAT_EQ(b.coinTextY, 19 - 44 + 2);
    EXPECT_FLOAT_EQ(b.bombY, 80 - 22);
    EXPECT_FLOAT_EQ(b.fbY, 80 - 22);
    EXPECT_FLOAT_EQ(b.bombStartX, 400);
    EXPECT_FLOAT_EQ(b.fbStartX, -80);
    EXPECT_FLOAT_EQ(b.bombEndX, 301);
    EXPECT_FLOAT_EQ(b.fbEndX, 19);
    EXPECT_FLOAT_EQ(b.catX, -2);
    EXPECT_FLOAT_EQ(b.catY, 418 + 44 + 2);
}

// The clue line keeps clear of the ad banner, the board, the photos and the top bar on
// every screen shape: under the board where there is room, under the top bar where not.
TEST(HudGeometry, TheClueLineIsClearOfTheBannerTheBoardAndThePhotosOnEveryShape) {
    struct Shape {
        const char* name;
        float xO, yO, visibleHeight;
        bool atTop;
    } shapes[] = {
        {"2:3", 0, 0, 480, true},
        {"3:4", 10, 0, 480, true},
        {"9:16", 0, 22.22f, 568.89f, false},
        {"9:19.5", 0, 53.33f, 693.33f, false},
    };
    const float o = 5, half = level::kClueSize / 2, inkBelow = 4;
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.name);
        const level::CluePlace c = level::cluePlace(sh.xO, sh.yO, o, sh.visibleHeight);
        EXPECT_EQ(c.centred, sh.atTop);
        const float top = c.y - half, bottom = c.y + half + inkBelow;
        const float adTop = 240 + sh.visibleHeight / 2 - level::kAdBannerH;
        EXPECT_LT(bottom, adTop);
        const bool belowBoard = top > level::playBandBottom();
        float px = 0, py = 0;
        level::photoPanelOrigin(sh.yO, px, py);
        const float photosTop = py - 51.5f;
        const auto hud = level::hudPlaces(sh.xO, sh.yO, o);
        const bool underTopbar = top > hud.topbarY + 23 && bottom < photosTop;
        EXPECT_TRUE(belowBoard || underTopbar) << c.y;
        if (c.centred) {
            // Between the share and bomb buttons, which reach down beside it.
            EXPECT_FLOAT_EQ(c.x, 160);
            EXPECT_GE(160 - c.room / 2, hud.fbEndX + 22);
            EXPECT_LE(160 + c.room / 2, hud.bombEndX - 22);
        } else {
            EXPECT_FLOAT_EQ(c.x, hud.catX);
        }
        EXPECT_GT(c.room, 183);  // "6 HARF, Ç İLE BAŞLIYOR" at full size
    }
}

TEST(LevelText, EveryBuiltInClueIsShownWithoutLowerCase) {
    const nlohmann::json& table = builtInTable();
    ASSERT_EQ(table.size(), 729u);
    const std::set<std::string> lower{"ç", "ğ", "ı", "i", "ö", "ş", "ü", "â", "î", "û"};
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string shown = level::clueCapitals(table[i][7].get<std::string>());
        for (const std::string& c : util::utf8::chars(shown)) {
            const bool ascii = c.size() == 1 && c[0] >= 'a' && c[0] <= 'z';
            EXPECT_FALSE(ascii || lower.count(c)) << "level " << i + 1 << ": " << shown;
        }
    }
}

TEST(LevelText, ClueCapitalsAndTypedLetters) {
    EXPECT_EQ(level::clueCapitals("çok ılık su 2x"), "ÇOK ILIK SU 2X");
    EXPECT_EQ(level::clueCapitals("6 harf, Ç ile başlıyor"), "6 HARF, Ç İLE BAŞLIYOR");
    EXPECT_EQ(level::clueCapitals("iki kelime (3 + 5)"), "İKİ KELİME (3 + 5)");
    EXPECT_EQ(level::clueCapitals("Şeker"), "ŞEKER");
    struct Case {
        std::string typed, letter;
    };
    for (const Case& c : std::vector<Case>{{"i", "İ"},
                                           {"ı", "I"},
                                           {"I", "I"},
                                           {"İ", "İ"},
                                           {"a", "A"},
                                           {"ş", "Ş"},
                                           {"Ç", "Ç"},
                                           {"ü", "Ü"},
                                           {"ab", ""},
                                           {"", ""}}) {
        EXPECT_EQ(level::turkishUpper(c.typed), c.letter) << c.typed;
    }
}

}  // namespace
