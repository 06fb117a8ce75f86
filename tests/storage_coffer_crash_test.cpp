// A process killed in the middle of a save must leave the box file whole: either the
// version before or the version being written, never a mixture or a torn file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "engine/internal.h"
#include "storage/coffer.h"

namespace fs = std::filesystem;
using storage::Coffer;
using storage::Value;

namespace {

constexpr int kEntries = 1000;

Value versionList(long long version) {
    Value list = Value::array();
    for (int i = 0; i < kEntries; ++i) list.push_back(Value{{"score", 1000 - i}, {"version", version}});
    return list;
}

// What the box must look like when its file holds one complete version.
::testing::AssertionResult isOneWholeVersion(const Coffer& box, long long& version) {
    const Value& f = box.fields();
    if (!f.contains("version") || !f["version"].is_number_integer())
        return ::testing::AssertionFailure() << "no version";
    version = f["version"].get<long long>();
    if (!f.contains("data") || !f["data"].is_array() || f["data"].size() != kEntries)
        return ::testing::AssertionFailure() << "data missing or short";
    for (int i = 0; i < kEntries; ++i) {
        const Value& e = f["data"][static_cast<size_t>(i)];
        if (e["version"] != version || e["score"] != 1000 - i)
            return ::testing::AssertionFailure() << "entry " << i << " from another version";
    }
    return ::testing::AssertionSuccess();
}

// The helper: carries on from the box the test last loaded (inherited through fork) and
// saves new versions forever. It writes one byte to `ready` once it runs, so the kill
// falls among the saves.
[[noreturn]] void saveForever(Coffer box, int ready) {
    long long version = box.num("version", 0);
    char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(3);
    for (;;) {
        // Every entry carries the version, so a file mixing two versions shows.
        ++version;
        box["version"] = version;
        for (auto& entry : box["data"]) entry["version"] = version;
        box.save();
    }
}

// Kills a helper that saves one box over and over, 120 times, and reads the box back
// after each kill.
void killSavesAndCheck(bool background) {
    storage::setBackgroundSaves(background);
    std::string tmpl = (fs::temp_directory_path() / "coffer-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    eng::detail::configurePaths("", dir);
    Coffer current("crash");
    current["version"] = 0;
    current["data"] = versionList(0);
    ASSERT_TRUE(current.save());
    storage::flushSaves();

    // Kill moments spread over a few saves, whatever this machine's speed (the
    // sanitizer build is several times slower).
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) current.save();
    storage::flushSaves();
    auto saveUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() /
        3;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<long long> delayUs(0, std::max<long long>(1000, 3 * saveUs));
    std::set<long long> versions;
    long long last = 0;
    const int kills = 120;
    auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < kills; ++k) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            saveForever(current, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        current = Coffer("crash");
        long long version = -1;
        ASSERT_TRUE(isOneWholeVersion(current, version)) << "after kill " << k;
        EXPECT_GE(version, last) << "a kill went back in time";
        last = version;
        versions.insert(version);
        ASSERT_FALSE(fs::exists(dir + "/gzaboxes/crash.box.bad")) << "after kill " << k;
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Temporary files left by kills that landed in the middle of writing one.
    int torn = 0;
    for (const auto& e : fs::directory_iterator(dir + "/gzaboxes"))
        torn += e.path().filename() != "crash.box";
    std::printf("%d kills in %.1f s (one save %lld us), %zu versions seen, %d kills during a write\n", kills,
                seconds, static_cast<long long>(saveUs), versions.size(), torn);
    // The helper made progress, so the kills landed among real saves.
    EXPECT_GT(versions.size(), 10u);

    // What the cut-short saves left behind is swept away; the box stays.
    std::ofstream(dir + "/gzaboxes/notes.txt") << "not ours";
    EXPECT_EQ(storage::sweepTemporaryFiles(), torn);
    int left = 0;
    for (const auto& e : fs::directory_iterator(dir + "/gzaboxes")) left += e.is_regular_file();
    EXPECT_EQ(left, 2);
    EXPECT_TRUE(isOneWholeVersion(Coffer("crash"), last));
    storage::setBackgroundSaves(false);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

TEST(CofferCrash, KilledSavesLeaveOneWholeVersion) {
    killSavesAndCheck(false);
}

// The same with the saves handed to the writer thread: the queue dies with the process,
// the file on disk is one whole version.
TEST(CofferCrash, KilledBackgroundSavesLeaveOneWholeVersion) {
    killSavesAndCheck(true);
}
