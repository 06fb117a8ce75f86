// The shared helpers, on the engine booted headless (silent audio still reports the
// channel each effect was played on).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/timing.h"
#include "shell/functions.h"
#include "shell/globals.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Each test runs on a freshly booted headless engine with its own temporary data and resource
// folders, so files and settings from one test do not reach the next. The helpers find their state
// through the bound context, which lets a test change ctx_ before a call and read it afterwards.
// Delayed work runs when the test calls eng::advance, and the outcome is then read from the last
// played channel, the display object or the captured log.
class FunctionsTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-functions-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; dir_ is
        // set only once the folder exists.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // A resource folder of its own, with stand-ins for the six swipe effects.
        fs::create_directories(dir_ + "/res/sounds");
        for (int k = 1; k <= 6; ++k)
            std::ofstream(dir_ + "/res/sounds/w" + std::to_string(k) + ".mp3") << "x";
        eng::Options options;
        options.headless = true;
        options.dataDir = dir_ + "/data";
        options.resourceDir = dir_ + "/res";
        options.seed = 3;
        ASSERT_TRUE(eng::init(options));
        shell::Context& g = ctx_;
        shell::bindContext(&g);
        // Neither Settings::open nor loadSound is given a folder, so both wait until init has
        // received the data and resource folders.
        g.settings = storage::Settings::open();
        g.settings.setSound(true);
        for (int k = 1; k <= 6; ++k)
            g.sounds[std::to_string(k)] = eng::loadSound("sounds/w" + std::to_string(k) + ".mp3");
    }
    void TearDown() override {
        // The context is a member of the fixture and dies with it, so it is unbound first;
        // otherwise the shell would keep a dangling pointer.
        shell::bindContext(nullptr);
        eng::resetWorld();
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
    shell::Context ctx_;  // the state the helpers under test read
};

}  // namespace

TEST_F(FunctionsTest, ShuffleKeepsShortListsAndPermutesLongOnes) {
    std::vector<int> none;
    shell::shuffle(none);
    EXPECT_TRUE(none.empty());
    std::vector<std::string> one{"Ş"};
    shell::shuffle(one);
    EXPECT_EQ(one, std::vector<std::string>{"Ş"});

    std::vector<int> fifty(50);
    std::iota(fifty.begin(), fifty.end(), 1);
    std::vector<int> shuffled = fifty;
    shell::shuffle(shuffled);
    // A fair shuffle returns the original order once in 50! tries, so this practically never fails
    // by chance.
    EXPECT_NE(shuffled, fifty);
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    // Sorting the result back to 1..50 proves that no element was lost or duplicated.
    EXPECT_EQ(sorted, fifty);
}

TEST_F(FunctionsTest, ShuffleGivesEveryOrderAlike) {
    // Six orders of three elements, 12000 shuffles: each near 2000. A biased shuffle
    // (for example drawing j from the whole list) misses by hundreds.
    std::map<std::vector<int>, int> seen;
    for (int i = 0; i < 12000; ++i) {
        std::vector<int> v{1, 2, 3};
        shell::shuffle(v);
        ++seen[v];
    }
    ASSERT_EQ(seen.size(), 6u);
    // The standard deviation is about 41, so 200 leaves nearly five of them. Drawing from the
    // whole list each time gives 4/27 or 5/27 per order, about 1778 or 2222, outside the limit.
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, 2000, 200);

    // Every element of a 50-element list reaches the last place about equally often.
    std::vector<int> last(50, 0);
    for (int i = 0; i < 20000; ++i) {
        std::vector<int> v(50);
        std::iota(v.begin(), v.end(), 0);
        shell::shuffle(v);
        ++last[static_cast<size_t>(v.back())];
    }
    // 20000 / 50 gives 400 expected, with a standard deviation near 20.
    for (int count : last) EXPECT_NEAR(count, 400, 100);
}

TEST_F(FunctionsTest, SwipeRotatesChannelsThirteenToSixteen) {
    std::vector<int> channels;
    for (int i = 0; i < 5; ++i) {
        shell::swipe();
        EXPECT_EQ(eng::lastPlayedChannel(), i == 0 ? 0 : channels.back());  // 3 ms later, not now
        eng::advance(20);
        channels.push_back(eng::lastPlayedChannel());
    }
    EXPECT_EQ(channels, (std::vector<int>{13, 14, 15, 16, 13}));
    // swipeCh holds the channel for the next swipe: the fifth one wrapped round to 13, leaving 14.
    EXPECT_EQ(ctx_.swipeCh, 14);

    // Calls in quick succession take different channels too.
    shell::swipe();
    shell::swipe();
    eng::advance(20);
    // The two calls took 14 and 15, so the later one is reported and 16 is next.
    EXPECT_EQ(eng::lastPlayedChannel(), 15);
    EXPECT_EQ(ctx_.swipeCh, 16);
}

TEST_F(FunctionsTest, SwipeWithSoundOffPlaysNothingButAdvances) {
    ctx_.settings.setSound(false);
    for (int i = 0; i < 3; ++i) shell::swipe();
    eng::advance(20);
    EXPECT_EQ(eng::lastPlayedChannel(), 0);
    // Three silent swipes still move the counter from 13 to 16; the fourth wraps it to 13.
    EXPECT_EQ(ctx_.swipeCh, 16);
    shell::swipe();
    eng::advance(20);
    EXPECT_EQ(ctx_.swipeCh, 13);

    shell::playEffect("1");
    // Unlike swipe, playEffect acts at once, so no advance is needed before checking.
    EXPECT_EQ(eng::lastPlayedChannel(), 0);
    ctx_.settings.setSound(true);
    shell::playEffect("1", 5);
    EXPECT_EQ(eng::lastPlayedChannel(), 5);
    shell::playEffect("not-a-sound", 7);  // unknown key: nothing
    EXPECT_EQ(eng::lastPlayedChannel(), 5);
}

TEST_F(FunctionsTest, DoinkGrowsAndShrinksBack) {
    auto box = eng::newRect(&eng::stage(), 100, 100, 40, 40);
    box->x = 100;
    shell::doink(box);
    eng::advance(100);
    EXPECT_NEAR(box->xScale, 1.3, 0.02);
    EXPECT_NEAR(box->yScale, 1.3, 0.02);
    eng::advance(150);
    // At 250 ms the box is on its way back down; by 450 ms it must be exactly its old size.
    EXPECT_GT(box->xScale, 1.0);
    EXPECT_LT(box->xScale, 1.3);
    eng::advance(200);
    EXPECT_FLOAT_EQ(box->xScale, 1.0f);
    EXPECT_FLOAT_EQ(box->yScale, 1.0f);
    EXPECT_FLOAT_EQ(box->x, 100);
    EXPECT_FLOAT_EQ(box->alpha, 1);
}

TEST_F(FunctionsTest, DoesFileExist) {
    const std::string docs = eng::baseDirPath(eng::BaseDir::Documents);
    std::ofstream(docs + "/here.txt") << "x";
    fs::create_directories(docs + "/folder");
    EXPECT_TRUE(shell::doesFileExist("here.txt"));
    EXPECT_TRUE(shell::doesFileExist("here.txt", eng::BaseDir::Documents));
    EXPECT_FALSE(shell::doesFileExist("missing.txt"));
    // A folder of that name exists, but only files count.
    EXPECT_FALSE(shell::doesFileExist("folder"));
    EXPECT_FALSE(shell::doesFileExist("here.txt", eng::BaseDir::Resource));
    EXPECT_TRUE(shell::doesFileExist("sounds/w1.mp3", eng::BaseDir::Resource));
    EXPECT_FALSE(shell::doesFileExist("../res/sounds/w1.mp3"));
}

TEST_F(FunctionsTest, UnhandledErrorsAreLoggedAndTheLoopGoesOn) {
    eng::setUnhandledErrorListener(shell::myUnhandledErrorListener);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shell::myUnhandledErrorListener("boom"));
    bool ranAfter = false;
    eng::after(1, [] { throw std::runtime_error("kaboom"); });
    // This timer is due after the throwing one, so it runs only if the exception did not end the
    // loop.
    eng::after(2, [&] { ranAfter = true; });
    eng::advance(20);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("Handling the unhandled error boom\n"));
    EXPECT_THAT(err, HasSubstr("Handling the unhandled error kaboom"));
    EXPECT_TRUE(ranAfter);
}
