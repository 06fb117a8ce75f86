// Boxes opened again read a kept copy of the parsed file, and only while the file is
// the one that was read: a file replaced, rewritten or removed behind the game's back
// is read anew, and no box ever sees another copy's unsaved edits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/internal.h"
#include "storage/coffer.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;

namespace {

class CofferCacheTest : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "coffer-cache-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/gzaboxes");
        eng::detail::configurePaths("", dir_);
        storage::setBackgroundSaves(GetParam());
    }
    void TearDown() override {
        storage::setBackgroundSaves(false);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& id) const { return dir_ + "/gzaboxes/" + id + ".box"; }
    // Written in place (same file, same size when the text has the same length).
    void rewrite(const std::string& id, const std::string& text) const {
        std::ofstream(file(id), std::ios::binary | std::ios::trunc) << text;
    }
    // Opens the box twice, the second time from whatever was kept.
    static long long coinsTwice(const std::string& id) {
        Coffer first(id);
        Coffer second(id);
        EXPECT_EQ(first.fields(), second.fields());
        return second.num("coins", -1);
    }
    std::string dir_;
};

}  // namespace

TEST_P(CofferCacheTest, ChangesBehindTheGamesBackAreHonoured) {
    rewrite("settings", R"({"coins":1})");
    EXPECT_EQ(coinsTwice("settings"), 1);
    // In place, same size, at once: the very case that file times alone may miss.
    for (int i = 2; i <= 9; ++i) {
        rewrite("settings", "{\"coins\":" + std::to_string(i) + "}");
        EXPECT_EQ(coinsTwice("settings"), i);
    }
    // Replaced by another file.
    std::ofstream(dir_ + "/gzaboxes/new.tmp") << R"({"coins":42})";
    fs::rename(dir_ + "/gzaboxes/new.tmp", file("settings"));
    EXPECT_EQ(coinsTwice("settings"), 42);
    // After a while, still in place and the same size.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(coinsTwice("settings"), 42);
    rewrite("settings", R"({"coins":43})");
    EXPECT_EQ(coinsTwice("settings"), 43);
    // Removed.
    fs::remove(file("settings"));
    EXPECT_EQ(coinsTwice("settings"), -1);
    // Broken: set aside as ever, even though a good copy was kept before.
    rewrite("settings", R"({"coins":44})");
    EXPECT_EQ(coinsTwice("settings"), 44);
    rewrite("settings", R"({"coins":4)");
    testing::internal::CaptureStderr();
    EXPECT_EQ(coinsTwice("settings"), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(file("settings") + ".bad"));
}

TEST_P(CofferCacheTest, NewBoxGetsTheLastSavedFileNeverAnotherCopysEdits) {
    Coffer a("levels");
    a["data"] = Value::array({Value{{"score", 1000}}, Value{{"score", 990}}});
    a["name"] = "ad\xff";  // saved as U+FFFD
    ASSERT_TRUE(a.save());
    for (int round = 0; round < 3; ++round) {
        a["data"][0]["score"] = 1;  // an edit not saved
        Coffer b("levels");
        EXPECT_EQ(b["data"][0]["score"], 1000);
        EXPECT_EQ(b["name"], "ad\xef\xbf\xbd");
        EXPECT_TRUE(b["data"][0]["score"].is_number_unsigned());  // as a parse of the file gives
        b["data"][1]["score"] = 2;                                // nor does this edit reach the next box
        Coffer c("levels");
        EXPECT_EQ(c["data"][1]["score"], 990);
        storage::flushSaves();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    a["data"][0]["score"] = 500;
    ASSERT_TRUE(a.save());
    EXPECT_EQ(Coffer("levels")["data"][0]["score"], 500);
    storage::flushSaves();
    EXPECT_EQ(Coffer("levels")["data"][0]["score"], 500);
    // The file replaced behind the game's back after the save.
    rewrite("levels", R"({"data":[{"score":7}]})");
    EXPECT_EQ(Coffer("levels")["data"][0]["score"], 7);
}

INSTANTIATE_TEST_SUITE_P(Saves, CofferCacheTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "Background" : "InTurn";
                         });
