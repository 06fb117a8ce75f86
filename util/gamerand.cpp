/*
 * Draws numbers from a chain of MD5 digests, one byte each, with pos naming the next byte and
 * my_step counting the draws since seeding. Both seed overloads restart that state; randInt and
 * step throw until one has run.
 */
#include "util/gamerand.h"

#include <cstdio>
#include <stdexcept>

#include "engine/platform.h"

namespace util {

void GameRand::seed(const std::string& s) {
    my_step = 0;
    my_seed = s;
    digest = eng::md5(s);
    pos = 1;
}

// Only the magnitude is digested, so -37 and 37 share a stream, while my_seed keeps the sign.
void GameRand::seed(long long n) {
    // Digits only: no sign, no decimal point, no leading zeros.
    unsigned long long magnitude =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string digits = std::to_string(magnitude);
    my_step = 0;
    my_seed = n;
    digest = eng::md5(digits);
    pos = 1;
}

int GameRand::randInt(int lo, int hi) {
    if (pos <= 0) throw std::logic_error("GameRand: randInt before seed");
    long long span = static_cast<long long>(hi) - lo;
    if (span <= 0 || span >= 256) throw std::logic_error("GameRand: bad range");
    if (pos > 16) {
        digest = eng::md5(digest);
        pos = 1;
    }
    auto b = static_cast<unsigned char>(digest[static_cast<size_t>(pos - 1)]);
    // Scales the byte to span + 1 values: for 1..6, byte 255 gives 255 * 6 / 256 = 5, plus lo = 6.
    int result = static_cast<int>(b * (span + 1) / 256) + lo;
    ++pos;
    ++my_step;
    return result;
}

void GameRand::randomize() {
    char text[40];
    std::snprintf(text, sizeof text, "%.14g", eng::randomUnit());
    seed(std::string(text));
}

void GameRand::step(long long n) {
    if (pos <= 0) throw std::logic_error("GameRand: step before seed");
    if (n < 0) throw std::logic_error("GameRand: negative step");
    for (long long i = 0; i < n / 16; ++i) {
        digest = eng::md5(digest);
        pos = 1;
        my_step += 16;
    }
    pos += n % 16;
    my_step += n % 16;
}

}  // namespace util
