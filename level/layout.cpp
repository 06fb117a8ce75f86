#include "level/layout.h"

#include <algorithm>
#include <array>

#include "util/utf8.h"

namespace level {

int boardSizeFor(int letterCount) {
    // The last pair whose threshold lies below the letter count wins.
    static constexpr std::array<std::pair<int, int>, 7> kSizes{
        {{6, 14}, {8, 16}, {10, 18}, {12, 20}, {14, 22}, {17, 24}, {21, 28}}};
    int size = 14;
    for (const auto& [threshold, tiles] : kSizes) {
        if (threshold < letterCount) size = tiles;
    }
    return size;
}

int boardColumns(int boardSize) {
    return std::clamp(boardSize / 2, 7, 10);
}

float boardPitch(int columns, float xO) {
    int extra = 0;
    switch (columns) {
        case 7:
            extra = 6;
            break;
        case 8:
            extra = 4;
            break;
        case 9:
            extra = 2;
            break;
        default:
            extra = 0;
            break;
    }
    return 31.0f + extra + (xO > 0 ? 8.0f : 4.0f);
}

std::vector<int> boardRowLengths(int boardSize) {
    int columns = boardColumns(boardSize);
    std::vector<int> rows;
    for (int left = boardSize; left > 0; left -= columns) rows.push_back(std::min(left, columns));
    return rows;
}

static float rowCentreY(int row, int rowCount) {
    return kBoardCentreY +
           (static_cast<float>(row - 1) - static_cast<float>(rowCount - 1) / 2.0f) * kRowPitch;
}

std::vector<TilePlace> boardPlaces(int boardSize, float xO) {
    std::vector<int> rows = boardRowLengths(boardSize);
    float pitch = boardPitch(boardColumns(boardSize), xO);
    std::vector<TilePlace> places;
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        int n = rows[r - 1];
        for (int c = 1; c <= n; ++c) {
            TilePlace p;
            p.row = r;
            p.column = c;
            p.x = kBoardCentreX + (static_cast<float>(c - 1) - static_cast<float>(n - 1) / 2.0f) * pitch;
            p.y = rowCentreY(r, static_cast<int>(rows.size()));
            places.push_back(p);
        }
    }
    return places;
}

float boardTopEdge(int boardSize) {
    return rowCentreY(1, static_cast<int>(boardRowLengths(boardSize).size())) - kTileH / 2;
}

float slotPitch(float xO) {
    return xO > 0 ? 22.0f : 28.0f;
}

namespace {
constexpr float kFrameGap = 2;
// The answer row sits this much lower than 50 above the board: a one-line row's top
// then stays 2.5 below the lower photos' frames (bottom at 271.5), and a two-line row
// still ends above the board.
constexpr float kRowDrop = 4;
}

float slotWidth(float xO) {
    return std::min(kSlotW, slotPitch(xO) - kFrameGap);
}

float slotHeight(int lines) {
    return lines > 1 ? std::min(kSlotH, kLinePitch - kFrameGap) : kSlotH;
}

float tileWidth(int boardSize, float xO) {
    return std::min(kTileW, boardPitch(boardColumns(boardSize), xO) - kFrameGap);
}

RowLayout answerRowLayout(const std::vector<std::string>& chars, float xO, float yO, float boardTop) {
    RowLayout out;
    const int n = static_cast<int>(chars.size());
    // Length of the word that starts at each position.
    std::vector<int> wordAfter(n + 1, 0);
    for (int i = n - 1; i >= 0; --i) wordAfter[i] = chars[i] == " " ? 0 : wordAfter[i + 1] + 1;

    const float pitch = slotPitch(xO);
    int line = 1, column = 1, spacesOnLine = 0;
    for (int i = 0; i < n; ++i) {
        SlotPlace s;
        bool broke = false;
        if (chars[i] == " ") {
            s.letter = false;
            int w = i + 1 < n ? wordAfter[i + 1] : 0;
            if (column + w > kLineColumns) {
                out.lineBreaks.push_back(column);
                ++line;
                column = 1;
                spacesOnLine = 0;
                broke = true;
                s.gapAlpha = 0;
            }
        }
        s.line = line;
        s.column = column;
        // Spaces are narrow: the gap bar stands 4 left of its column and every later
        // slot of the line moves 8 left per space before it. The unseen break space
        // does not narrow its new line.
        s.x = static_cast<float>(column - 1) * pitch - 8.0f * static_cast<float>(spacesOnLine) -
              (s.letter ? 0.0f : 4.0f);
        if (!s.letter && !broke) ++spacesOnLine;
        if (!broke) ++column;
        out.slots.push_back(s);
    }
    out.lines = line;
    out.slotW = slotWidth(xO);
    out.slotH = slotHeight(line);

    // Centre each line on the screen by the slots a player sees; the first line keeps
    // a gap below the lower photos' frames.
    const float line1Y = boardTop - 50.0f + kRowDrop - yO / 2.0f;
    for (int l = 1; l <= line; ++l) {
        float lo = 1e9f, hi = -1e9f;
        for (const SlotPlace& s : out.slots) {
            if (s.line != l || (!s.letter && s.gapAlpha == 0)) continue;
            float half = s.letter ? out.slotW / 2 : 1.0f;
            lo = std::min(lo, s.x - half);
            hi = std::max(hi, s.x + half);
        }
        float shift = lo <= hi ? 160.0f - (lo + hi) / 2.0f : 160.0f;
        for (SlotPlace& s : out.slots) {
            if (s.line != l) continue;
            s.x += shift;
            s.y = line1Y + static_cast<float>(l - 1) * kLinePitch;
        }
    }
    return out;
}

float playBandTop(float yO) {
    return boardTopEdge(14) - 50.0f + kRowDrop - yO / 2.0f - kSlotH / 2.0f;
}

float playBandBottom() {
    auto places = boardPlaces(14, 0);
    return places.back().y + kTileH / 2.0f;
}

PlayFit playAreaFit(float left, float top, float right, float bottom, float visibleWidth, float yO) {
    PlayFit fit;
    const float bandTop = playBandTop(yO), bandBottom = playBandBottom();
    // A few points of air at the screen's edges; tolerance for rounding.
    const float availW = visibleWidth - 6.0f;
    const float w = 2.0f * std::max(160.0f - left, right - 160.0f);
    const float h = bottom - top;
    float s = 1;
    if (w > availW + 0.01f) s = std::min(s, availW / w);
    if (top < bandTop - 0.01f || bottom > bandBottom + 0.01f) s = std::min(s, (bandBottom - bandTop) / h);
    if (s >= 1) return fit;
    fit.scale = s;
    fit.x = 160.0f * (1 - s);
    fit.y = (bandTop + bandBottom) / 2.0f - s * (top + bottom) / 2.0f;
    return fit;
}

void photoPanelOrigin(float yO, float& x, float& y) {
    // The 2 x 2 grid, 104 apart, is centred on (160, 168 - yO).
    x = 160.0f - 52.0f;
    y = 168.0f - yO - 52.0f;
}

void photoPlace(int position, float yO, float& x, float& y) {
    photoPanelOrigin(yO, x, y);
    if (position == 2 || position == 4) x += 104;
    if (position == 3 || position == 4) y += 104;
}

void zoomTarget(int position, float& x, float& y, float& scale) {
    scale = 2.5f;
    x = 50;
    y = position >= 3 ? 172.0f : 120.0f;
}

const std::vector<int>& photoOrder(int row) {
    static const std::vector<std::vector<int>> kOrders{
        {1, 2, 3, 4}, {1, 2, 4, 3}, {1, 4, 2, 3}, {1, 4, 2, 3}, {2, 1, 3, 4}, {2, 1, 4, 3},
        {2, 3, 1, 4}, {2, 3, 4, 1}, {3, 1, 2, 4}, {3, 1, 4, 2}, {3, 2, 1, 4}, {3, 2, 4, 1},
        {4, 1, 2, 3}, {4, 1, 3, 2}, {4, 2, 1, 3}, {4, 2, 3, 1}};
    return kOrders[static_cast<size_t>(std::clamp(row, 1, 16) - 1)];
}

HudPlaces hudPlaces(float xO, float yO, float o) {
    HudPlaces p{};
    p.bgX = 160, p.bgY = 240;
    p.bannerX = 160, p.bannerY = 465 + 2 * yO;
    p.topbarX = 160, p.topbarY = 18 - 2 * yO;
    p.separatorX = 160, p.separatorY = 430 + 2 * yO;
    p.coinX = 260, p.coinY = 18 - 2 * yO;
    p.coinTextX = 295, p.coinTextY = 19 - 2 * yO + o;
    p.levelTextX = 160, p.levelTextY = 19 - 2 * yO + o;
    p.backX = 30, p.backY = 18 - 2 * yO;
    p.bombStartX = 400, p.bombEndX = 291 + xO, p.bombY = 80 - yO;
    p.fbStartX = -80, p.fbEndX = 29 - xO, p.fbY = 80 - yO;
    p.catX = 8 - xO, p.catY = 418 + 2 * yO + o;
    return p;
}

CluePlace cluePlace(float xO, float yO, float o, float visibleHeight) {
    // Room below the text's box for the cedillas of Ç and Ş, and air around the line.
    constexpr float kInkBelow = 4, kAir = 2;
    const HudPlaces hud = hudPlaces(xO, yO, o);
    CluePlace c;
    const float adTop = 240.0f + visibleHeight / 2.0f - kAdBannerH;
    const float lowest = adTop - kAir - kInkBelow - kClueSize / 2.0f;
    const float highest = playBandBottom() + kAir + kClueSize / 2.0f;
    c.y = std::min(hud.catY, lowest);
    if (c.y >= highest) {
        c.x = hud.catX;
        c.room = 320.0f - 2.0f * hud.catX;
        return c;
    }
    // No room above the banner: between the top bar's lower edge and the photos' frames.
    constexpr float kTopbarHalf = 23, kPhotoFrameHalf = 51.5f, kButtonHalf = 22;
    float photoX = 0, photoY = 0;
    photoPanelOrigin(yO, photoX, photoY);
    c.centred = true;
    c.x = 160;
    c.y = (hud.topbarY + kTopbarHalf + photoY - kPhotoFrameHalf) / 2.0f;
    c.room = (hud.bombEndX - kButtonHalf) - (hud.fbEndX + kButtonHalf) - 2.0f * kAir;
    return c;
}

namespace {
// Turkish lower-case letters outside a..z and their capitals: dotted i has a dotted
// capital, dotless ı the plain I.
const std::vector<std::pair<std::string, std::string>>& turkishPairs() {
    static const std::vector<std::pair<std::string, std::string>> kPairs{
        {"i", "İ"}, {"ı", "I"}, {"ç", "Ç"}, {"ğ", "Ğ"}, {"ö", "Ö"},
        {"ş", "Ş"}, {"ü", "Ü"}, {"â", "Â"}, {"î", "Î"}, {"û", "Û"}};
    return kPairs;
}

std::string upperChar(const std::string& c) {
    for (const auto& [lower, upper] : turkishPairs()) {
        if (c == lower) return upper;
    }
    if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
        return std::string(1, static_cast<char>(c[0] - 'a' + 'A'));
    return c;
}
}  // namespace

std::string clueCapitals(const std::string& clue) {
    std::string out;
    out.reserve(clue.size() + 8);
    for (const std::string& c : util::utf8::chars(clue)) out += upperChar(c);
    return out;
}

std::string turkishUpper(const std::string& typed) {
    if (typed.empty() || util::utf8::len(typed) != 1) return "";
    return upperChar(typed);
}

}  // namespace level
