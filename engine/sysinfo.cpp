// System information and the letterbox geometry, from --screen and --device.
#include <algorithm>

#include "engine/core.h"
#include "engine/platform.h"

namespace eng {

namespace {

// Design area in content points; float, so dividing a pixel count by it keeps the fraction.
constexpr float kContentW = 320, kContentH = 480;

int g_screenW = 640, g_screenH = 960;
std::string g_device;

}  // namespace

namespace detail {

Letterbox letterboxFor(int screenW, int screenH) {
    Letterbox lb;
    if (screenW <= 0 || screenH <= 0) return lb;
    // The smaller ratio wins, so the whole area fits and the other axis is centred: 640x1136 gives
    // min(2, 2.37) = 2, offsetX 0, offsetY (1136 - 960) / 2 = 88.
    lb.scale = std::min(screenW / kContentW, screenH / kContentH);
    lb.offsetX = (screenW - kContentW * lb.scale) / 2;
    lb.offsetY = (screenH - kContentH * lb.scale) / 2;
    return lb;
}

// A non-positive width or height keeps the previous size, but the device is replaced either way,
// even by an empty name.
void setScreen(int w, int h, const std::string& device) {
    if (w > 0 && h > 0) {
        g_screenW = w;
        g_screenH = h;
    }
    g_device = device;
}

Letterbox currentLetterbox() {
    return letterboxFor(g_screenW, g_screenH);
}

// The small tolerance keeps a screen of exactly 1.6 pixels per point (512 wide, say)
// on the high-resolution side despite float rounding.
bool useHiRes(float scale) {
    return scale >= 1.6f - 1e-4f;
}

std::string hiResName(const std::string& file) {
    auto slash = file.find_last_of('/');
    auto dot = file.find_last_of('.');
    // A dot before the last slash belongs to a folder: "v1.2/icon" becomes "v1.2/icon@2x".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + "@2x";
    return file.substr(0, dot) + "@2x" + file.substr(dot);
}

}  // namespace detail

bool isSimulator() {
    return true;
}

std::string platformName() {
    if (g_device.empty()) return "Linux";
    // The match is case-sensitive; other non-empty names fall through to Android.
    if (g_device.find("iPhone") != std::string::npos || g_device.find("iPad") != std::string::npos ||
        g_device.find("iPod") != std::string::npos)
        return "iPhone OS";
    return "Android";
}

std::string deviceModel() {
    return g_device.empty() ? "Desktop" : g_device;
}
int screenPixelWidth() {
    return g_screenW;
}
int screenPixelHeight() {
    return g_screenH;
}
float visibleContentWidth() {
    return g_screenW / detail::currentLetterbox().scale;
}
// Includes the margins: 640x1136 shows 1136 / 2 = 568 points, 44 beyond the design area at each
// end.
float visibleContentHeight() {
    return g_screenH / detail::currentLetterbox().scale;
}
float contentScale() {
    return detail::currentLetterbox().scale;
}

}  // namespace eng
