/*
 * Holds the table of allowed ranges for stored numbers and the arithmetic that brings values into
 * them. A caller finds a field's row by box and key, turns a stored double into a whole number
 * with wholeNumber, then cuts it to the row's bounds with clampTo. The saturating sum and product
 * stop at the 64-bit limits, so a later clamp still sees a value on the correct side. The one
 * piece of shared state is the table, built on first use and constant afterwards.
 */
#include "storage/records.h"

#include <algorithm>
#include <cmath>

namespace storage {

// The values after max fill minField, minOffset, maxField, maxOffset and maxAlsoField in that
// order. References between rows must not form a circle, because SettingsView::read follows them
// recursively.
const std::vector<FieldRange>& fieldRanges() {
    // clang-format off
    static const std::vector<FieldRange> table = {
        // box         key                   min  max    (tighter bounds from other fields)
        {"settings", "first",                0,   1},
        {"settings", "version",              0,   kCounterCap},
        {"settings", "builtIn",              1,   kProgressEntries},
        {"settings", "gotLevels",            1,   kProgressEntries, "builtIn"},
        {"settings", "totalLevels",          0,   kCounterCap, "gotLevels"},
        // Past the playable levels by one once all are solved; the migration may also
        // place a player on the first level after those an earlier build knew.
        {"settings", "previousmaxlevel",     0,   kCounterCap},
        {"settings", "currentLevel",         1,   kCounterCap, {}, 0, "gotLevels", 1, "previousmaxlevel"},
        {"settings", "coins",                0,   kCoinCap},
        {"settings", "totalScore",           0,   kCounterCap},
        {"settings", "sound",                0,   1},
        {"settings", "interstitialCnt",      0,   kCounterCap},
        {"settings", "mode",                 0,   kCounterCap},
        {"settings", "photo",                0,   kCounterCap},
        {"settings", "liked",                0,   1},
        {"settings", "rated",                0,   1},
        {"settings", "clicked",              0,   1},
        {"settings", "complete",             0,   1},
        {"settings", "numberofcompletes",    0,   kCounterCap},
        {"settings", "gavemoneytouser",      0,   kCoinCap},
        {"levels",   "score",                0,   kLevelScoreMax},
        {"levels",   "time",                 0,   kCounterCap},
        {"levels",   "removed",              0,   kMaxBoardTiles},
        {"levels",   "revealed",             0,   kRevealedFlags},
        {"levels",   "wrong",                0,   kCounterCap},
        {"levels",   "category",             0,   1},
        {"levels",   "flipped",              0,   kPhotoCount},
        {"answers",  "",                     0,   1},
        {"order",    "",                     1,   kProgressEntries},
    };
    // clang-format on
    return table;
}

// The pointer refers into the static table, so it stays valid and callers may keep it.
const FieldRange* fieldRange(std::string_view box, std::string_view key) {
    for (const FieldRange& r : fieldRanges())
        if (r.box == box && r.key == key) return &r;
    return nullptr;
}

std::optional<long long> wholeNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    // The limit itself is one above the largest long long, hence >= here but < below, where -2^63
    // still fits. Casting a double outside the range would be undefined behaviour.
    if (value >= kLimit) return std::numeric_limits<long long>::max();
    if (value < -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

long long saturatingAdd(long long a, long long b) {
    long long sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells the
    // direction.
    return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

long long saturatingMul(long long a, long long b) {
    long long product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    // An overflowing product has no zero factor, so equal signs mean it was too large and
    // different signs too small.
    return (a < 0) == (b < 0) ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

// When min is above max, min wins: clampTo(5, 10, 3) gives 10. std::clamp would be undefined
// there.
long long clampTo(long long value, long long min, long long max) {
    return std::max(min, std::min(value, max));
}

}  // namespace storage
