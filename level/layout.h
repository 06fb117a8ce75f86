// The level scene's geometry as plain functions, so that the rules can be checked
// without building a scene. Positions are in the 320 x 480 content area, centres of
// objects, x from the left and y from the top.
#pragma once

#include <string>
#include <vector>

namespace level {

// ---- Letter board ----
// Tiles on the board for an answer of letterCount letters (spaces not counted).
int boardSizeFor(int letterCount);
// Tiles per full row.
int boardColumns(int boardSize);
// Horizontal distance between the centres of neighbouring tiles.
float boardPitch(int columns, float xO);
constexpr float kRowPitch = 42;
constexpr float kTileW = 36, kTileH = 38;
constexpr float kBoardCentreX = 160, kBoardCentreY = 376;

struct TilePlace {
    int row = 1, column = 1;  // 1-based
    float x = 0, y = 0;       // content coordinates
};
// The place of every tile id 1..boardSize, in id order.
std::vector<TilePlace> boardPlaces(int boardSize, float xO);
// Tiles in each row, top to bottom.
std::vector<int> boardRowLengths(int boardSize);
// Top edge of the first row.
float boardTopEdge(int boardSize);
// A tile's width: 36, narrowed where the pitch of a wide row leaves no gap between tiles.
float tileWidth(int boardSize, float xO);

// ---- Answer row ----
constexpr int kLineColumns = 15;
constexpr float kLinePitch = 30;
constexpr float kSlotW = 26, kSlotH = 32;

struct SlotPlace {
    bool letter = true;
    int line = 1, column = 1;  // 1-based
    float x = 0, y = 0;        // content coordinates of the slot (or of its gap bar)
    float gapAlpha = 0.7f;     // spaces only: 0 where the row breaks
};
struct RowLayout {
    std::vector<SlotPlace> slots;  // one per character of the answer
    std::vector<int> lineBreaks;   // columns at which the row broke
    int lines = 1;
    float slotW = kSlotW, slotH = kSlotH;  // a letter slot's frame
};
// chars: the answer's characters in order (" " for a space). boardTop: the top edge of
// the board's first row.
RowLayout answerRowLayout(const std::vector<std::string>& chars, float xO, float yO, float boardTop);
// Slot distance on a line.
float slotPitch(float xO);
// A letter slot's frame: 26 by 32 unless the pitch or the distance between lines would
// make neighbouring frames overlap; then a gap of 2 is kept.
float slotWidth(float xO);
float slotHeight(int lines);

// The band that the play area (answer row and board) may use: from the top of a
// one-line answer row over a two-row board down to that board's bottom edge.
float playBandTop(float yO);
float playBandBottom();
// Long answers (three-row boards, lines of more than eleven slots) do not fit the
// screen as laid out: the play area is then shrunk about the screen's centre line and
// centred in the band. box: its contents in content coordinates. Identity when they
// fit.
struct PlayFit {
    float scale = 1, x = 0, y = 0;  // for the play area group
};
PlayFit playAreaFit(float left, float top, float right, float bottom, float visibleWidth, float yO);

// ---- Photo panel ----
// Centre of the photo at display position 1..4 (content coordinates).
void photoPlace(int position, float yO, float& x, float& y);
// Where the photo panel's origin (the top-left photo's centre) sits.
void photoPanelOrigin(float yO, float& x, float& y);
// The enlarged card's centre and scale, relative to the panel's origin.
void zoomTarget(int position, float& x, float& y, float& scale);
// Row r (1..16) of the arrangement table: which of the record's photos (1..4) each
// display position shows.
const std::vector<int>& photoOrder(int row);

// ---- HUD ----
struct HudPlaces {
    float bgX, bgY, bannerX, bannerY, topbarX, topbarY, separatorX, separatorY;
    float coinX, coinY, coinTextX, coinTextY, levelTextX, levelTextY, backX, backY;
    float bombStartX, bombEndX, bombY, fbStartX, fbEndX, fbY, catX, catY;
};
HudPlaces hudPlaces(float xO, float yO, float o);

// The clue line: under the board, clear of the ad banner (50 high at the bottom of the
// visible screen), where the screen is tall enough; otherwise under the top bar, over the
// photos and between the share and bomb buttons. x is the left end of a left-aligned
// line, or the centre of a centred one; room is the widest the line may be.
constexpr float kClueSize = 15;
constexpr float kAdBannerH = 50;
struct CluePlace {
    float x = 0, y = 0, room = 0;
    bool centred = false;
};
CluePlace cluePlace(float xO, float yO, float o, float visibleHeight);

// ---- Text ----
// The clue line's capitals by the Turkish rules (i -> İ, ı -> I, ş -> Ş, ...); digits
// and signs stay.
std::string clueCapitals(const std::string& clue);
// A typed character in the board's upper case (Turkish rules: "i" is "İ", "ı" is "I"),
// or "" when it is not one character.
std::string turkishUpper(const std::string& typed);

}  // namespace level
