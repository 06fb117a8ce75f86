#include <gtest/gtest.h>

#include <string>

#include "util/utf8.h"

namespace u8 = util::utf8;

namespace {
const std::string kPhrase = "Çok İyi!";
const std::string kAlphabet = "ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ";
const std::string kSound = "Ses: Açık";
}  // namespace

TEST(Utf8, LenCountsCharacters) {
    EXPECT_EQ(u8::len(""), 0);
    EXPECT_EQ(kPhrase.size(), 10u);
    EXPECT_EQ(u8::len(kPhrase), 8);
    EXPECT_EQ(kAlphabet.size(), 35u);
    EXPECT_EQ(u8::len(kAlphabet), 29);
    EXPECT_EQ(u8::len("\xe2\x82\xac\xf0\x9f\x98\x80"), 2);  // three- and four-byte characters
}

TEST(Utf8, CharbytesReadsTheLeadByte) {
    EXPECT_EQ(u8::charbytes(kPhrase), 2);
    EXPECT_EQ(u8::charbytes(kPhrase, 3), 1);
    EXPECT_EQ(u8::charbytes("\xe2\x82\xac"), 3);
    EXPECT_EQ(u8::charbytes("\xf0\x9f\x98\x80"), 4);
}

struct SubCase {
    std::string text;
    std::optional<long long> first;
    long long last;
    std::string expected;
};

TEST(Utf8, SubCutsByCharacter) {
    const SubCase cases[] = {
        {kPhrase, 1, 1, "Ç"},
        {kPhrase, 2, 2, "o"},
        {kPhrase, -1, -1, "!"},
        {kPhrase, 1, -1, kPhrase},
        {kPhrase, 3, 2, ""},
        {kPhrase, 0, 2, "Ço"},
        {kPhrase, 7, 99, "i!"},
        {kPhrase, 5, 5, "İ"},
        {kPhrase, -3, -2, "yi"},
        {kPhrase, -99, 1, "Ç"},
        {kPhrase, std::nullopt, -1, ""},
        {kPhrase, 9, -1, ""},
        {kPhrase, -20, -10, ""},
        {kAlphabet, 30, -1, ""},
        {kAlphabet, 29, 29, "Z"},
        {kSound, 5, 5, " "},
        {kSound, 7, 8, "çı"},
        {"", 1, -1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u8::sub(c.text, c.first, c.last), c.expected)
            << c.text << " " << (c.first ? std::to_string(*c.first) : "none") << " " << c.last;
    }
    EXPECT_EQ(u8::sub(kSound, 7, 8).size(), 4u);
    EXPECT_EQ(u8::sub(kPhrase, 1), kPhrase);
}

TEST(Utf8, ReplaceSwapsWholeCharacters) {
    std::string r = u8::replace(kPhrase, {{"Ç", "C"}});
    EXPECT_EQ(r, "Cok İyi!");
    EXPECT_EQ(r.size(), kPhrase.size() - 1);
    EXPECT_EQ(u8::replace(kPhrase, {}), kPhrase);
    EXPECT_EQ(u8::replace("İİ", {{"İ", "I"}, {"I", "X"}}), "II");  // one pass, no chaining
}

TEST(Utf8, CharsSplitsOnce) {
    auto c = u8::chars(kPhrase);
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[0], "Ç");
    EXPECT_EQ(c[4], "İ");
    EXPECT_EQ(c[7], "!");
}

// Truncated characters at the end, stray continuation bytes, bytes that start nothing
// and zero bytes: every function stays inside the text (the sanitizer run checks the
// reads) and every byte belongs to exactly one character.
TEST(Utf8, MalformedInputStaysInBounds) {
    const std::string cases[] = {
        std::string("\xc3"),              // a two-byte lead with nothing after it
        std::string("ab\xe2\x82"),        // three-byte lead, one byte short
        std::string("\xf0\x9f"),          // four-byte lead, two bytes short
        std::string("\x80\x80\xbf"),      // continuation bytes only
        std::string("\xff\xfe\xc0\xc1"),  // bytes that never start a character
        std::string("a\0b", 3),           // a zero byte
        std::string("\xf4"),
    };
    for (const auto& s : cases) {
        // Heap copies of exactly the text's size, so a read past the end is caught.
        std::string text(s);
        long long n = u8::len(text);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, static_cast<long long>(text.size()));
        std::string joined;
        for (long long i = 1; i <= n; ++i) joined += u8::sub(text, i, i);
        EXPECT_EQ(joined, text);
        EXPECT_EQ(u8::sub(text, 1, -1), text);
        EXPECT_EQ(u8::replace(text, {}), text);
        size_t bytes = 0;
        for (const auto& c : u8::chars(text)) bytes += c.size();
        EXPECT_EQ(bytes, text.size());
        for (long long p = 1; p <= static_cast<long long>(text.size()); ++p) {
            int w = u8::charbytes(text, p);
            EXPECT_GE(w, 1);
            EXPECT_LE(p - 1 + w, static_cast<long long>(text.size()));
        }
    }
    EXPECT_EQ(u8::charbytes("ab", 3), 1);  // outside the text
    EXPECT_EQ(u8::charbytes("ab", 0), 1);
}
