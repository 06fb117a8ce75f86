// The box text both ways: the writer gives the very bytes nlohmann's dump gives, and the
// quick reader gives the very value nlohmann's parser gives, for every box the game
// writes and for odd values and documents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "engine/internal.h"
#include "storage/coffer.h"
#include "storage/coffer_json.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;

namespace {

// The compact form with raw non-ASCII text is the reference for the writer. The replace handler
// puts U+FFFD where a text holds broken UTF-8; the default handler would throw on the first such
// byte.
std::string nlohmannText(const Value& v) {
    return v.dump(-1, ' ', false, Value::error_handler_t::replace);
}

// Equal values of the same kinds all the way down (== alone takes 1 and 1.0 for one).
::testing::AssertionResult sameValue(const Value& a, const Value& b) {
    // The kinds are told apart more finely than by ==, which also takes a signed 5 and an unsigned
    // 5 for equal.
    if (a.type() != b.type()) return ::testing::AssertionFailure() << a << " is not the kind of " << b;
    // The dump tells -0.0 from 0.0, which == does not. It runs with the strict handler and throws
    // on broken UTF-8, so only values read from valid text belong here.
    if (a.dump() != b.dump()) return ::testing::AssertionFailure() << a.dump() << " != " << b.dump();
    // Equal dumps already mean equal sizes and keys, so b[i] and b.at() find their partner. The
    // descent is still needed because a dump shows the same digits for signed and unsigned
    // numbers.
    if (a.is_array())
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = sameValue(a[i], b[i]); !r) return r;
    if (a.is_object())
        for (auto it = a.begin(); it != a.end(); ++it)
            if (auto r = sameValue(it.value(), b.at(it.key())); !r) return r;
    return ::testing::AssertionSuccess();
}

// A value with every kind, random texts of raw bytes (broken UTF-8 included) and numbers
// across their whole ranges.
Value randomValue(std::mt19937_64& rng, int depth) {
    // Both bounds are inclusive. Kinds 7 and 8 are the array and the object, so a value at depth 4
    // is a leaf and the recursion ends there.
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 6 : 8);
    auto text = [&] {
        std::string s(rng() % 12, ' ');
        for (char& c : s) {
            // A quarter of the bytes are control characters, a quarter lie in 0x80 to 0xff and
            // mostly form broken UTF-8, and half lie in 0x20 to 0x7f, quotes and backslashes
            // included.
            switch (rng() % 4) {
                case 0:
                    c = static_cast<char>(rng() % 0x20);
                    break;
                case 1:
                    c = static_cast<char>(0x80 + rng() % 0x80);
                    break;
                default:
                    c = static_cast<char>(0x20 + rng() % 0x60);
            }
        }
        // One text in three also ends in well-formed sequences of two and four bytes, so valid
        // text can directly follow a cut one.
        if (rng() % 3 == 0) s += "Çığ ÖŞÜ 😀";
        return s;
    };
    switch (kind(rng)) {
        case 0:
            return nullptr;
        case 1:
            return rng() % 2 == 0;
        case 2:
            return static_cast<std::int64_t>(rng());
        case 3:
            return static_cast<std::uint64_t>(rng());
        case 4: {
            // Any 64-bit pattern may come up, so NaN, infinities and subnormal numbers are among
            // the doubles.
            double d;
            std::uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
            // The other half are eighths from -1000/8 = -125 to 999/8 = 124.875. They are exact in
            // binary, and some are whole, which must still be written with their ".0".
            return rng() % 2 ? d : static_cast<double>(static_cast<std::int64_t>(rng() % 2000) - 1000) / 8;
        }
        case 5:
            return static_cast<std::int64_t>(rng() % 21) - 10;
        case 6:
            return text();
        case 7: {
            Value a = Value::array();
            for (int i = static_cast<int>(rng() % 6); i > 0; --i) a.push_back(randomValue(rng, depth + 1));
            return a;
        }
        default: {
            Value o = Value::object();
            // A text drawn twice, the empty one for instance, overwrites the earlier member, so
            // the object can end up with fewer members than were drawn.
            for (int i = static_cast<int>(rng() % 6); i > 0; --i) o[text()] = randomValue(rng, depth + 1);
            return o;
        }
    }
}

}  // namespace

TEST(CofferText, WriterGivesTheDumpBytesForEveryBoxOfTheGame) {
    Value settings = Value::object();
    for (const auto& [key, value] : storage::settingsDefaults()) settings[key] = value;
    settings["id"] = "settings";
    settings["path"] = "gzaboxes";
    // The boxes take the shape they are stored in, with id and path beside the data. The shuffled
    // order is added so that the number list is not only checked in ascending order.
    const std::pair<const char*, Value> boxes[] = {
        {"settings", settings},
        {"levels", Value{{"id", "levels"}, {"path", "gzaboxes"}, {"data", storage::buildLevelsList()}}},
        {"answers", Value{{"id", "answers"}, {"path", "gzaboxes"}, {"data", storage::buildAnswersList()}}},
        {"order",
         Value{{"id", "order"}, {"path", "gzaboxes"}, {"data", Value(storage::buildLevelOrder(1000))}}},
        {"download", Value{{"id", "download"}, {"path", "gzaboxes"}, {"data", storage::buildDownloadList()}}},
        {"shuffled order", Value{{"data", Value(storage::buildLevelOrder(1000, true))}}},
    };
    for (const auto& [what, value] : boxes) {
        SCOPED_TRACE(what);
        EXPECT_EQ(storage::detail::jsonText(value), nlohmannText(value));
    }
}

TEST(CofferText, WriterGivesTheDumpBytesForOddValues) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    // The numbers sit at the edges of their types and at changes of digit count. NaN and infinity
    // have no JSON form and nlohmann writes null for them. The broken texts differ in how they
    // break, because the number of replacement characters depends on where a sequence is given up.
    const Value cases[] = {
        Value(nullptr),
        Value(true),
        Value(false),
        Value(0),
        Value(9),
        Value(10),
        Value(-1),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(std::numeric_limits<std::uint64_t>::max()),
        Value(0.1),
        Value(-0.0),
        Value(1e308),
        Value(5e-324),
        Value(1e21),
        Value(123456.789),
        Value(std::nan("")),
        Value(std::numeric_limits<double>::infinity()),
        Value(""),
        Value(controls),
        Value("\"quoted\" back\\slash / \x7f"),
        Value("Çok İyi! ğüşöçı 😀"),
        Value(std::string("nul\0inside", 10)),
        Value("\x80 lone continuation"),
        Value("cut \xc3"),
        Value("overlong \xc0\x80"),
        Value("surrogate \xed\xa0\x80"),
        Value("beyond \xf4\x90\x80\x80"),
        Value("\xff\xfe"),
        Value("max \xf4\x8f\xbf\xbf and \xef\xbf\xbf"),
        Value::array(),
        Value::object(),
        Value::array({Value::array(), Value::object(), Value::array({Value::array({1})})}),
        Value{{"", 1}, {"\n\"", 2}, {"\xff", 3}, {"ş", 4}, {"a", Value{{"b", Value::array({1.5, "x"})}}}},
    };
    for (const Value& v : cases) {
        EXPECT_EQ(storage::detail::jsonText(v), nlohmannText(v)) << nlohmannText(v);
        // The same value is tried again as a member and twice in a list, where separators and
        // closing brackets follow it.
        Value wrapped = Value{{"v", v}, {"list", Value::array({v, v})}};
        EXPECT_EQ(storage::detail::jsonText(wrapped), nlohmannText(wrapped));
    }
}

TEST(CofferText, WriterGivesTheDumpBytesForRandomValues) {
    // The fixed seed makes each run draw the same values, so the index in the failure message is
    // enough to find a value again.
    std::mt19937_64 rng(20261223);
    for (int i = 0; i < 3000; ++i) {
        Value v = randomValue(rng, 0);
        ASSERT_EQ(storage::detail::jsonText(v), nlohmannText(v)) << "value " << i;
    }
}

// What a save writes is what the old save wrote, numbers held as floating point included.
TEST(CofferText, SavedFileHoldsTheSameBytesAsBefore) {
    std::string tmpl = (fs::temp_directory_path() / "coffer-text-XXXXXX").string();
    // mkdtemp writes the final name over the XXXXXX in place, so tmpl is the real directory path
    // from here on.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    eng::detail::configurePaths("", tmpl);
    Coffer box("levels");
    box["data"] = storage::buildLevelsList();
    box["data"][3]["score"] = 990.0;  // whole, held as floating point: written as 990
    box["data"][4]["time"] = 12.5;
    box["name"] = "ad\xff";
    // The expectation is a separate value, so setting its score to the integer 990 leaves the
    // 990.0 in the box as it is. nlohmann would write that one as 990.0.
    Value expected = box.fields();
    expected["data"][3]["score"] = 990;
    ASSERT_TRUE(box.save());
    std::ifstream in(tmpl + "/gzaboxes/levels.box", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), nlohmannText(expected));
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

// The quick reader either gives exactly what the careful parser gives or declines.
TEST(CofferText, ReaderGivesTheParsersValueOrDeclines) {
    // Among them are numbers just past 64 bits, which nlohmann reads as floating point, 1e400,
    // which it refuses, repeated keys, where the last one wins, lone surrogates, a byte order
    // mark, and a document followed by a NUL byte (seven characters and the NUL make the length
    // 8).
    const std::string docs[] = {
        R"({"a":-0})",
        R"({"a":-0.0})",
        R"({"a":1e-400,"b":-1e-400})",
        R"({"a":1.0,"b":1E2,"c":0.1,"d":5e-324,"e":1.7976931348623157e308})",
        R"({"a":18446744073709551615,"b":-9223372036854775808,"c":9223372036854775807})",
        R"({"a":18446744073709551616})",
        R"({"a":-9223372036854775809})",
        R"({"a":123456789012345678901234567890})",
        R"({"a":1e400})",
        R"({"a":1,"a":2,"b":[1,2],"b":{"c":3}})",
        R"({"z":1,"a":2,"m":{"y":1,"b":2}})",
        R"({"a":"\ud83d\ude00 \u0000 \u00e7 \" \\ \/ \b\f\n\r\t"})",
        R"({"a":"\ud800"})",
        R"({"a":"\udc00\ud800"})",
        "\xEF\xBB\xBF{\"a\":1}",
        std::string("{\"a\":1}\0", 8),
        " \t\r\n{\"a\" : [ true , false , null ] }\n ",
        "{\"a\":\"\xff\"}",
        "{\"a\":\"\x01\"}",
        R"({"a":01})",
        R"({"a":[1,]})",
        R"([1,2])",
        R"("text")",
        R"({})",
        "",
    };
    for (const std::string& text : docs) {
        SCOPED_TRACE(text);
        // With exceptions off, a malformed document gives a discarded value, which is not an
        // object. A quick reader that accepted such a text would therefore fail the is_object
        // check below.
        Value careful = Value::parse(text, nullptr, false);
        Value quick;
        if (storage::detail::parseObjectFast(text, quick)) {
            ASSERT_TRUE(careful.is_object());
            EXPECT_TRUE(sameValue(quick, careful));
        } else {
            // Declining must leave the output as it was, with no half-read members in it.
            EXPECT_TRUE(quick.is_null());
        }
    }
    // The game's own boxes are all read the quick way.
    const Value boxes[] = {Value{{"data", storage::buildLevelsList()}},
                           Value{{"data", storage::buildAnswersList()}},
                           Value{{"data", storage::buildDownloadList()}}};
    for (const Value& box : boxes) {
        const std::string text = nlohmannText(box);
        Value quick;
        // Here declining is a failure, unlike in the loop above, where it is a permitted answer.
        ASSERT_TRUE(storage::detail::parseObjectFast(text, quick));
        EXPECT_TRUE(sameValue(quick, Value::parse(text)));
    }
}

TEST(CofferText, ReaderGivesTheParsersValueForRandomDocuments) {
    std::mt19937_64 rng(7);
    int quickOnes = 0;
    for (int i = 0; i < 2000; ++i) {
        // The random value is put inside an object because an accepted document must have an
        // object at its root.
        Value v = Value{{"v", randomValue(rng, 0)}};
        const std::string text = nlohmannText(v);
        Value careful = Value::parse(text, nullptr, false);
        Value quick;
        if (storage::detail::parseObjectFast(text, quick)) {
            ++quickOnes;
            ASSERT_TRUE(sameValue(quick, careful)) << text;
        }
    }
    // A reader that declined everything would pass the loop without one comparison. More than 1500
    // of the 2000 documents must really have been compared.
    EXPECT_GT(quickOnes, 1500);
}

TEST(CofferText, ReleaseEmptiesNestedValues) {
    Value v = Value{{"data", storage::buildLevelsList()},
                    {"deep", Value::array({Value::array({Value::array({1})})})}};
    // The text is 300 opening brackets and 300 closing ones, a list nested 300 deep, beside the
    // wide levels list of 1000 records.
    std::string deep(300, '[');
    deep += std::string(300, ']');
    v["deeper"] = Value::parse(deep);
    storage::detail::release(v);
    // The root keeps its kind and only loses its members; it does not turn into null.
    EXPECT_TRUE(v.is_object());
    EXPECT_TRUE(v.empty());
}
