// The strict scan of box files in the writer's own form: it takes exactly what the writer
// gives, reads it as the careful parser does, and leaves every other text to the general
// way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/box_scan.h"
#include "storage/coffer_json.h"
#include "storage/progress_json.h"

namespace {

using storage::Value;
using storage::detail::Decoded;
using storage::detail::scanBox;

// The box text the writer gives for a list and the members a box file holds.
std::string written(const Value& list, const std::string& id = "levels") {
    Value box = Value::object();
    box["data"] = list;
    box["id"] = id;
    box["path"] = "gzaboxes";
    return storage::detail::jsonText(box);
}

TEST(BoxScan, TakesTheWritersFormAndReadsWhatTheCarefulParserReads) {
    Value levels = storage::buildLevelsList(30);
    levels[4]["score"] = 870;
    levels[4]["time"] = 987654321;
    levels[7]["wrong"] = 9;
    Value answers = storage::buildAnswersList(12);
    answers[3][0] = 1;
    answers[3][39] = 1;
    Value one = Value::array({storage::buildLevelsList(1)[0]});
    Value onlyData = Value::object();
    onlyData["data"] = storage::buildAnswersList(2);
    const std::vector<std::string> texts = {
        written(levels),
        written(answers, "answers"),
        written(one),
        written(storage::buildLevelsList(5000)),
        storage::detail::jsonText(onlyData),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        Decoded d;
        ASSERT_TRUE(scanBox(text, d));
        ASSERT_TRUE(d.data.has_value());
        EXPECT_EQ(storage::detail::jsonText(d.members, *d.data), text);
        EXPECT_EQ(storage::detail::jsonText(d.members, *d.data),
                  storage::detail::jsonText(Value::parse(text)));
    }
}

TEST(BoxScan, LeavesEveryOtherTextToTheGeneralWay) {
    const std::string good = written(storage::buildLevelsList(3));
    const std::string flags = written(storage::buildAnswersList(2), "answers");
    auto edit = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* why;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a space", edit(good, "\"data\":[", "\"data\": [")},
        {"a line break at the end", good + "\n"},
        {"bytes after the object", good + "{}"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"-0", edit(good, "\"time\":0", "\"time\":-0")},
        {"a leading zero", edit(good, "\"time\":0", "\"time\":07")},
        {"a fraction", edit(good, "\"time\":0", "\"time\":0.5")},
        {"an exponent", edit(good, "\"score\":1000", "\"score\":1e3")},
        {"beyond 18 digits", edit(good, "\"time\":0", "\"time\":1234567890123456789")},
        {"out of its range", edit(good, "\"score\":1000", "\"score\":1001")},
        {"negative", edit(good, "\"time\":0", "\"time\":-3")},
        {"fields in another order", edit(good, "{\"category\":0,\"flipped\":1", "{\"flipped\":1,\"category\":0")},
        {"a field missing", edit(good, "\"category\":0,", "")},
        {"a flag of 2", edit(flags, "[0,0", "[2,0")},
        {"39 flags", edit(flags, "[0,0", "[0")},
        {"41 flags", edit(flags, "[0,0", "[0,0,0")},
        {"no entries", "{\"data\":[],\"id\":\"levels\",\"path\":\"gzaboxes\"}"},
        {"numbers for entries", "{\"data\":[1,2],\"id\":\"order\",\"path\":\"gzaboxes\"}"},
        {"records and flags mixed", edit(good, "},{", "},[0],{")},
        {"members out of order", edit(good, "\"id\":\"levels\",\"path\":\"gzaboxes\"", "\"path\":\"gzaboxes\",\"id\":\"levels\"")},
        {"a member twice", edit(good, "\"path\":\"gzaboxes\"", "\"id\":\"levels\",\"path\":\"gzaboxes\"")},
        {"a number member", edit(good, "\"id\":\"levels\"", "\"id\":7")},
        {"an escape", edit(good, "\"id\":\"levels\"", "\"id\":\"lev\\u0065ls\"")},
        {"a byte past ASCII", edit(good, "\"id\":\"levels\"", "\"id\":\"l\xc3\xa9vels\"")},
        {"a member before the list", "{\"a\":\"b\"," + good.substr(1)},
        {"not an object", "[" + good + "]"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Decoded d;
        d.members["kept"] = 1;
        EXPECT_FALSE(scanBox(c.text, d));
        EXPECT_EQ(d.members.dump(), "{\"kept\":1}");  // untouched
    }
}

}  // namespace
