/*
 * Checks how the progress boxes are created, restarted, migrated to version 17 and repaired on
 * access. The tests that use files run on a fixture with its own temporary directory: they fill
 * boxes through Coffer, call the storage function, then open a second Coffer of the same id, so
 * that they see what reached the disk and not what the first object holds. Standard error is
 * captured around the calls that log, and each capture has to be ended before the next one starts.
 * The level order tests need no files; they seed the engine's generator instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;
using testing::HasSubstr;

namespace {

// Each test gets a new empty directory, so a box saved by one test is not found by the next.
class ProgressTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "progress-test-XXXXXX").string();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its own
        // directory.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        eng::detail::configurePaths("", dir_);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up does not change the
        // result of the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Returns the bytes as they are on disk, which shows how a number was written. A missing file
    // gives an empty text.
    std::string fileText(const std::string& id) const {
        std::ifstream in(dir_ + "/gzaboxes/" + id + ".box", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
};

// Written out by hand and not taken from settingsDefaults(), so a changed default shows up as a
// failure. The size comparison in the first-run test catches a key added on one side only.
const std::map<std::string, long long> kFirstRunSettings = {
    {"first", 1},
    {"version", 17},
    {"currentLevel", 1},
    {"coins", 150},
    {"totalScore", 0},
    {"sound", 1},
    {"builtIn", 729},
    {"totalLevels", 729},
    {"gotLevels", 729},
    {"interstitialCnt", 0},
    {"mode", 1},
    {"photo", 0},
    {"liked", 0},
    {"rated", 0},
    {"clicked", 0},
    {"complete", 0},
    {"numberofcompletes", 0},
    {"gavemoneytouser", 0},
};

// Block 0 holds ids 1 to 50 and block 19 holds 951 to 1000. The order must have at least 50 *
// (block + 1) entries, since the range is taken unchecked.
bool isPermutationOfBlock(const std::vector<int>& order, int block) {
    const std::ptrdiff_t first = std::ptrdiff_t{50} * block;
    std::vector<int> ids(order.begin() + first, order.begin() + first + 50);
    // Once the copy is sorted, a repeated, missing or foreign id puts some position out of step
    // with 50 * block + i + 1.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < 50; ++i)
        if (ids[static_cast<size_t>(i)] != 50 * block + i + 1) return false;
    return true;
}

}  // namespace

TEST_F(ProgressTest, FirstRunWritesAllFiveBoxesWithTheirDefaults) {
    Coffer settings("settings");
    testing::internal::CaptureStderr();
    storage::regenerateProgress(settings);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("REGENERATING...\n"));

    Coffer stored("settings");
    for (const auto& [key, value] : kFirstRunSettings) {
        EXPECT_EQ(stored[key], value) << key;
        // nlohmann takes 150 and 150.0 for equal, so the kind is checked apart from the value.
        EXPECT_TRUE(stored[key].is_number_integer()) << key;
    }
    // This key is absent after a first run; the migration cases expect it to be stored there.
    EXPECT_FALSE(stored.hasValue("previousmaxlevel"));
    EXPECT_EQ(storage::settingsDefaults().size(), kFirstRunSettings.size());

    Coffer levels("levels"), answers("answers"), order("order"), download("download");
    // The sizes are asserted first because indexing a list past its end through a non-const Value
    // would add nulls to it.
    ASSERT_EQ(levels["data"].size(), 1000u);
    ASSERT_EQ(answers["data"].size(), 1000u);
    ASSERT_EQ(order["data"].size(), 1000u);
    ASSERT_EQ(download["data"].size(), 1000u);
    const Value progress = {{"score", 1000}, {"time", 0},     {"removed", 0}, {"revealed", 0},
                            {"wrong", 0},    {"category", 0}, {"flipped", 1}};
    // The expected entries are one flag list of 40 zeros for each answer and, for each download, a
    // placeholder of seven empty texts. A real record has eight values, so the two differ in
    // length.
    const Value flags(std::vector<int>(40, 0));
    const Value empty(std::vector<std::string>(7, ""));
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(levels["data"][i], progress) << i;
        ASSERT_EQ(answers["data"][i], flags) << i;
        ASSERT_EQ(download["data"][i], empty) << i;
        ASSERT_EQ(order["data"][i], static_cast<int>(i) + 1) << i;
    }
    // On disk: integers, arrays.
    EXPECT_THAT(fileText("order"), HasSubstr("\"data\":[1,2,3,4,5,"));
    EXPECT_THAT(
        fileText("answers"),
        HasSubstr("[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"));
    // A score held as floating point would equal 1000 in the loop above and yet stand in the file
    // as 1000.0.
    EXPECT_THAT(fileText("levels"), Not(HasSubstr(".0")));
}

TEST_F(ProgressTest, FirstRunRewritesWhatTheBoxesHeldBefore) {
    Coffer old("levels");
    // The old box has a single entry and a key of its own. After the call the key must be gone,
    // which shows that the box is replaced and not merged with the defaults.
    old["data"] = Value::array({Value{{"score", 3}}});
    old["stale"] = "x";
    old.save();
    Coffer settings("settings");
    // Set in memory only and never saved here; the call must still overwrite it with 150 in the
    // object it is given.
    settings["coins"] = 5;
    testing::internal::CaptureStderr();
    storage::regenerateProgress(settings);
    testing::internal::GetCapturedStderr();
    Coffer levels("levels");
    EXPECT_FALSE(levels.hasValue("stale"));
    EXPECT_EQ(levels["data"][0]["score"], 1000);
    EXPECT_EQ(Coffer("settings")["coins"], 150);
}

TEST(LevelOrder, IdentityWithoutShuffling) {
    std::vector<int> order = storage::buildLevelOrder(1000, false);
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(storage::buildLevelOrder(1000), order);  // the build does not shuffle
    EXPECT_EQ(storage::buildLevelOrder(100, false).size(), 100u);
}

TEST(LevelOrder, ShuffledBlocksKeepTheirIdsAndTheFirstFive) {
    // The two seeds must give different orders, which shows that the shuffle draws from the
    // engine's generator.
    eng::seedRandom(11);
    std::vector<int> a = storage::buildLevelOrder(1000, true);
    eng::seedRandom(12);
    std::vector<int> b = storage::buildLevelOrder(1000, true);
    for (const auto* order : {&a, &b}) {
        ASSERT_EQ(order->size(), 1000u);
        // Ids 1 to 5 stay in the first five places whatever the seed, so only places 6 to 50 of
        // the first block are mixed.
        for (int k = 1; k <= 5; ++k) EXPECT_EQ((*order)[static_cast<size_t>(k - 1)], k);
        // 20 blocks of 50 cover all 1000 places. An id may move inside its block but not leave it.
        for (int block = 0; block < 20; ++block) EXPECT_TRUE(isPermutationOfBlock(*order, block)) << block;
    }
    EXPECT_NE(a, b);
    // The rest of the first block and the later blocks really are mixed.
    EXPECT_FALSE(std::is_sorted(a.begin() + 5, a.begin() + 50));
    EXPECT_FALSE(std::is_sorted(a.begin() + 950, a.end()));
}

TEST_F(ProgressTest, RestartRebuildsProgressAndKeepsCountersAndDownloads) {
    Coffer settings("settings");
    testing::internal::CaptureStderr();
    storage::regenerateProgress(settings);
    testing::internal::GetCapturedStderr();

    // The first three values must go back to their first-run state on a restart; coins,
    // numberofcompletes and totalLevels must survive it.
    settings["currentLevel"] = 730;
    settings["totalScore"] = 654321;
    settings["complete"] = 1;
    settings["coins"] = 77;
    settings["numberofcompletes"] = 3;
    settings["totalLevels"] = 740;
    settings.save();
    Coffer levels("levels"), answers("answers"), download("download");
    levels["data"][4]["score"] = 12;
    levels.save();
    answers["data"][0][2] = 1;
    answers.save();
    // The record goes to index 729, which is level id 730, the first one after the 729 built-in
    // levels. A restart must not throw downloaded levels away.
    const Value record = Value::array({"4", "ELMA", "XYZ", "a.jpg", "b.jpg", "c.jpg", "d.jpg", "meyve"});
    download["data"][729] = record;
    download.save();

    testing::internal::CaptureStderr();
    storage::regenerateProgress(settings, storage::Regenerate::Restart);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("REGENERATING AGAIN...\n"));

    Coffer s("settings");
    EXPECT_EQ(s["currentLevel"], 1);
    EXPECT_EQ(s["totalScore"], 0);
    EXPECT_EQ(s["complete"], 0);
    EXPECT_EQ(s["coins"], 77);
    EXPECT_EQ(s["numberofcompletes"], 3);
    EXPECT_EQ(s["totalLevels"], 740);
    EXPECT_EQ(Coffer("levels")["data"][4]["score"], 1000);
    EXPECT_EQ(Coffer("answers")["data"][0][2], 0);
    EXPECT_EQ(Coffer("order")["data"][999], 1000);
    EXPECT_EQ(Coffer("download")["data"][729], record);
}

// One box before the migration and the keys to look at afterwards. Only the keys in after are
// compared, so a key a case leaves out may hold anything there.
struct MigrationCase {
    const char* name;
    Value before;  // besides first and version 16
    std::map<std::string, long long> after;
};

TEST_F(ProgressTest, VersionMigration) {
    // Each counted completion pays 100 coins: two make 200, and 40 + 200 = 240, after which the
    // count is 0. With a count above zero, currentLevel becomes the old totalLevels + 1, so 760
    // gives 761 even from level 300. The complete flag is cleared when 700 known levels grow to
    // 729, and stays when the number was 729 already.
    const MigrationCase cases[] = {
        {"finished twice",
         {{"numberofcompletes", 2}, {"coins", 40}, {"totalLevels", 729}, {"currentLevel", 730}},
         {{"coins", 240},
          {"gavemoneytouser", 200},
          {"currentLevel", 730},
          {"numberofcompletes", 0},
          {"previousmaxlevel", 729},
          {"interstitialCnt", 2},
          {"version", 17}}},
        {"mid game",
         {{"numberofcompletes", 0}, {"coins", 40}, {"totalLevels", 729}, {"currentLevel", 100}},
         {{"currentLevel", 100}, {"gavemoneytouser", 0}, {"interstitialCnt", 2}, {"coins", 40}}},
        {"past the end, never counted",
         {{"numberofcompletes", 0}, {"coins", 40}, {"totalLevels", 729}, {"currentLevel", 730}},
         {{"currentLevel", 730}, {"coins", 40}, {"gavemoneytouser", 0}}},
        {"no completion count",
         {{"coins", 40}, {"totalLevels", 729}, {"currentLevel", 12}},
         {{"currentLevel", 12}, {"coins", 40}, {"gavemoneytouser", 0}, {"previousmaxlevel", 729}}},
        {"more levels known before",
         {{"numberofcompletes", 1},
          {"coins", 0},
          {"totalLevels", 760},
          {"gotLevels", 760},
          {"currentLevel", 300}},
         {{"currentLevel", 761},
          {"coins", 100},
          {"gavemoneytouser", 100},
          {"previousmaxlevel", 760},
          {"totalLevels", 729},
          {"gotLevels", 729},
          {"builtIn", 729}}},
        {"finished a shorter build: the new levels start a new completion",
         {{"numberofcompletes", 1},
          {"complete", 1},
          {"coins", 0},
          {"totalLevels", 700},
          {"currentLevel", 701}},
         {{"currentLevel", 701}, {"complete", 0}, {"coins", 100}, {"gavemoneytouser", 100}}},
        {"finished, no new levels: the latch stays",
         {{"numberofcompletes", 1}, {"complete", 1}, {"totalLevels", 729}, {"currentLevel", 730}},
         {{"currentLevel", 730}, {"complete", 1}}},
        {"completion latch untouched",
         {{"numberofcompletes", 0}, {"complete", 1}, {"totalLevels", 729}, {"currentLevel", 5}},
         {{"complete", 1}, {"currentLevel", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes of the case before are removed, so the new Coffer starts without any of its
        // keys.
        fs::remove_all(dir_ + "/gzaboxes");
        Coffer settings("settings");
        settings["first"] = 1;
        settings["version"] = 16;
        for (const auto& [key, value] : c.before.items()) settings[key] = value;
        testing::internal::CaptureStderr();
        storage::migrateVersion(settings);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("This is NEW VERSION\n"));
        Coffer stored("settings");  // what was saved
        for (const auto& [key, value] : c.after) EXPECT_EQ(stored[key], value) << key;
        EXPECT_EQ(stored["version"], 17);
        // Keys the old box lacked are there now, as numbers.
        for (const auto& [key, value] : storage::settingsDefaults())
            EXPECT_TRUE(stored[key].is_number()) << key;
        // Progress boxes are not touched.
        EXPECT_FALSE(fs::exists(dir_ + "/gzaboxes/levels.box"));
    }
}

TEST_F(ProgressTest, AccessorsRepairMissingEntries) {
    Coffer levels("levels");  // no file: no data at all
    // Asking for level 7 in a box without a list creates the list up to that level, seven entries.
    // The result refers into the box, so the score set through it shows up at index 6.
    Value& p = storage::levelProgressAt(levels, 7);
    EXPECT_EQ(p["score"], 1000);
    EXPECT_EQ(p["flipped"], 1);
    p["score"] = 640;
    EXPECT_EQ(levels["data"].size(), 7u);
    EXPECT_EQ(levels["data"][6]["score"], 640);
    // Level 3 has no usable record and gets a whole new one. Level 4 has one bad field, which is
    // replaced alone, so its time of 12 stays.
    levels["data"][2] = "garbage";
    levels["data"][3] = Value{{"score", "x"}, {"time", 12}};
    EXPECT_EQ(storage::levelProgressAt(levels, 3)["score"], 1000);
    EXPECT_EQ(storage::levelProgressAt(levels, 4)["score"], 1000);
    EXPECT_EQ(storage::levelProgressAt(levels, 4)["time"], 12);
    // Out of range: a scratch record, the box is untouched.
    storage::levelProgressAt(levels, 1001)["score"] = 1;
    storage::levelProgressAt(levels, 0)["score"] = 1;
    EXPECT_EQ(levels["data"].size(), 7u);

    Coffer answers("answers");
    // A flag list that is too short is filled up to 40 and keeps the letters already revealed.
    answers["data"] = Value::array({Value::array({1, 0})});
    Value& flags = storage::revealedLettersAt(answers, 1);
    EXPECT_EQ(flags.size(), 40u);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(storage::revealedLettersAt(answers, 3).size(), 40u);

    Coffer order("order");
    EXPECT_EQ(storage::levelIdAt(order, 12), 12);
    // Only the 5 and the 4 are usable ids here. The text at place 3, the 0 at place 4 and the
    // missing place 9 each give the place number itself, as does a box without any list.
    order["data"] = Value::array({5, 4, "x", 0});
    EXPECT_EQ(storage::levelIdAt(order, 1), 5);
    EXPECT_EQ(storage::levelIdAt(order, 3), 3);
    EXPECT_EQ(storage::levelIdAt(order, 4), 4);
    EXPECT_EQ(storage::levelIdAt(order, 9), 9);
}
