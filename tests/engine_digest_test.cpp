// Digests and the general-purpose random generator.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "engine/platform.h"

namespace {

std::string hex(const std::string& raw) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

TEST(Md5, GivesSixteenRawBytes) {
    struct Case {
        std::string input, hexDigest;
    } cases[] = {
        {"1", "c4ca4238a0b923820dcc509a6f75849b"},
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        // Raw bytes with a zero inside: the digest of a digest is how levels pick photos.
        {std::string("\x00\xff\x10", 3), "481e4551ec039aada760901cf52b1917"},
    };
    for (const auto& c : cases) {
        std::string d = eng::md5(c.input);
        ASSERT_EQ(d.size(), 16u) << c.input;
        EXPECT_EQ(hex(d), c.hexDigest) << c.input;
    }
}

TEST(Hmac, KnownValuesInLowerCaseHex) {
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    struct Case {
        std::string algorithm, key, data, expected;
    } cases[] = {
        {"sha256", "key", fox, "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
        {"SHA256", "key", fox, "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
        {"sha1", "key", fox, "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9"},
        {"md5", "key", fox, "80070713463e7749b90c2dc24911e275"},
        {"sha256", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        auto got = eng::hmacHex(c.algorithm, c.key, c.data);
        ASSERT_TRUE(got.has_value()) << c.algorithm;
        EXPECT_EQ(*got, c.expected) << c.algorithm << " key '" << c.key << "'";
    }
}

TEST(Hmac, UnknownAlgorithmGivesNothing) {
    for (std::string name : {"", "nosuchdigest", "sha256 ", "shake128", "crypto.sha256"})
        EXPECT_FALSE(eng::hmacHex(name, "key", "data").has_value()) << "'" << name << "'";
}

TEST(Random, SameSeedSameSequenceAndWithinBounds) {
    eng::seedRandom(42);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i) first.push_back(eng::randomInt(1, 6));
    double u1 = eng::randomUnit();
    eng::seedRandom(42);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(eng::randomInt(1, 6), first[static_cast<size_t>(i)]);
    EXPECT_EQ(eng::randomUnit(), u1);

    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = eng::randomInt(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 7);
        seen.insert(v);
        double u = eng::randomUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    EXPECT_EQ(seen.size(), 5u);  // both ends reachable
    EXPECT_EQ(eng::randomInt(9, 9), 9);
    int swapped = eng::randomInt(5, 2);  // reversed bounds are read as 2..5
    EXPECT_GE(swapped, 2);
    EXPECT_LE(swapped, 5);
}

// Every build must draw the same numbers from one seed, so the range is cut from the
// 64-bit generator's own output rather than by a library's distribution.
TEST(Random, RangeComesFromTheGeneratorOutputItself) {
    struct Case {
        int lo, hi;
    };
    for (Case c : {Case{1, 29}, Case{0, 1}, Case{-5, 5}, Case{0, 2147483647},
                   Case{-2147483647 - 1, 2147483647}}) {
        eng::seedRandom(7);
        std::mt19937_64 reference(7);
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(c.hi) - c.lo) + 1;
        for (int i = 0; i < 200; ++i) {
            // A draw is taken again only in the last partial round, never met at these spans.
            const int64_t want = c.lo + static_cast<int64_t>(reference() % span);
            ASSERT_EQ(eng::randomInt(c.lo, c.hi), want) << c.lo << ".." << c.hi << " draw " << i;
        }
    }
}

}  // namespace
