// The display configuration every layout is written against, and the screen
// classification that start-up applies to the device.
#pragma once

#include <string>

namespace shell {

constexpr float kContentWidth = 320;   // logical points, portrait
constexpr float kContentHeight = 480;  // letterboxed: the whole area is always visible
constexpr int kFrameRate = 60;
constexpr const char* kImageSuffix = "@2x";  // high-resolution images from this scale up
constexpr float kImageSuffixScale = 1.6f;

struct ScreenClass {
    std::string model = "I4";  // "I4", "I5" or "IP"
    std::string osTarget = "iOS";
    float xO = 0;  // offsets that move edge elements outward, in content points
    float yO = 0;
};

// From the device's model name, its screen height in pixels and the visible content
// size in points (the whole screen under the letterbox scaling, at least 320 by 480).
ScreenClass classifyScreen(const std::string& device, int screenPixelHeight, float visibleContentWidth,
                           float visibleContentHeight);

// Vertical offset of texts: 2 on a real device running "iPhone OS", else 5.
float textOffset(bool simulator, const std::string& platformName);

}  // namespace shell
