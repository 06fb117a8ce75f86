/*
 * Checks a repeatable random generator that takes its values from a chain of MD5 digests. The
 * first digest is that of the seed text and each later one is that of the previous raw bytes; a
 * draw uses one byte and scales it to the asked range. my_step counts the values drawn or skipped
 * since seeding, and pos is the 1-based place of the next byte in the current digest. A generator
 * must be seeded before it draws or steps.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "util/gamerand.h"

using util::GameRand;

namespace {

std::vector<int> draws(GameRand& g, int count, int lo = 1, int hi = 16) {
    std::vector<int> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(g.randInt(lo, hi));
    return out;
}

// The first digest's raw bytes, and the second digest of the chain.
std::string chainDigest(const std::string& seed, int link) {
    // link counts from 1: link 1 is the digest of the seed itself, and link 2 hashes that once
    // more.
    std::string d = eng::md5(seed);
    for (int i = 1; i < link; ++i) d = eng::md5(d);
    return d;
}

}  // namespace

TEST(GameRand, SeedOneGivesTheKnownStream) {
    GameRand g;
    g.seed(1);
    // A digest has 16 bytes, so the 17th draw needs the next one. The MD5 of "1" begins c4 ca 42,
    // that is 196, 202 and 66; divided by 16, rounded down and plus 1, they give 13, 13 and 5.
    std::vector<int> v = draws(g, 17);
    EXPECT_EQ(v[0], 13);
    EXPECT_EQ(v[1], 13);
    EXPECT_EQ(v[2], 5);
    EXPECT_EQ(v[16], 5);  // first byte of the second digest
    EXPECT_EQ(g.my_step, 17);
    EXPECT_EQ(g.pos, 2);

    GameRand text;
    text.seed(std::string("1"));
    EXPECT_EQ(draws(text, 17), v);
}

TEST(GameRand, NumberAndItsDigitsAreTheSameSeed) {
    GameRand a, b;
    a.seed(37);
    b.seed(std::string("37"));
    EXPECT_EQ(draws(a, 40, 0, 255), draws(b, 40, 0, 255));
    ASSERT_TRUE(a.my_seed.has_value());
    // my_seed keeps the type it was given, number or text, although both give the same stream.
    EXPECT_EQ(std::get<long long>(*a.my_seed), 37);
    EXPECT_EQ(std::get<std::string>(*b.my_seed), "37");
}

TEST(GameRand, FullRangeReturnsTheDigestBytes) {
    GameRand g, h;
    g.seed(std::string("vizbo"));
    h.seed(std::string("vizbo"));
    std::string bytes = chainDigest("vizbo", 1) + chainDigest("vizbo", 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // char may be signed, so without the cast bytes from 128 up would compare as negative.
        int b = static_cast<unsigned char>(bytes[i]);
        EXPECT_EQ(g.randInt(0, 255), b) << i;
        EXPECT_EQ(h.randInt(1, 256), b + 1) << i;
    }
}

TEST(GameRand, ScalesTheByteForRangesThatDoNotDivide256) {
    // Three values: bytes 0..85 give lo, 86..170 lo + 1, 171..255 lo + 2.
    GameRand g, raw;
    g.seed(std::string("scale"));
    raw.seed(std::string("scale"));
    for (int i = 0; i < 64; ++i) {
        // raw has the same seed and draws in step with g, so it shows the very byte that g scales
        // next.
        int b = raw.randInt(0, 255);
        int expected = b <= 85 ? 10 : (b <= 170 ? 11 : 12);
        EXPECT_EQ(g.randInt(10, 12), expected) << "byte " << b;
    }
}

TEST(GameRand, FailedChecksThrowAndChangeNothing) {
    GameRand fresh;
    EXPECT_THROW(fresh.randInt(1, 16), std::logic_error);
    EXPECT_THROW(fresh.step(3), std::logic_error);
    EXPECT_EQ(fresh.pos, 0);
    EXPECT_EQ(fresh.my_step, 0);

    GameRand g;
    g.seed(1);
    g.randInt(1, 16);
    // A single value, 257 values (more than a byte can tell apart) and a reversed range are all
    // refused before a byte is used.
    for (auto [lo, hi] : std::vector<std::pair<int, int>>{{5, 5}, {0, 256}, {9, 3}}) {
        EXPECT_THROW(g.randInt(lo, hi), std::logic_error) << lo << ".." << hi;
    }
    EXPECT_EQ(g.pos, 2);
    EXPECT_EQ(g.my_step, 1);
    EXPECT_EQ(g.randInt(1, 16), 13);  // the second value, as if nothing had happened
}

TEST(GameRand, StepSkipsValues) {
    GameRand all, skipped;
    all.seed(std::string("step"));
    std::vector<int> v = draws(all, 60);
    // No skip, a skip inside the first digest, exactly one digest, one digest and 4 bytes, two
    // digests and 1 byte.
    for (int n : {0, 5, 16, 20, 33}) {
        skipped.seed(std::string("step"));
        skipped.step(n);
        EXPECT_EQ(skipped.my_step, n);
        EXPECT_EQ(skipped.randInt(1, 16), v[static_cast<size_t>(n)]) << "after step " << n;
    }

    GameRand g;
    g.seed(std::string("step"));
    draws(g, 3);
    // Three draws leave pos at 4. Drawing 20 more values would end at pos 8, so a step across
    // digests from the middle of one is not the same as drawing.
    g.step(20);
    EXPECT_EQ(g.my_step, 23);
    // The skipped digest restarts at its first byte: pos 1 + 4 in the second digest.
    EXPECT_EQ(g.pos, 5);
    EXPECT_EQ(g.randInt(0, 255), static_cast<unsigned char>(chainDigest("step", 2)[4]));
}

TEST(GameRand, StepPastTheDigestStartsAFreshOne) {
    GameRand g;
    g.seed(std::string("edge"));
    draws(g, 10);  // pos 11
    g.step(9);     // pos 20: beyond the digest
    // The overshoot is dropped: the next byte is the first of the second digest, not its fourth.
    EXPECT_EQ(g.randInt(0, 255), static_cast<unsigned char>(chainDigest("edge", 2)[0]));
}

TEST(GameRand, GeneratorsAreIndependentAndReseedRestarts) {
    GameRand a, b;
    a.seed(42);
    b.seed(42);
    std::vector<int> first = draws(a, 5);
    draws(a, 30);  // only a moves
    EXPECT_EQ(draws(b, 5), first);
    a.seed(42);
    EXPECT_EQ(a.my_step, 0);
    EXPECT_EQ(draws(a, 5), first);
}

TEST(GameRand, RandomizeSeedsFromTheSharedGenerator) {
    eng::seedRandom(7);
    GameRand a;
    a.randomize();
    ASSERT_TRUE(a.my_seed.has_value());
    const std::string text = std::get<std::string>(*a.my_seed);
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 20u);
    double value = std::stod(text);
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);

    // Seeding the shared generator alike again must give b the same seed text, and so the same
    // stream, as a.
    eng::seedRandom(7);
    GameRand b;
    b.randomize();
    EXPECT_EQ(std::get<std::string>(*b.my_seed), text);
    EXPECT_EQ(draws(a, 20), draws(b, 20));
}
