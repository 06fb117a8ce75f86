// Saves handed to the writer thread: written in order, the last one wins, a box made
// right after a save reads what was saved, and nothing queued is lost on a normal exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "engine/internal.h"
#include "storage/box_files.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;
using testing::HasSubstr;

namespace {

class CofferSavesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "coffer-saves-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        eng::detail::configurePaths("", dir_);
        storage::setBackgroundSaves(true);
    }
    void TearDown() override {
        storage::setBackgroundSaves(false);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string fileText(const std::string& id) const {
        std::ifstream in(dir_ + "/gzaboxes/" + id + ".box", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
};

}  // namespace

TEST_F(CofferSavesTest, BoxMadeRightAfterASaveReadsTheSavedValue) {
    Coffer levels("levels");
    levels["data"] = storage::buildLevelsList();
    Coffer settings("settings");
    for (int round = 1; round <= 40; ++round) {
        levels["data"][0]["score"] = 1000 - round;
        settings["coins"] = round;
        ASSERT_TRUE(levels.save());
        ASSERT_TRUE(settings.save());
        // Another copy's unsaved edits never show in a new box.
        settings["coins"] = -1;
        EXPECT_EQ(Coffer("levels")["data"][0]["score"], 1000 - round);
        EXPECT_EQ(Coffer("settings")["coins"], round);
        settings["coins"] = round;
    }
    storage::flushSaves();
    // On disk: the last save of each, whole, and no temporary file left.
    EXPECT_EQ(Value::parse(fileText("levels"))["data"][0]["score"], 960);
    EXPECT_EQ(Value::parse(fileText("settings"))["coins"], 40);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_ + "/gzaboxes")) entries += e.exists();
    EXPECT_EQ(entries, 2);
}

TEST_F(CofferSavesTest, RemovalTakesItsTurnAmongTheSaves) {
    Coffer box("gone");
    box["x"] = 1;
    ASSERT_TRUE(box.save());
    box.remove();
    EXPECT_FALSE(Coffer("gone").hasValue("x"));  // removed, even if not yet on disk
    box["x"] = 2;
    ASSERT_TRUE(box.save());
    EXPECT_EQ(Coffer("gone")["x"], 2);
    box.remove();
    storage::flushSaves();
    EXPECT_FALSE(fs::exists(dir_ + "/gzaboxes/gone.box"));
}

TEST_F(CofferSavesTest, FailedWriteIsLoggedAndKeepsThePreviousState) {
    fs::create_directories(dir_ + "/gzaboxes/blocked.box/inside");  // a folder where the file goes
    Coffer box("other");
    box["x"] = 1;
    testing::internal::CaptureStderr();
    // Made before the folder appeared, so it is not marked unreadable.
    fs::rename(dir_ + "/gzaboxes/blocked.box", dir_ + "/gzaboxes/later");
    Coffer blocked("blocked");
    fs::rename(dir_ + "/gzaboxes/later", dir_ + "/gzaboxes/blocked.box");
    blocked["x"] = 1;
    EXPECT_TRUE(blocked.save());  // handed over; the writer reports the failure
    EXPECT_TRUE(box.save());
    storage::flushSaves();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("Box blocked not saved"));
    EXPECT_TRUE(fs::is_directory(dir_ + "/gzaboxes/blocked.box"));
    EXPECT_EQ(Value::parse(fileText("other"))["x"], 1);
}

// A process that ends normally writes everything it queued before it goes.
TEST_F(CofferSavesTest, QueuedSavesReachTheDiskWhenTheProcessEnds) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Coffer box("answers");
        box["data"] = storage::buildAnswersList();
        for (int i = 1; i <= 30; ++i) {
            box["round"] = i;
            if (!box.save()) ::_exit(3);
        }
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    storage::setBackgroundSaves(false);
    Coffer box("answers");
    EXPECT_EQ(box["round"], 30);
    EXPECT_EQ(box["data"].size(), 1000u);
}

// Turning the writer off waits for what is queued, so plain saves follow in order.
TEST_F(CofferSavesTest, TurningBackgroundSavesOffFlushesFirst) {
    Coffer box("settings");
    for (int i = 0; i < 20; ++i) {
        box["coins"] = i;
        box.save();
    }
    storage::setBackgroundSaves(false);
    EXPECT_EQ(Value::parse(fileText("settings"))["coins"], 19);
    box["coins"] = 100;
    ASSERT_TRUE(box.save());
    EXPECT_EQ(Value::parse(fileText("settings"))["coins"], 100);
}

// Another file of the game's own takes its turn among the box saves, the last write
// wins, and a failed write logs its own line, whether handed over or written at once.
TEST_F(CofferSavesTest, OtherFilesAreWrittenInTurnWithTheBoxes) {
    const std::string store = dir_ + "/store.json";
    Coffer box("settings");
    for (int i = 1; i <= 20; ++i) {
        box["coins"] = i;
        box.save();
        EXPECT_TRUE(storage::writeInOrder(store, "{\"round\":" + std::to_string(i) + "}", "Store not saved"));
    }
    storage::flushSaves();
    std::ifstream in(store, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "{\"round\":20}");
    EXPECT_EQ(Value::parse(fileText("settings"))["coins"], 20);

    fs::create_directories(dir_ + "/blocked.json/inside");
    for (bool background : {true, false}) {
        storage::setBackgroundSaves(background);
        testing::internal::CaptureStderr();
        EXPECT_EQ(storage::writeInOrder(dir_ + "/blocked.json", "{}", "Store blocked not saved"), background);
        storage::flushSaves();
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Store blocked not saved"));
        EXPECT_TRUE(fs::is_directory(dir_ + "/blocked.json"));
    }
}

// A box opened after a save, while it is queued or once written, holds exactly what
// reading the saved file gives: number kinds included, broken texts as replaced.
TEST_F(CofferSavesTest, BoxOpenedAfterASaveHoldsWhatTheFileGives) {
    const Value values[] = {5,
                            -3,
                            2.5,
                            1.0,
                            1e300,
                            std::numeric_limits<long long>::max(),
                            "ok",
                            "bad\xff",
                            Value::object({{"n", 7}, {"list", {1, -1, 0.5}}, {"t", true}}),
                            nullptr,
                            Value::array({"\xc3\x28", 3})};
    for (bool flush : {false, true}) {
        for (const Value& v : values) {
            SCOPED_TRACE(v.dump(-1, ' ', false, Value::error_handler_t::replace));
            Coffer box("settings");
            box["v"] = v;
            box["coins"] = 12;
            ASSERT_TRUE(box.save());
            if (flush) storage::flushSaves();
            Coffer opened("settings");
            storage::flushSaves();
            const Value fromFile = Value::parse(fileText("settings"));
            for (const char* key : {"v", "coins"}) {
                ASSERT_TRUE(opened.hasValue(key));
                EXPECT_EQ(opened.get(key)->type(), fromFile[key].type()) << key;
                EXPECT_EQ(opened.get(key)->dump(), fromFile[key].dump()) << key;
            }
        }
    }
}

// A step of play whose first box cannot be written (a file-size limit: the disk is
// nearly full) leaves its last box as it was, on the writer thread and at once alike,
// and the reason waits once for the player.
TEST_F(CofferSavesTest, AFailedBoxOfAStepKeepsItsLastBoxAsItWas) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    for (bool background : {true, false}) {
        SCOPED_TRACE(background ? "writer thread" : "at once");
        storage::setBackgroundSaves(background);
        Coffer levels("levels"), settings("settings");
        levels["data"] = storage::buildLevelsList();
        settings["currentLevel"] = 3;
        ASSERT_TRUE(levels.save());
        ASSERT_TRUE(settings.save());
        storage::flushSaves();
        const std::string levelsBefore = fileText("levels"), settingsBefore = fileText("settings");
        storage::takeSaveFailure();

        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        const rlimit small{levelsBefore.size() / 2, was.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStderr();
        {
            storage::SaveStep step;
            levels["data"][0]["score"] = 990;
            levels.save();
            step.last();
            settings["currentLevel"] = 4;
            settings.save();
        }
        storage::flushSaves();
        const std::string log = testing::internal::GetCapturedStderr();
        ::setrlimit(RLIMIT_FSIZE, &was);
        EXPECT_EQ(fileText("levels"), levelsBefore);
        EXPECT_EQ(fileText("settings"), settingsBefore) << log;
        EXPECT_THAT(log, HasSubstr("Box levels not saved"));
        EXPECT_THAT(log, HasSubstr("Box settings not saved"));
        EXPECT_EQ(storage::takeSaveFailure(), storage::SaveFailure::DiskFull);
        EXPECT_EQ(storage::takeSaveFailure(), storage::SaveFailure::None);

        // Outside a step, and with room again, each box is saved on its own.
        ASSERT_TRUE(settings.save());
        storage::flushSaves();
        EXPECT_NE(fileText("settings"), settingsBefore);
    }
    sigaction(SIGXFSZ, &old, nullptr);
}
