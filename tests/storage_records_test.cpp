// The typed records and the settings view: they read and write the same box files the
// JSON form does, byte for byte, and keep every stored number in its range whatever a
// file holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"
#include "storage/boxes.h"
#include "storage/coffer.h"
#include "storage/download_box.h"
#include "storage/progress_json.h"
#include "storage/records.h"
#include "storage/settings.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;
using testing::HasSubstr;

namespace {

// The ends of the 64-bit range, where a plain addition or multiplication would be signed overflow,
// which C++ leaves undefined.
constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();

// Gives each test an empty box directory, with helpers that read and write the files beneath
// Coffer, so that the bytes themselves can be compared or set.
class RecordsTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "records-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        eng::detail::configurePaths("", dir_);
        // The directory must exist before writeText, because an output stream creates a file but
        // not the directory it lies in.
        fs::create_directories(dir_ + "/gzaboxes");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& id) const { return dir_ + "/gzaboxes/" + id + ".box"; }
    std::string fileText(const std::string& id) const {
        std::ifstream in(path(id), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Writes the text as given, without going through Coffer. This lets a test store a number in
    // an exact spelling, such as 1e308 or 18446744073709551615, and leave keys out.
    void writeText(const std::string& id, const std::string& text) const {
        std::ofstream out(path(id), std::ios::binary | std::ios::trunc);
        out << text;
    }
    // A first-run box set as the JSON form writes it, with some play on it.
    void writePlayedBoxes() const {
        Coffer settings("settings");
        for (const auto& [key, value] : storage::settingsDefaults()) settings[key] = value;
        settings["coins"] = 420;
        settings["currentLevel"] = 12;
        settings["totalScore"] = 9876;
        // This key is not among the defaults. It must be set because the round-trip test
        // dereferences the optional that previousmaxlevel() returns.
        settings["previousmaxlevel"] = 729;
        settings.save();
        Coffer levels("levels");
        levels["data"] = storage::buildLevelsList();
        // Index 10 is level 11. All seven fields differ from their first-run values and lie in
        // range, so a field that is lost or mixed up on the way through the record changes the
        // file.
        levels["data"][10] = Value{{"score", 640}, {"time", 360},   {"removed", 3}, {"revealed", 2},
                                   {"wrong", 4},   {"category", 1}, {"flipped", 4}};
        levels.save();
        Coffer answers("answers");
        answers["data"] = storage::buildAnswersList();
        // Index 11 is id 12. The first and the last of the 40 flags are set, so a flag list that
        // is shifted or cut short shows.
        answers["data"][11][0] = 1;
        answers["data"][11][39] = 1;
        answers.save();
    }
    std::string dir_;
};

TEST_F(RecordsTest, ReadingAndWritingBackChangesNoByte) {
    writePlayedBoxes();
    const std::string settingsBefore = fileText("settings");
    const std::string levelsBefore = fileText("levels");
    const std::string answersBefore = fileText("answers");

    storage::Settings settings = storage::Settings::open();
    // Nothing may need clamping here; a clamped value would make the byte comparison below fail
    // for another reason than the one tested.
    EXPECT_EQ(settings.clampToRanges(), 0);
    settings.setCoins(settings.coins());
    settings.setCurrentLevel(settings.currentLevel());
    settings.setTotalScore(settings.totalScore());
    settings.setSound(settings.sound());
    settings.setGotLevels(settings.gotLevels());
    settings.setInterstitialCnt(settings.interstitialCnt());
    settings.setComplete(settings.complete());
    settings.setPreviousmaxlevel(*settings.previousmaxlevel());
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(fileText("settings"), settingsBefore);

    storage::LevelsBox levels;
    // Each entry is turned into a record and put back, so a field written as another kind of
    // number or left out would show in the file.
    for (int n = 1; n <= storage::kProgressEntries; ++n) levels.put(n, levels.at(n));
    ASSERT_TRUE(levels.save());
    EXPECT_EQ(fileText("levels"), levelsBefore);

    storage::AnswersBox answers;
    for (int id = 1; id <= storage::kProgressEntries; ++id) answers.put(id, answers.at(id));
    ASSERT_TRUE(answers.save());
    EXPECT_EQ(fileText("answers"), answersBefore);
}

TEST_F(RecordsTest, TypedWritesGiveTheFilesTheJsonFormWrites) {
    // The same changes once through the keys, once through the records.
    Coffer raw("levels");
    raw["data"] = storage::buildLevelsList();
    raw["data"][6]["score"] = 950;
    raw["data"][6]["wrong"] = 1;
    raw["data"][6]["flipped"] = 4;
    Coffer typedBox("levels");
    typedBox["data"] = storage::buildLevelsList();
    // A LevelsBox made on an existing Coffer writes into that Coffer, so typedBox can be compared
    // afterwards without saving anything.
    storage::LevelsBox typed(typedBox);
    storage::LevelProgress p = typed.at(7);
    p.score = 950;
    p.wrong = 1;
    p.flipped = 4;
    // at() gives a record by value here, so the changes reach the box only through put(). Number 7
    // is index 6 of the raw list.
    typed.put(7, p);
    EXPECT_EQ(typedBox.dumpText(), raw.dumpText());

    Coffer rawAnswers("answers"), typedAnswers("answers");
    rawAnswers["data"] = storage::buildAnswersList();
    rawAnswers["data"][4][2] = 1;
    typedAnswers["data"] = storage::buildAnswersList();
    storage::AnswersBox answers(typedAnswers);
    storage::RevealedLetters flags = answers.at(5);
    flags[2] = true;
    answers.put(5, flags);
    EXPECT_EQ(typedAnswers.dumpText(), rawAnswers.dumpText());

    Coffer rawSettings("settings"), typedSettings("settings");
    for (const auto& [key, value] : storage::settingsDefaults()) rawSettings[key] = value;
    rawSettings["coins"] = 150 + 10;
    rawSettings["currentLevel"] = 2;
    rawSettings["totalScore"] = 987;
    storage::SettingsView view(typedSettings);
    // The defaults are set in the same order on both sides; after them the view does by steps what
    // the raw form stores as results: 150 + 10 coins, level 1 + 1 and score 0 + 987.
    for (const auto& [key, value] : storage::settingsDefaults()) view.setNumber(key, value);
    view.addCoins(10);
    view.setCurrentLevel(view.currentLevel() + 1);
    view.addTotalScore(987);
    EXPECT_EQ(typedSettings.dumpText(), rawSettings.dumpText());
}

TEST_F(RecordsTest, RecordsReadTheirFirstRunValuesWhereTheBoxLacksThem) {
    Coffer levels("levels");
    // The first entry is no object at all. The second has an unusable score, a good time and a key
    // that no record field stands for.
    levels["data"] = Value::array({"garbage", Value{{"score", "x"}, {"time", 12}, {"extra", "kept"}}});
    storage::LevelsBox box(levels);
    EXPECT_EQ(box.at(1), storage::LevelProgress{});
    EXPECT_EQ(box.at(2).score, 1000);
    EXPECT_EQ(box.at(2).time, 12);
    EXPECT_EQ(box.at(500), storage::LevelProgress{});  // past the end of the list
    EXPECT_EQ(box.at(0), storage::LevelProgress{});
    EXPECT_EQ(box.at(1001), storage::LevelProgress{});
    storage::LevelProgress p;
    p.score = 3;
    // put() writes the record's fields into the stored object and does not replace it, which is
    // why the unknown key is still there below.
    box.put(2, p);
    box.put(1001, p);  // no such level number: dropped
    box.put(0, p);
    EXPECT_EQ(levels["data"].size(), 2u);
    EXPECT_EQ(levels["data"][1]["score"], 3);
    EXPECT_EQ(levels["data"][1]["extra"], "kept");
    box.put(4, p);  // a short list grows with first-run records
    ASSERT_EQ(levels["data"].size(), 4u);
    // Level 3 lay between the old end of the list and the entry put at 4, and must be a first-run
    // record, not null.
    EXPECT_EQ(levels["data"][2], storage::firstRunLevelProgress());

    Coffer order("order");
    // A usable id is a whole number from 1 to 1000. The 7.0 at place 6 counts as 7; the text, 0,
    // 2.5, 1001 and -3 give their own places 3, 4, 5, 7 and 8, and place 9 lies past the end. Ids
    // may then repeat, as 4, 5 and 7 do in the expected list.
    order["data"] = Value::array({5, 4, "x", 0, 2.5, 7.0, 1001, -3});
    storage::OrderBox ids(order);
    const int expected[] = {5, 4, 3, 4, 5, 7, 7, 8, 9};
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(ids.levelIdAt(n), expected[n - 1]) << n;
}

// Each hostile value in a settings box, what it reads as after the load, and the log.
struct ClampCase {
    const char* name;
    const char* key;
    std::string stored;  // JSON text of the stored value
    long long expected;
};

TEST_F(RecordsTest, HostileSettingsAreClampedOnLoadWithALogLine) {
    // Numbers move to the nearer end of their range and fractions are cut, so 12.5 becomes 12.
    // Some limits depend on another field: currentLevel stops at 729 + 1 = 730 because gotLevels
    // is 729, and a gotLevels of 0 is raised to the builtIn count of 729.
    const ClampCase cases[] = {
        {"coins at the 64-bit limit", "coins", "9223372036854775807", storage::kCoinCap},
        {"coins beyond it", "coins", "18446744073709551615", storage::kCoinCap},
        {"coins negative", "coins", "-5", 0},
        {"coins as floating point", "coins", "1e308", storage::kCoinCap},
        {"coins at the 64-bit minimum", "coins", "-9223372036854775808", 0},
        {"coins a text", "coins", "\"x\"", 0},
        {"totalScore huge", "totalScore", "1e308", storage::kCounterCap},
        {"totalScore a fraction", "totalScore", "12.5", 12},
        {"currentLevel negative", "currentLevel", "-5", 1},
        {"currentLevel a text", "currentLevel", "\"x\"", 1},
        {"currentLevel past the playable levels", "currentLevel", "5000", 730},
        {"gotLevels zero", "gotLevels", "0", 729},
        {"gotLevels past the lists", "gotLevels", "100000", 1000},
        {"builtIn zero", "builtIn", "0", 1},
        {"sound not a flag", "sound", "7", 1},
        {"complete negative", "complete", "-1", 0},
        {"numberofcompletes huge", "numberofcompletes", "1e17", storage::kCounterCap},
        {"interstitialCnt at the limit", "interstitialCnt", "9223372036854775807", storage::kCounterCap},
        {"photo below zero", "photo", "-9223372036854775808", 0},
        {"gavemoneytouser a list", "gavemoneytouser", "[1]", 0},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // In the builtIn and gotLevels cases the key stands twice in the text. The later value
        // wins in the parser, so the tested one replaces the 729 written before it.
        writeText("settings",
                  std::string(R"({"id":"settings","path":"gzaboxes","first":1,"version":17,"builtIn":729,)") +
                      R"("gotLevels":729,"totalLevels":729,")" + c.key + "\":" + c.stored + "}");
        // Only the load is captured, so the line must come from open() and not from a later read
        // or save.
        testing::internal::CaptureStderr();
        storage::Settings s = storage::Settings::open();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.number(c.key), c.expected);
        EXPECT_THAT(log, HasSubstr(std::string("Box settings: ") + c.key + " held "));
        EXPECT_THAT(log, HasSubstr(", now " + std::to_string(c.expected) + "\n"));
        // The clamped value is what the next save writes.
        ASSERT_TRUE(s.save());
        // Read through a new Coffer, so this is the value in the file and not the one the settings
        // object holds.
        EXPECT_EQ(Coffer("settings")[c.key], c.expected);
    }
}

TEST_F(RecordsTest, ABoxOfAnEarlierBuildKeepsItsLevelCountsForTheMigration) {
    // 700 levels then; the box lacks the counts this build added.
    writeText("settings", R"({"id":"settings","first":1,"version":16,"totalLevels":700,"currentLevel":701,)"
                          R"("numberofcompletes":1,"coins":-4,"sound":"x"})");
    testing::internal::CaptureStderr();
    // The counts this box lacks must not pull the stored ones up or down: 700 levels and level 701
    // stay as they are without a log line, since the migration works out the old end from them.
    storage::Settings s = storage::Settings::open();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("Box settings: coins held -4, now 0\n"));
    EXPECT_THAT(log, HasSubstr("Box settings: sound held \"x\", now 1\n"));
    EXPECT_THAT(log, testing::Not(HasSubstr("totalLevels")));
    EXPECT_THAT(log, testing::Not(HasSubstr("currentLevel")));
    EXPECT_EQ(s.storedNumber("totalLevels"), 700);
    testing::internal::CaptureStderr();
    storage::migrateVersion(s);
    testing::internal::GetCapturedStderr();
    // 701 is the old count of 700 plus one, the first of the new levels. The -4 coins were brought
    // to 0 on load, so the single completion leaves exactly 100.
    EXPECT_EQ(s.currentLevel(), 701);
    EXPECT_EQ(s.previousmaxlevel(), 700);
    EXPECT_EQ(s.gotLevels(), 729);
    EXPECT_EQ(s.coins(), 100);
}

TEST_F(RecordsTest, ValuesInRangeLoadWithoutALogLine) {
    writeText(
        "settings",
        R"({"id":"settings","path":"gzaboxes","first":1,"version":17,"coins":150.0,"currentLevel":730,"gotLevels":729})");
    // 150.0 is a whole number in range and must count as unchanged although it is held as floating
    // point; otherwise such a box would log on each load.
    testing::internal::CaptureStderr();
    storage::Settings s = storage::Settings::open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.coins(), 150);
    EXPECT_EQ(s.currentLevel(), 730);  // one past the last: every level solved
}

TEST_F(RecordsTest, GrowingValuesSaturateInsteadOfOverflowing) {
    Coffer box("settings");
    storage::SettingsView s(box);
    // Ten below the cap, so adding 150 would pass it by 140; the sum has to stop at the cap.
    s.setCoins(storage::kCoinCap - 10);
    s.addCoins(150);
    EXPECT_EQ(s.coins(), storage::kCoinCap);
    s.addCoins(kMax);
    EXPECT_EQ(s.coins(), storage::kCoinCap);
    // The lowest 64-bit number takes the balance far below zero, and it has to stop at 0.
    s.addCoins(kMin);
    EXPECT_EQ(s.coins(), 0);
    s.setTotalScore(kMax);
    s.addTotalScore(kMax);
    EXPECT_EQ(s.totalScore(), storage::kCounterCap);
    // Values put into the box by hand are read in range too.
    box["coins"] = std::nan("");
    EXPECT_EQ(s.coins(), 0);
    box["coins"] = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(s.coins(), 0);
    box["coins"] = 1e300;
    EXPECT_EQ(s.coins(), storage::kCoinCap);
    // The stored 1e300 is first read as the cap, then one is added and the sum is capped again.
    // The box now holds the number in range in place of 1e300.
    s.addCoins(1);
    EXPECT_EQ(box["coins"], storage::kCoinCap);

    EXPECT_EQ(storage::saturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(storage::saturatingAdd(kMin, -1), kMin);
    // Three times half the maximum is about one and a half times the maximum, so the product has
    // to stop at the end with its own sign; -3 * kMax below stops at the minimum in the same way.
    EXPECT_EQ(storage::saturatingMul(kMax / 2, 3), kMax);
    EXPECT_EQ(storage::saturatingMul(kMin, 2), kMin);
    EXPECT_EQ(storage::saturatingMul(-3, kMax), kMin);
}

TEST_F(RecordsTest, WholeNumberChecksEveryConversion) {
    struct Case {
        double in;
        // Empty where the input stands for no number at all, which a caller can tell from a value
        // that was only too large.
        std::optional<long long> out;
    };
    // Fractions are cut toward zero, so -12.9 gives -12. 2^63 is one more than kMax and has to be
    // caught before the conversion, because converting a double outside the target's range is
    // undefined. -2^63 is kMin exactly and fits. Infinity gives no number, unlike 1e308, which
    // saturates.
    const Case cases[] = {
        {0.0, 0},
        {12.9, 12},
        {-12.9, -12},
        {1e308, kMax},
        {-1e308, kMin},
        {9223372036854775808.0, kMax},  // 2^63
        {-9223372036854775808.0, kMin},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(storage::wholeNumber(c.in), c.out) << c.in;
}

TEST_F(RecordsTest, LevelProgressFieldsAreClampedToTheirRanges) {
    Coffer levels("levels");
    // Each field is outside its range or kind in its own way, and all are put right on their own.
    // The lowest time is written as a difference because 9223372036854775808 does not fit a long
    // long literal.
    levels["data"] = Value::array({Value{{"score", 1e308},
                                         {"time", -9223372036854775807LL - 1},
                                         {"removed", 99},
                                         {"revealed", -2},
                                         {"wrong", 9223372036854775807LL},
                                         {"category", 3},
                                         {"flipped", 12.7}}});
    const storage::LevelProgress p = storage::LevelsBox(levels).at(1);
    EXPECT_EQ(p.score, 1000);
    EXPECT_EQ(p.time, 0);
    EXPECT_EQ(p.removed, storage::kMaxBoardTiles);
    EXPECT_EQ(p.revealed, 0);
    EXPECT_EQ(p.wrong, storage::kCounterCap);
    EXPECT_EQ(p.category, 1);
    EXPECT_EQ(p.flipped, 4);
    // The JSON accessor the level scene reads repairs the entry the same way, so a plain
    // integer read of it is always safe.
    const Value& entry = storage::levelProgressAt(levels, 1);
    EXPECT_EQ(storage::levelProgressFrom(entry), p);
    for (const auto& field : {"score", "time", "removed", "revealed", "wrong", "category", "flipped"})
        EXPECT_TRUE(entry[field].is_number_integer()) << field;

    Coffer answers("answers");
    // A number above zero counts as revealed, so 2 and 1e308 do and -1 does not. A text does not
    // either, and flag 5, past the end of the short list, reads as false.
    answers["data"] = Value::array({Value::array({2, -1, 1e308, "x", 1})});
    const storage::RevealedLetters flags = storage::AnswersBox(answers).at(1);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_TRUE(flags[2]);
    EXPECT_FALSE(flags[3]);
    EXPECT_TRUE(flags[4]);
    EXPECT_FALSE(flags[5]);
    const Value& stored = storage::revealedLettersAt(answers, 1);
    // The accessor also rewrites the list: the stored 2 becomes 1, and the -1 and the text become
    // 0.
    EXPECT_EQ(stored[0], 1);
    EXPECT_EQ(stored[1], 0);
    EXPECT_EQ(stored[3], 0);
}

TEST_F(RecordsTest, MigrationWithHugeCountsStaysInRange) {
    // At 100 coins for each completion, 1e17 of them would be 1e19, more than the 64-bit maximum
    // of about 9.2e18. The reward has to be limited as well as the balance it is added to.
    writeText("settings", R"({"id":"settings","path":"gzaboxes","first":1,"version":16,)"
                          R"("numberofcompletes":1e17,"coins":9223372036854775807,"totalLevels":729})");
    testing::internal::CaptureStderr();
    storage::Settings s = storage::Settings::open();
    storage::migrateVersion(s);
    testing::internal::GetCapturedStderr();
    Coffer stored("settings");
    EXPECT_EQ(stored["coins"], storage::kCoinCap);
    EXPECT_EQ(stored["gavemoneytouser"], storage::kCoinCap);
    EXPECT_EQ(stored["numberofcompletes"], 0);
    // The level still follows from the old count of 729, plus one; the size of the completion
    // count has no part in it.
    EXPECT_EQ(stored["currentLevel"], 730);
    EXPECT_EQ(stored["version"], 17);

    // The same on a box that was never brought into range: the migration reads through
    // the view, so nothing overflows either.
    Coffer raw("settings");
    // The Coffer has read the box just migrated, so the version is set back to 16 before the large
    // values are put in.
    raw["version"] = 16;
    raw["numberofcompletes"] = 1e17;
    raw["coins"] = kMax;
    testing::internal::CaptureStderr();
    // The migration is given the Coffer directly, without Settings::open(), so no clamping on load
    // has happened before it.
    storage::migrateVersion(raw);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Coffer("settings")["coins"], storage::kCoinCap);
}

TEST_F(RecordsTest, DownloadBoxKeepsRecordsByLevelIdInTheFormTheFileHas) {
    storage::LevelRecord elma;
    elma.answer = "ELMA";
    elma.photoNames = {"9986_1", "9986_2", "9986_3", "9986_4"};
    elma.clue = "Meyve";
    // Filled with the reason when at() returns false. The texts are compared exactly below, so
    // changing one means changing it here too.
    std::string fault;
    storage::LevelRecord got;
    {
        // A box that holds nothing, for which even holds(1) is false. The reason differs from that
        // for a placeholder, which is an entry of the wrong shape.
        const storage::DownloadBox none = storage::DownloadBox::none();
        EXPECT_FALSE(none.holds(1));
        EXPECT_FALSE(none.at(1, got, fault));
        EXPECT_EQ(fault, "no downloaded record");
    }
    {
        // A first-run box: placeholders only.
        Coffer first("download");
        // This has to be saved before the DownloadBox below is made, since that one finds its
        // entries in the file.
        first["data"] = storage::buildDownloadList();
        first.save();
    }
    storage::DownloadBox box;
    // holds() only says that the list reaches this id, so it is true for a placeholder; at()
    // decides whether the entry is a record.
    EXPECT_TRUE(box.holds(730));
    EXPECT_FALSE(box.at(730, got, fault)) << "a placeholder is no record";
    EXPECT_EQ(fault, "not a list of eight values");
    box.put(730, elma);
    box.put(1002, elma);  // past the first run's list: placeholders up to it
    box.put(0, elma);     // no such id: dropped
    ASSERT_TRUE(box.save());

    // A second box made after the save reads the file, so these checks do not lean on what the
    // first one holds in memory.
    const storage::DownloadBox again;
    for (int id : {730, 1002}) {
        ASSERT_TRUE(again.at(id, got, fault)) << id << ": " << fault;
        EXPECT_EQ(storage::toValue(got), storage::toValue(elma)) << id;
    }
    // The neighbours of both written ids are tried, so an entry stored one place off would show.
    // 1001 is a placeholder added while the list grew from 1000 to 1002.
    for (int id : {0, 1, 729, 731, 1001, 1003}) EXPECT_FALSE(again.at(id, got, fault)) << id;
    EXPECT_TRUE(again.holds(1001));
    EXPECT_FALSE(again.holds(1003));
    // The stored entry is the eight-value list, the rest as the first run wrote it.
    const Value data = Coffer("download")["data"];
    ASSERT_EQ(data.size(), 1002u);
    // Id 730 lies at index 729. The test set neither the first value nor the third of this list;
    // the others are the answer, the four photo names and the clue, in that order.
    EXPECT_EQ(data[729], Value::parse(R"([4,"ELMA","","9986_1","9986_2","9986_3","9986_4","Meyve"])"));
    EXPECT_EQ(data[0], Value(std::vector<std::string>(storage::kDownloadFields, "")));
    // Index 1000 is id 1001, the filler entry, which must look just like a first-run placeholder.
    EXPECT_EQ(data[1000], data[0]);
}

TEST(FieldRanges, EveryBoundNamesAFieldListedBeforeIt) {
    const auto& table = storage::fieldRanges();
    for (size_t i = 0; i < table.size(); ++i) {
        const storage::FieldRange& r = table[i];
        EXPECT_LE(r.min, r.max) << r.key;
        // A range can take its lower bound from one other field and its upper bound from two. An
        // empty name means that there is no such bound.
        for (std::string_view bound : {r.minField, r.maxField, r.maxAlsoField}) {
            if (bound.empty()) continue;
            bool before = false;
            // Only rows before i in the same box count. A pass in table order then has the
            // bounding field in range before it limits another by it, as gotLevels does for
            // currentLevel. Moving a row above its bound breaks this.
            for (size_t j = 0; j < i; ++j)
                before = before || (table[j].box == r.box && table[j].key == bound);
            EXPECT_TRUE(before) << r.key << " refers to " << bound;
        }
        // The lookup must return this very row. Two rows with the same box and key could not both
        // pass, so this also rules out duplicates.
        EXPECT_EQ(storage::fieldRange(r.box, r.key), &r);
    }
    // Every settings key with a first-run value has a range, and the value lies in it.
    for (const auto& [key, value] : storage::settingsDefaults()) {
        const storage::FieldRange* r = storage::fieldRange("settings", key);
        // A missing range has to end the test here, because the next lines read through the
        // pointer. A default outside its range would be changed by the clamping on the first load.
        ASSERT_NE(r, nullptr) << key;
        EXPECT_GE(value, r->min) << key;
        EXPECT_LE(value, r->max) << key;
    }
}

}  // namespace
