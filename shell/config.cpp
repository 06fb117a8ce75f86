#include "shell/config.h"

namespace shell {

namespace {
bool isIPhone(const std::string& device) {
    return device == "iPhone" || device == "iPhone Simulator";
}
}  // namespace

ScreenClass classifyScreen(const std::string& device, int screenPixelHeight, float visibleContentWidth,
                           float visibleContentHeight) {
    ScreenClass c;
    if (isIPhone(device) && screenPixelHeight > 960) c.model = "I5";
    if (screenPixelHeight == 1024 || screenPixelHeight == 2048) c.model = "IP";
    if (c.model == "I5") c.yO = 22;
    if (c.model == "IP") {
        c.xO = 0;
        c.yO = 20;
    }
    if (!isIPhone(device)) {
        // Every other device, tablets included, spreads edge elements over the margins
        // that its shape leaves around the letterboxed content.
        c.osTarget = "Android";
        c.yO = (visibleContentHeight - kContentHeight) / 4;
        c.xO = (visibleContentWidth - kContentWidth) / 4;
    }
    return c;
}

float textOffset(bool simulator, const std::string& platformName) {
    return (!simulator && platformName == "iPhone OS") ? 2.0f : 5.0f;
}

}  // namespace shell
