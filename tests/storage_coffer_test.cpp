/*
 * Checks a box through its whole life: fields set in memory, saved under a documents folder, and
 * read again by a second box with the same id. SetUp points the paths at a fresh temporary folder
 * before a test makes its first box, so tests share no files. Results are judged both through a
 * new Coffer and from the raw bytes on disk, which show what was really written. Tests of failed
 * saves capture stderr around the call and look for the log text, and the one that lowers the file
 * size limit puts it back before its checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"
#include "storage/coffer.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;
using testing::HasSubstr;

namespace {

// Each test gets its own documents folder.
class CofferTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "coffer-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        eng::detail::configurePaths("", dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string boxFile(const std::string& id, const std::string& folder = "gzaboxes") const {
        return dir_ + "/" + folder + "/" + id + ".box";
    }
    // Reads in binary so that byte-for-byte comparisons hold. A file that cannot be opened gives
    // an empty text instead of an error.
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void writeRaw(const std::string& id, const std::string& text) const {
        fs::create_directories(dir_ + "/gzaboxes");
        std::ofstream(boxFile(id), std::ios::binary) << text;
    }
    std::string dir_;
};

// Scores run from 1000 down to 994 and start again, so index 8 has 999, and neighbouring entries
// differ. mark tells one list from another.
Value bigList(int n, int mark) {
    Value list = Value::array();
    for (int i = 0; i < n; ++i)
        list.push_back(
            Value{{"score", 1000 - i % 7}, {"flipped", mark}, {"letters", Value::array({0, 1, 0})}});
    return list;
}

}  // namespace

// A missing file is no error: the box starts with id and path alone, and the folder appears with
// the first save, not before.
TEST_F(CofferTest, NewBoxWithoutFileHoldsIdAndPathAndSavesThem) {
    Coffer box("fresh");
    EXPECT_EQ(box.fields(), (Value{{"id", "fresh"}, {"path", "gzaboxes"}}));
    EXPECT_FALSE(fs::exists(dir_ + "/gzaboxes"));
    ASSERT_TRUE(box.save());
    EXPECT_EQ(Value::parse(readAll(boxFile("fresh"))), (Value{{"id", "fresh"}, {"path", "gzaboxes"}}));
}

TEST_F(CofferTest, SavedFieldsComeBackWithTheirValuesAndKinds) {
    Coffer box("levels");
    box["data"] = bigList(1000, 4);
    box["coins"] = 150;
    box["name"] = "Çok İyi!";
    box["on"] = true;
    box["ratio"] = 0.25;
    box["whole"] = 42.0;  // a whole number held as floating point
    ASSERT_TRUE(box.save());

    const std::string text = readAll(boxFile("levels"));
    // A floating value without a fraction is written as a whole number, so 42.0 goes out as 42 and
    // comes back below as an integer.
    EXPECT_THAT(text, HasSubstr("\"whole\":42"));
    EXPECT_THAT(text, Not(HasSubstr("42.0")));
    EXPECT_THAT(text, HasSubstr("\"data\":[{"));

    Coffer again("levels");
    EXPECT_TRUE(again["data"] == bigList(1000, 4));  // not printed: 1000 entries
    EXPECT_EQ(again["coins"], 150);
    EXPECT_TRUE(again["coins"].is_number_integer());
    EXPECT_EQ(again["name"], "Çok İyi!");
    EXPECT_EQ(again["on"], true);
    EXPECT_DOUBLE_EQ(again["ratio"].get<double>(), 0.25);
    EXPECT_TRUE(again["whole"].is_number_integer());
    EXPECT_EQ(again.num("coins"), 150);
    EXPECT_EQ(again.num("name", -1), -1);
    EXPECT_EQ(again.num("missing", 7), 7);
}

TEST_F(CofferTest, BoxWithItsOwnFolder) {
    Coffer box("extra", "otherbox");
    box["x"] = 1;
    ASSERT_TRUE(box.save());
    EXPECT_TRUE(fs::exists(boxFile("extra", "otherbox")));
    EXPECT_FALSE(fs::exists(boxFile("extra")));
    Coffer again("extra", "otherbox");
    EXPECT_EQ(again["x"], 1);
    auto [full, relative] = again.getFilename();
    EXPECT_EQ(relative, "otherbox/extra.box");
    EXPECT_EQ(fs::path(full), fs::path(boxFile("extra", "otherbox")));
}

TEST_F(CofferTest, LoadVariants) {
    Coffer source("src");
    source["a"] = 1;
    source["b"] = "two";
    ASSERT_TRUE(source.save());

    // Into this box: fields the file lacks stay.
    Coffer target("src");
    // target already read a as 1 when it was made; changing it to 5 shows that load puts the
    // file's value back over unsaved edits.
    target["a"] = 5;
    target["local"] = "kept";
    ASSERT_TRUE(target.load().has_value());
    EXPECT_EQ(target["a"], 1);
    EXPECT_EQ(target["local"], "kept");

    // By id into a new box; this box stays as it is.
    Coffer other("unrelated");
    auto loaded = other.load("src");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ((*loaded)["b"], "two");
    EXPECT_FALSE(other.hasValue("b"));
    // load gives nothing for a missing file, where the constructor would give a new box.
    EXPECT_FALSE(other.load("nothing-here").has_value());

    // From another base directory.
    std::string elsewhere = dir_ + "/elsewhere";
    fs::create_directories(elsewhere + "/gzaboxes");
    std::ofstream(elsewhere + "/gzaboxes/far.box") << R"({"far":true})";
    auto far = other.load("far", "", elsewhere);
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ((*far)["far"], true);
}

TEST_F(CofferTest, ComparisonsAndConditionalUpdates) {
    Coffer box("cmp");
    box["coins"] = 150;
    box["best"] = 200;
    box["half"] = 0.5;
    box["word"] = "b";
    box["flag"] = true;

    struct Case {
        const char* field;
        Value other;
        bool higher, lower, equal;
    };
    // At most one of the three answers is true for a pair, and all are false when either side is
    // missing or the kinds differ. For {"coins", "best"} the text is looked up as a field, so 150
    // is compared with 200 and comes out lower. Whole and floating numbers count as one kind, so
    // 150 equals 150.0.
    const Case cases[] = {
        {"coins", 100, true, false, false},
        {"coins", 150, false, false, true},
        {"coins", 150.0, false, false, true},
        {"coins", 151, false, true, false},
        {"half", 0, true, false, false},
        {"coins", "best", false, true, false},  // a text names another field
        {"best", "coins", true, false, false},
        {"coins", "coins", false, false, true},
        {"coins", "missing", false, false, false},
        {"missing", 1, false, false, false},
        {"coins", true, false, false, false},  // different kinds never compare
        {"word", "coins", false, false, false},
        {"flag", "flag", false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box.isValueHigher(c.field, c.other), c.higher) << c.field << " vs " << c.other;
        EXPECT_EQ(box.isValueLower(c.field, c.other), c.lower) << c.field << " vs " << c.other;
        EXPECT_EQ(box.isValueEqual(c.field, c.other), c.equal) << c.field << " vs " << c.other;
    }

    // A missing field has nothing to compare with, so all three setters simply store the value.
    box.setIfHigher("new1", 3);
    box.setIfLower("new2", 4);
    box.setIfNew("new3", 5);
    EXPECT_EQ(box["new1"], 3);
    EXPECT_EQ(box["new2"], 4);
    EXPECT_EQ(box["new3"], 5);
    box.setIfNew("new3", 9);
    EXPECT_EQ(box["new3"], 5);
    box.setIfHigher("best", 150);
    EXPECT_EQ(box["best"], 200);
    box.setIfHigher("best", 250);
    EXPECT_EQ(box["best"], 250);
    box.setIfLower("best", 300);
    EXPECT_EQ(box["best"], 250);
    box.setIfLower("best", 10);
    EXPECT_EQ(box["best"], 10);
    box.setIfHigher("word", 99);  // cannot be compared: unchanged
    EXPECT_EQ(box["word"], "b");

    box.increment("coins");
    box.increment("coins", 9);
    EXPECT_EQ(box["coins"], 160);
    EXPECT_TRUE(box["coins"].is_number_integer());
    box.decrement("coins", 60);
    EXPECT_EQ(box["coins"], 100);
    box.increment("half", 0.25);
    EXPECT_DOUBLE_EQ(box["half"].get<double>(), 0.75);
    // Neither a text nor a missing field can be counted up, and the call does not create the
    // field.
    box.increment("word");
    box.increment("absent");
    EXPECT_EQ(box["word"], "b");
    EXPECT_FALSE(box.hasValue("absent"));

    // At the limits of whole numbers nothing wraps round.
    box["big"] = LLONG_MAX;
    // One more than LLONG_MAX does not fit, so the result moves to floating point, about 9.22e18;
    // wrapping would have made it negative. The unsigned maximum further down is handled the same
    // way.
    box.increment("big");
    EXPECT_GT(box["big"].get<double>(), 9.2e18);
    box["low"] = LLONG_MIN;
    box.decrement("low");
    EXPECT_LT(box["low"].get<double>(), -9.2e18);
    box["huge"] = ULLONG_MAX;
    box.increment("huge");
    EXPECT_GT(box["huge"].get<double>(), 1.8e19);
    box["huge"] = ULLONG_MAX;
    // num caps an unsigned number above the signed range at LLONG_MAX.
    EXPECT_EQ(box.num("huge"), LLONG_MAX);
}

TEST_F(CofferTest, TextForms) {
    struct Case {
        Value value;
        std::string expected;
    };
    // Quotes are chosen by content: double by default, single when the text holds double quotes
    // alone, and double with escapes when it holds both kinds. Lists count from 1 and leave nulls
    // out, so {1, null, 3} needs an explicit [3] to keep the last item in its place.
    const Case values[] = {
        {"abc", "\"abc\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "\"it's \\\"x\\\"\""},
        {"two\nlines", "\"two\\nlines\""},
        {150, "150"},
        {-3, "-3"},
        {1.5, "1.5"},
        {true, "true"},
        {Value::array({1, "a", Value::array({2})}), "{1,\"a\",{2}}"},
        {Value{{"a", 1}, {"b c", "x"}}, "{a=1,[\"b c\"]=\"x\"}"},
        {Value::array(), "{}"},
        {Value::array({1, nullptr, 3}), "{1,[3]=3}"},
    };
    for (const auto& c : values) EXPECT_EQ(storage::val_to_str(c.value), c.expected) << c.value;

    // Names that read as identifiers stand bare; a leading digit, a space or an empty name needs
    // brackets and quotes.
    const std::pair<std::string, std::string> keys[] = {
        {"coins", "coins"}, {"_a1", "_a1"}, {"1a", "[\"1a\"]"}, {"my key", "[\"my key\"]"}, {"", "[\"\"]"}};
    for (const auto& [key, expected] : keys) EXPECT_EQ(storage::key_to_str(key), expected) << key;
    EXPECT_EQ(storage::tostring(Value{{"list", Value::array({1, 2})}}), "{list={1,2}}");
}

TEST_F(CofferTest, IntegrityHashesAndVerification) {
    Coffer box("secure");
    box["coins"] = 150;
    box["name"] = "a \"b\"";
    box["data"] = Value::array({1, 2, 3});
    // With control off there is no result at all, which is different from the empty list that
    // means everything matched.
    EXPECT_FALSE(box.verifyIntegrity().has_value());  // control is off
    EXPECT_FALSE(box.verifyItemIntegrity("coins", 150));

    box.enableIntegrityControl("sha256", "k3y");
    box.updateAllIntegrityHashes();
    // Plain values are hashed in their plain text, lists in their text form.
    EXPECT_EQ(box["hash"]["coins"], *eng::hmacHex("sha256", "k3y", "150"));
    // The hash covers the characters themselves, without the quotes or escapes that the text form
    // would add.
    EXPECT_EQ(box["hash"]["name"], *eng::hmacHex("sha256", "k3y", "a \"b\""));
    EXPECT_EQ(box["hash"]["data"], *eng::hmacHex("sha256", "k3y", "{1,2,3}"));
    EXPECT_FALSE(box["hash"].contains("id"));
    EXPECT_TRUE(box["hash"].contains("path"));
    auto clean = box.verifyIntegrity();
    ASSERT_TRUE(clean.has_value());
    EXPECT_TRUE(clean->empty());

    box.set("coins", 200);            // set keeps the hash current
    box["data"] = Value::array({9});  // direct assignment does not
    // verifyIntegrity changes the box: it returns the failed name and value, and drops both the
    // field and its hash. Only data is reported, because set renewed the hash of coins for 200.
    auto failed = box.verifyIntegrity();
    ASSERT_TRUE(failed.has_value());
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_EQ((*failed)[0].name, "data");
    EXPECT_EQ((*failed)[0].value, Value::array({9}));
    EXPECT_FALSE(box.hasValue("data"));
    EXPECT_FALSE(box["hash"].contains("data"));
    EXPECT_EQ(box["coins"], 200);

    // A hash whose field is gone is reported with the hash text and dropped.
    box["hash"]["ghost"] = "abc";
    failed = box.verifyIntegrity();
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_EQ((*failed)[0].name, "ghost");
    EXPECT_EQ((*failed)[0].value, "abc");
    EXPECT_FALSE(box["hash"].contains("ghost"));

    // The key never reaches the file; flag, algorithm and hashes do.
    ASSERT_TRUE(box.save());
    const std::string text = readAll(boxFile("secure"));
    EXPECT_THAT(text, Not(HasSubstr("k3y")));
    EXPECT_THAT(text, Not(HasSubstr("integrityKey")));
    Coffer reloaded("secure");
    EXPECT_EQ(reloaded["integrityControlEnabled"], true);
    EXPECT_EQ(reloaded["integrityAlgorithm"], "sha256");
    EXPECT_EQ(reloaded["hash"]["coins"], box["hash"]["coins"]);
    // Without the key nothing is checked, so nothing is thrown away.
    EXPECT_FALSE(reloaded.verifyIntegrity().has_value());
    EXPECT_EQ(reloaded["coins"], 200);
    // Giving the key again leaves the stored hashes as they were, so they can be checked against
    // the loaded values.
    reloaded.enableIntegrityControl("sha256", "k3y");
    EXPECT_TRUE(reloaded.verifyIntegrity()->empty());
    // A single item is checked here because verifyIntegrity with a wrong key would drop the fields
    // that failed.
    reloaded.enableIntegrityControl("sha256", "wrong");
    EXPECT_FALSE(reloaded.verifyItemIntegrity("coins", 200));

    box.disableIntegrityControl();
    EXPECT_EQ(box["integrityControlEnabled"], false);
    EXPECT_FALSE(box.hasValue("hash"));
    EXPECT_FALSE(box.hasValue("integrityAlgorithm"));
    EXPECT_FALSE(box.verifyIntegrity().has_value());
}

TEST_F(CofferTest, ClearKeepsIdentityAndCanSave) {
    Coffer box("wipe", "mine");
    box["coins"] = 3;
    box.enableIntegrityControl("sha1", "key");
    box.set("coins", 4);
    box.clear();
    // The integrity settings outlast a clear, while the hashes go with the fields they belonged
    // to.
    EXPECT_EQ(box.fields(), (Value{{"id", "wipe"},
                                   {"path", "mine"},
                                   {"integrityControlEnabled", true},
                                   {"integrityAlgorithm", "sha1"}}));
    ASSERT_TRUE(box.save());
    EXPECT_TRUE(fs::exists(boxFile("wipe", "mine")));
    box.set("coins", 5);  // the key survived the clear
    EXPECT_TRUE(box.verifyItemIntegrity("coins", 5));

    box.remove();
    EXPECT_FALSE(fs::exists(boxFile("wipe", "mine")));
    EXPECT_EQ(box["coins"], 5);
    box.remove("never-existed");  // a failure is ignored
}

TEST_F(CofferTest, SyncMarkIsRemembered) {
    Coffer box("sync");
    EXPECT_TRUE(box.getSync());
    // A name with no mark counts as true, and clearing the box's own mark leaves that of "other"
    // alone.
    box.setSync(false);
    EXPECT_FALSE(box.getSync());
    EXPECT_TRUE(box.getSync("other"));
    box.setSync(true, "other");
    EXPECT_TRUE(box.getSync("other"));
}

TEST_F(CofferTest, FolderThatWouldLeaveTheDocumentsDirectoryIsNotUsed) {
    writeRaw("sneaky", R"({"path":"../../outside","x":1})");
    Coffer box("sneaky");
    // The folder named in the file would climb out of the documents directory, so the default is
    // used; the other fields are kept.
    EXPECT_EQ(box.path(), "gzaboxes");
    ASSERT_TRUE(box.save());
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path().parent_path() / "outside"));
    EXPECT_THAT(readAll(boxFile("sneaky")), HasSubstr("\"x\":1"));
}

TEST_F(CofferTest, FailedSaveKeepsThePreviousFileAndLogsOneLine) {
    Coffer box("settings");
    box["coins"] = 150;
    ASSERT_TRUE(box.save());
    const std::string before = readAll(boxFile("settings"));

    // A file size limit makes the write fail part-way, as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // bigList takes over 40 bytes an entry, so 1000 entries need more than 40,000 and the write
    // stops well short. Only the soft limit is lowered, which lets the process raise it again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    box["data"] = bigList(1000, 1);
    box.enableIntegrityControl("sha256", "secret-key");
    testing::internal::CaptureStderr();
    bool saved = box.save();
    std::string err = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readAll(boxFile("settings")), before);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_THAT(err, HasSubstr("settings"));
    EXPECT_THAT(err, Not(HasSubstr("secret-key")));
    // No temporary file left behind, and the box is as it was in memory.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_ + "/gzaboxes")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_EQ(box["coins"], 150);
    EXPECT_TRUE(box.save());  // the key is still on the box and the next save works
    EXPECT_THAT(readAll(boxFile("settings")), Not(HasSubstr("secret-key")));
}

TEST_F(CofferTest, SaveThatCannotReplaceTheFileReportsIt) {
    // No file can take the name of an existing folder, so the save has to fail, and the folder
    // must survive the attempt.
    fs::create_directories(boxFile("blocked") + "/inside");  // a folder where the file goes
    Coffer box("blocked");
    box.enableIntegrityControl("sha256", "secret-key");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(box.save());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("blocked"));
    EXPECT_TRUE(fs::is_directory(boxFile("blocked")));
}

TEST_F(CofferTest, BoxWithoutIdIsNotSaved) {
    Coffer nameless;
    nameless["x"] = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nameless.save());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("without an id"));
    EXPECT_FALSE(fs::exists(dir_ + "/gzaboxes/.box"));
}

TEST_F(CofferTest, InvalidUtf8InATextDoesNotStopASave) {
    Coffer box("bytes");
    // The bytes ff and fe occur nowhere in valid UTF-8, so they cannot be stored as they are; only
    // the start of the text is expected back.
    box["name"] = std::string("ok\xff\xfe");
    ASSERT_TRUE(box.save());
    Coffer again("bytes");
    EXPECT_TRUE(again["name"].is_string());
    EXPECT_THAT(again["name"].get<std::string>(), testing::StartsWith("ok"));
}

// Files that are not a JSON object: each one is set aside whole, logged, and the box
// starts with only its id and path.
TEST_F(CofferTest, UnreadableFilesAreSetAsideAndTheBoxStartsEmpty) {
    // Both nest too deeply: the first is left open, the second is well-formed JSON and is refused
    // for its 300 levels alone. The 100 levels further down are accepted, so the limit lies
    // between.
    std::string deepOpen(200000, '[');
    std::string deepClosed = "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}";
    // The binary text starts with a zero byte, so its length of 10 is given; built from the
    // pointer alone it would be empty.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", R"({"first":1,"coins":15)"},
        {"binary", std::string("\x00\x01\xff\xfe\x89PNG\r\n", 10)},
        {"array", "[1,2,3]"},
        {"number", "17"},
        {"string", "\"settings\""},
        {"deep open", deepOpen},
        {"deep closed", deepClosed},
        {"bad utf8", "{\"a\":\"\xff\"}"},
        {"trailing garbage", R"({"first":1} x)"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        // Clears the file set aside by the previous case, so the comparison below reads this
        // case's copy.
        fs::remove(boxFile("settings") + ".bad");
        writeRaw("settings", text);
        testing::internal::CaptureStderr();
        Coffer box("settings");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(box.fields(), (Value{{"id", "settings"}, {"path", "gzaboxes"}}));
        EXPECT_FALSE(fs::exists(boxFile("settings")));
        EXPECT_EQ(readAll(boxFile("settings") + ".bad"), text);
        EXPECT_THAT(err, HasSubstr("settings.box.bad"));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    }
    // Moderately nested data is fine.
    std::string nested = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    writeRaw("nested", nested);
    Coffer box("nested");
    EXPECT_TRUE(box["a"].is_array());
    EXPECT_TRUE(fs::exists(boxFile("nested")));
}

TEST_F(CofferTest, HugeFileIsSetAsideWithoutReadingIt) {
    writeRaw("huge", "{\"a\":\"");
    // The file grows to 200 MiB, all zero bytes after the short opening text, and must end up set
    // aside like the other unreadable files.
    fs::resize_file(boxFile("huge"), std::uintmax_t{200} * 1024 * 1024);  // sparse: costs no disk
    Coffer box("huge");
    EXPECT_FALSE(box.hasValue("a"));
    EXPECT_TRUE(fs::exists(boxFile("huge") + ".bad"));
    EXPECT_FALSE(fs::exists(boxFile("huge")));
}
