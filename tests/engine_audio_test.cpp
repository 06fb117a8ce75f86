// Audio with SDL's dummy output (a device that discards samples, so the real decode
// and channel paths run) and without any device at all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"

namespace fs = std::filesystem;

namespace {

// A short mono 16-bit WAV: long enough that it is still playing when we look.
std::string wavBytes(int samples) {
    auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::string s = "RIFF";
    uint32_t dataLen = static_cast<uint32_t>(samples) * 2;
    le(s, 36 + dataLen, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);          // PCM
    le(s, 1, 2);          // mono
    le(s, 22050, 4);      // rate
    le(s, 22050 * 2, 4);  // byte rate
    le(s, 2, 2);          // block align
    le(s, 16, 2);         // bits
    s += "data";
    le(s, dataLen, 4);
    for (int i = 0; i < samples; ++i) le(s, static_cast<uint32_t>((i % 50) * 400), 2);
    return s;
}

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-audio-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        eng::detail::configurePaths(dir, dir + "/data");
        ASSERT_TRUE(eng::writeFile(dir + "/tap.wav", wavBytes(22050 * 2)));
        ASSERT_TRUE(eng::writeFile(dir + "/broken.wav", "RIFF not really"));
    }
    void TearDown() override {
        eng::detail::shutdownAudio();
        ::unsetenv("SDL_AUDIODRIVER");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

TEST_F(AudioTest, DeviceDecodesAndPlaysOnChannels) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!eng::detail::initAudio(false)) GTEST_SKIP() << "SDL has no dummy audio driver here";

    eng::SoundId tap = eng::loadSound("tap.wav");
    ASSERT_NE(tap, 0);
    EXPECT_EQ(eng::loadSound("tap.wav"), tap);  // decoded once
    EXPECT_EQ(eng::loadSound("missing.wav"), 0);
    EXPECT_EQ(eng::loadSound("broken.wav"), 0);
    EXPECT_EQ(eng::lastPlayedChannel(), 0);

    // Free channels are taken one after another while the earlier ones still play;
    // the two-second effect outlives this loop.
    for (int expected = 1; expected <= 32; ++expected) ASSERT_EQ(eng::playSound(tap), expected);
    EXPECT_EQ(eng::playSound(tap), 0);  // all 32 busy
    EXPECT_EQ(eng::lastPlayedChannel(), 32);
    EXPECT_EQ(eng::playSound(tap, 7), 7);  // a given channel is cut and reused
    EXPECT_EQ(eng::lastPlayedChannel(), 7);

    for (int bad : {-1, 33}) EXPECT_EQ(eng::playSound(tap, bad), 0) << bad;
    for (eng::SoundId bad : {0, -3, tap + 1}) EXPECT_EQ(eng::playSound(bad), 0) << bad;

    eng::setChannelVolume(3, 0.5f);
    eng::setChannelVolume(99, 0.5f);  // ignored
    eng::setMasterVolume(0);
    EXPECT_EQ(eng::masterVolume(), 0.0f);
    eng::setMasterVolume(1);
    EXPECT_EQ(eng::masterVolume(), 1.0f);
}

TEST_F(AudioTest, WithoutDeviceEverythingIsSilentButWorks) {
    for (bool headless : {true, false}) {
        if (!headless) ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        EXPECT_FALSE(eng::detail::initAudio(headless));
        eng::SoundId tap = eng::loadSound("tap.wav");
        EXPECT_NE(tap, 0) << headless;
        EXPECT_EQ(eng::loadSound("missing.wav"), 0);  // still reported
        EXPECT_EQ(eng::playSound(tap), 1);
        EXPECT_EQ(eng::playSound(tap, 5), 5);
        EXPECT_EQ(eng::lastPlayedChannel(), 5);
        EXPECT_EQ(eng::playSound(tap, 40), 0);
        eng::setChannelVolume(2, 0.3f);
        for (float v : {1.5f, -2.0f, 0.25f}) {
            eng::setMasterVolume(v);
            EXPECT_GE(eng::masterVolume(), 0.0f);
            EXPECT_LE(eng::masterVolume(), 1.0f);
        }
        EXPECT_EQ(eng::masterVolume(), 0.25f);
        eng::detail::shutdownAudio();
        EXPECT_EQ(eng::playSound(tap), 0);  // ids do not outlive the shutdown
    }
}

}  // namespace
