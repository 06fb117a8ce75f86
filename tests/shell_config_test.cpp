// Screen classes of the devices the game meets: the model, the target family and the
// edge offsets that scene layouts use.
#include <gtest/gtest.h>

#include <string>

#include "shell/config.h"

namespace {

// The visible content size of a screen under the letterbox scaling of 320 by 480.
std::pair<float, float> visible(int pw, int ph) {
    float scale = std::min(pw / 320.0f, ph / 480.0f);
    return {pw / scale, ph / scale};
}

struct Device {
    const char* name;
    std::string model;
    int pw, ph;
    std::string expectModel, expectOs;
    float expectXO, expectYO;
};

}  // namespace

TEST(ScreenClass, TableOfDevices) {
    const Device devices[] = {
        {"iPhone 4", "iPhone", 640, 960, "I4", "iOS", 0, 0},
        {"iPhone 5", "iPhone", 640, 1136, "I5", "iOS", 0, 22},
        {"iPhone 5 simulator", "iPhone Simulator", 640, 1136, "I5", "iOS", 0, 22},
        {"iPhone 3GS", "iPhone", 320, 480, "I4", "iOS", 0, 0},
        {"iPhone 6 Plus", "iPhone", 1242, 2208, "I5", "iOS", 0, 22},
        // Tablets take the other family's offsets, even iOS ones.
        {"iPad retina", "iPad", 1536, 2048, "IP", "Android", 10, 0},
        {"iPad", "iPad", 768, 1024, "IP", "Android", 10, 0},
        {"Android tall phone", "Nexus 5", 1080, 1920, "I4", "Android", 0, (1920 / 3.375f - 480) / 4},
        {"Android wide tablet", "Nexus 10", 1600, 2560, "I4", "Android", 0, (2560 / 5.0f - 480) / 4},
        {"Android 2048 high", "Galaxy", 1536, 2048, "IP", "Android", 10, 0},
        {"desktop", "Linux Desktop", 640, 960, "I4", "Android", 0, 0},
        {"desktop wide window", "Linux Desktop", 1280, 960, "I4", "Android", 80, 0},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        auto [vw, vh] = visible(d.pw, d.ph);
        shell::ScreenClass c = shell::classifyScreen(d.model, d.ph, vw, vh);
        EXPECT_EQ(c.model, d.expectModel);
        EXPECT_EQ(c.osTarget, d.expectOs);
        EXPECT_NEAR(c.xO, d.expectXO, 1e-3);
        EXPECT_NEAR(c.yO, d.expectYO, 1e-3);
    }
}

TEST(ScreenClass, TextOffset) {
    EXPECT_EQ(shell::textOffset(false, "iPhone OS"), 2);
    EXPECT_EQ(shell::textOffset(true, "iPhone OS"), 5);
    EXPECT_EQ(shell::textOffset(false, "Android"), 5);
    EXPECT_EQ(shell::textOffset(true, "Linux"), 5);
}
