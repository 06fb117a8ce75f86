// The records the boxes hold, as the game reads and writes them, and the range
// of every stored number. Nothing here knows how a box is encoded on disk.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Every progress list holds this many entries: the game knows at most 1000 levels.
constexpr int kProgressEntries = 1000;
constexpr int kRevealedFlags = 40;
constexpr int kDownloadFields = 7;

// Caps of the numbers that only grow. Far above anything play reaches, and far enough
// below the limits of a 64-bit integer that a sum of two capped values cannot overflow.
constexpr long long kCoinCap = 999'999'999;
constexpr long long kCounterCap = 999'999'999;
constexpr long long kLevelScoreMax = 1000;
// Board tiles of the largest board, and photos of a level.
constexpr long long kMaxBoardTiles = 28;
constexpr long long kPhotoCount = 4;

// One level definition, as the level table and the "download" box hold it: a list of
// eight values, positions 1 to 8.
struct LevelRecord {
    int photoCount = static_cast<int>(kPhotoCount);  // 1
    std::string answer;                              // 2
    std::string spare;                               // 3, always empty, read by nothing
    std::array<std::string, 4> photoNames;           // 4 to 7, without ".jpg"
    std::string clue;                                // 8
};

// Score, time and hint use of one level number.
struct LevelProgress {
    long long score = kLevelScoreMax;
    long long time = 0;      // seconds
    long long removed = 0;   // filler tiles removed
    long long revealed = 0;  // letters revealed
    long long wrong = 0;     // wrong answers
    long long category = 0;  // 1 once the clue was bought
    long long flipped = 1;   // photos uncovered
    bool operator==(const LevelProgress&) const = default;
};

// Flag k - 1 belongs to character k of a level's answer (spaces counted).
using RevealedLetters = std::array<bool, kRevealedFlags>;

// The range of one stored number: min..max always holds (writers clamp to it, so sums
// never overflow). A bound may be tightened by another settings field's value (after that
// field was brought into its own range), plus an offset; loads and reads apply those too.
struct FieldRange {
    std::string_view box;  // "settings", or "levels" / "answers" / "order" for list entries
    std::string_view key;  // field name; empty for the plain entries of a list
    long long min;
    long long max;
    std::string_view minField = {};  // when set, min is this field's value + minOffset
    long long minOffset = 0;
    std::string_view maxField = {};  // when set, max is this field's value + maxOffset,
    long long maxOffset = 0;
    std::string_view maxAlsoField = {};  // or, when larger, this one's value + maxOffset
};

// Every stored number with its range, in an order where a field a bound refers to comes
// before the fields that refer to it.
const std::vector<FieldRange>& fieldRanges();
// The entry of a box's field; nullptr when the field has no range.
const FieldRange* fieldRange(std::string_view box, std::string_view key);

// A stored number read as a whole number: nothing for a value that is not a finite
// number (a text, NaN, infinity). Fractions are cut toward zero; magnitudes beyond a
// 64-bit integer saturate at its limits instead of overflowing.
std::optional<long long> wholeNumber(double value);
// Sums and products that saturate instead of overflowing.
long long saturatingAdd(long long a, long long b);
long long saturatingMul(long long a, long long b);
long long clampTo(long long value, long long min, long long max);

}  // namespace storage
