// A generator of whole numbers whose whole output follows from its seed, the same on
// every device: the byte stream is a chain of MD5 digests (the digest of the seed,
// then the digest of that digest's 16 raw bytes, and so on), one byte per draw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace util {

class GameRand {
  public:
    // Restarts the stream. A number is digested as its decimal digits, so 37 and "37"
    // give the same stream.
    void seed(const std::string& s);
    void seed(long long n);
    // A whole number in lo..hi; needs 0 < hi - lo < 256 and a seeded generator, and
    // throws std::logic_error otherwise, leaving the generator as it was.
    int randInt(int lo, int hi);
    // Seeds from a fresh value of the shared random generator.
    void randomize();
    // Skips n values (throws std::logic_error when not seeded).
    void step(long long n);

    long long my_step = 0;
    std::optional<std::variant<std::string, long long>> my_seed;
    std::string digest;  // 16 raw bytes once seeded
    long long pos = 0;   // 1-based index of the next byte; 0 while never seeded
};

}  // namespace util
