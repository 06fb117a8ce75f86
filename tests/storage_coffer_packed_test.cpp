// Progress lists loaded as typed entries: whatever a file holds, a box that keeps its
// list typed reads, writes and saves exactly as the same box read as JSON does, and
// only files in the game's own form are kept that way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/internal.h"
#include "storage/boxes.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::LevelProgress;
using storage::RevealedLetters;
using storage::Value;

namespace {

// Gives each test an empty documents folder of its own, so box files can be written by hand and
// then opened through Coffer. The paths are set once the folder exists and before a test makes its
// first box.
class CofferPackedTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl =
            (fs::temp_directory_path() / ("coffer-packed-" + std::to_string(getpid()) + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/gzaboxes");
        eng::detail::configurePaths("", dir_);
    }
    void TearDown() override {
        // The writer is turned off first, which waits for queued saves; otherwise one could write
        // into the folder while it is being removed.
        storage::setBackgroundSaves(false);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before the caller opens a box on it.
    void write(const std::string& id, const std::string& text) const {
        std::ofstream(dir_ + "/gzaboxes/" + id + ".box", std::ios::binary | std::ios::trunc) << text;
    }
    std::string dir_;
};

std::string text(const Value& v) {
    return v.dump();
}

Value levelsList(int n) {
    return storage::buildLevelsList(n);
}

Value answersList(int n) {
    return storage::buildAnswersList(n);
}

// Both boxes read the same through the typed records and write the same text.
void expectSame(Coffer& typed, Coffer& json, bool records, bool flags) {
    // Entries count from 1, so 0 and 1001 lie outside a list of 1000, and 3 and up pass the end of
    // a two-entry list. Numbers 5 and 12 hit the entries changed in the first test, at indexes 4
    // and 11.
    for (int n : {0, 1, 2, 3, 5, 9, 12, 999, 1000, 1001}) {
        // Reading a list as the other kind would turn it into JSON, so the caller says which reads
        // are allowed while the list must stay typed.
        if (records) {
            EXPECT_EQ(storage::LevelsBox(typed).at(n), storage::LevelsBox(json).at(n)) << n;
        }
        if (flags) {
            EXPECT_EQ(storage::AnswersBox(typed).at(n), storage::AnswersBox(json).at(n)) << n;
        }
    }
    EXPECT_EQ(typed.dumpText(), json.dumpText());
}

struct Case {
    const char* name;
    std::string file;
    enum { None, Records, Flags } packed;
};

}  // namespace

TEST_F(CofferPackedTest, TypedListsBehaveExactlyAsTheirJson) {
    Value levels = levelsList(1000);
    levels[4]["score"] = 870;
    levels[4]["time"] = 31;
    Value answers = answersList(1000);
    answers[11][3] = 1;
    // rest goes in front of the list and brings its own trailing comma. With a second "data" in
    // it, the one passed as data comes last in the file, and that is the one the expectations
    // follow.
    auto withData = [](const std::string& data, const std::string& rest = "") {
        return R"({"id":"x","path":"gzaboxes",)" + rest + R"("data":)" + data + "}";
    };
    // Takes the list by value, so each call edits a copy and changes one member of one entry.
    auto changed = [](Value list, int index, const char* key, const Value& v) {
        list[index][key] = v;
        return text(list);
    };
    std::string dupKey = text(levelsList(2));
    // A Value object cannot hold a key twice, so the repeat is spliced into the text: the nine
    // characters of "wrong":0 in the first record become two members.
    dupKey.replace(dupKey.find("\"wrong\":0"), 9, "\"wrong\":0,\"wrong\":2");
    Value longFlags = answersList(2);
    // An entry has 40 flags, at indexes 0 to 39: one more makes 41, and erasing index 39 leaves
    // 39.
    longFlags[1].push_back(0);
    Value shortFlags = answersList(2);
    shortFlags[1].erase(39);
    Value twoFlag = answersList(2);
    twoFlag[0][5] = 2;
    Value mixed = levelsList(2);
    mixed[1] = answersList(1)[0];
    Value missing = levelsList(3);
    missing[2].erase("flipped");
    // The first case surrounds the list with names that share its opening letters or sort near it,
    // such as "dat" and "data0", so neither a prefix match nor a misplaced list in the saved text
    // would pass. Length alone does not rule a list out: 3, 1001 and 10000 entries are kept typed,
    // but an empty list is not.
    const std::vector<Case> cases = {
        {"levels", withData(text(levels), R"("Z":1,"dat":[1],"data0":"x","daa":{},"é":2,)"), Case::Records},
        {"answers", withData(text(answers)), Case::Flags},
        {"a short list", withData(text(levelsList(3))), Case::Records},
        {"score over its range", withData(changed(levelsList(3), 1, "score", 1001)), Case::None},
        {"negative time", withData(changed(levelsList(3), 1, "time", -1)), Case::None},
        {"whole number as 990.0", withData(changed(levelsList(3), 1, "score", 990.0)), Case::None},
        {"fraction", withData(changed(levelsList(3), 1, "time", 2.5)), Case::None},
        {"text for a number", withData(changed(levelsList(3), 1, "wrong", "2")), Case::None},
        {"an extra member", withData(changed(levelsList(3), 1, "note", 1)), Case::None},
        {"a missing member", withData(text(missing)), Case::None},
        {"a repeated member", withData(dupKey), Case::None},
        {"41 flags", withData(text(longFlags)), Case::None},
        {"39 flags", withData(text(shortFlags)), Case::None},
        {"a flag of 2", withData(text(twoFlag)), Case::None},
        {"1001 entries", withData(text(levelsList(1001))), Case::Records},
        {"10000 entries", withData(text(answersList(10000))), Case::Flags},
        {"no entries", withData("[]"), Case::None},
        {"records and flags mixed", withData(text(mixed)), Case::None},
        {"data not a list", withData("{\"a\":1}"), Case::None},
        {"numbers for entries", withData("[1,2,3]"), Case::None},
        {"data twice, last one odd", withData("[1]", R"("data":)" + text(levelsList(2)) + ","), Case::None},
        {"data twice, last one plain", withData(text(levelsList(2)), R"("data":[1],)"), Case::Records},
        {"a -0 elsewhere", withData(text(levelsList(2)), R"("x":-0,)"), Case::None},
        {"no data", R"({"id":"x","coins":3})", Case::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("x", c.file);
        Coffer typed("x");
        Coffer json("x");
        json.fields();  // read as JSON from here on
        EXPECT_EQ(typed.progressList() != nullptr, c.packed == Case::Records);
        EXPECT_EQ(typed.flagsList() != nullptr, c.packed == Case::Flags);
        EXPECT_EQ(json.progressList(), nullptr);
        for (Coffer* box : {&typed, &json}) ASSERT_EQ(box->unreadable(), "");
        // Reads and writes of the list's own kind keep it typed; the last steps (a record
        // out of range, the other kind's reads) turn it into JSON.
        const bool records = c.packed != Case::Flags, flags = c.packed != Case::Records;
        EXPECT_EQ(typed.dumpText(), json.dumpText());
        expectSame(typed, json, records, flags);
        LevelProgress done{640, 75, 3, 2, 1, 1, 4};
        RevealedLetters some{};
        some[0] = some[7] = some[39] = true;
        for (Coffer* box : {&typed, &json}) {
            if (records) {
                // In the three-entry case 7 is past the end; both boxes must treat that write
                // alike, and the list must still be typed afterwards.
                storage::LevelsBox(*box).put(2, done);
                storage::LevelsBox(*box).put(7, done);
            }
            if (flags) {
                storage::AnswersBox(*box).put(1, some);
                storage::AnswersBox(*box).put(9, some);
            }
        }
        expectSame(typed, json, records, flags);
        EXPECT_EQ(typed.progressList() != nullptr, c.packed == Case::Records);
        EXPECT_EQ(typed.flagsList() != nullptr, c.packed == Case::Flags);
        ASSERT_TRUE(typed.save());
        // json is not saved, so its text is an independent measure of what typed put in the file.
        EXPECT_EQ(Coffer("x").dumpText(), json.dumpText());
        for (Coffer* box : {&typed, &json})
            storage::LevelsBox(*box).put(3, LevelProgress{1200, -5, 0, 0, 0, 0, 9});
        expectSame(typed, json, true, true);
    }
}

TEST_F(CofferPackedTest, AnyOtherAccessSeesTheListAsJson) {
    write("levels", text(Value{{"data", levelsList(4)}}));
    Coffer box("levels");
    ASSERT_NE(box.progressList(), nullptr);
    Coffer copy = box;
    storage::LevelsBox(copy).put(1, LevelProgress{10, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(storage::LevelsBox(box).at(1), LevelProgress{});  // copies are independent

    // operator[] gives a reference the caller can write through, so the list has to become JSON
    // first. Index 1 is level 2, where the 5 is read back.
    box["data"][1]["score"] = 5;
    EXPECT_EQ(box.progressList(), nullptr);
    EXPECT_EQ(storage::LevelsBox(box).at(2).score, 5);
    EXPECT_EQ(storage::levelProgressAt(box, 4)["flipped"], 1);
    ASSERT_TRUE(box.save());
    Coffer again("levels");
    EXPECT_EQ(storage::LevelsBox(again).at(2).score, 5);
    EXPECT_EQ(again.get("data")->size(), 4u);

    // Reads by name, comparisons and a clear all see the list as it is.
    write("answers", text(Value{{"data", answersList(3)}, {"coins", 2}}));
    Coffer answers("answers");
    EXPECT_EQ(answers.num("coins"), 2);
    EXPECT_NE(answers.flagsList(), nullptr);  // other fields leave it typed
    EXPECT_TRUE(answers.hasValue("data"));
    EXPECT_EQ(answers.get("data")->size(), 3u);
    Coffer cleared("answers");
    cleared.clear();
    EXPECT_FALSE(cleared.hasValue("data"));
    EXPECT_EQ(cleared.dumpText().find("data"), std::string::npos);
}

// Opened again, from the kept copy or while its save is still on the way, a box
// reads the list last saved, typed as before.
TEST_F(CofferPackedTest, ReopenedBoxesReadTheLastSavedList) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background);
        storage::setBackgroundSaves(background);
        // Replaces the file without going through a save. The second pass starts with levels 1 to
        // 3 saved as 101 to 103, so finding the top score at level 1 again shows that a kept copy
        // does not outlive a changed file.
        write("levels", text(Value{{"data", levelsList(1000)}}));
        for (int round = 1; round <= 3; ++round) {
            Coffer box("levels");
            ASSERT_NE(box.progressList(), nullptr);
            EXPECT_EQ(storage::LevelsBox(box).at(round).score, storage::kLevelScoreMax);
            // Round 2 expects 101 at level 1: the value saved a moment before, whether or not it
            // has reached the disk.
            if (round > 1) {
                EXPECT_EQ(storage::LevelsBox(box).at(round - 1).score, 100 + round - 1);
            }
            storage::LevelsBox(box).put(round, LevelProgress{100 + round, 1, 0, 0, 0, 0, 1});
            ASSERT_TRUE(box.save());
        }
        storage::flushSaves();
        Coffer last("levels");
        EXPECT_NE(last.progressList(), nullptr);
        EXPECT_EQ(storage::LevelsBox(last).at(3).score, 103);
        storage::setBackgroundSaves(false);
    }
}
