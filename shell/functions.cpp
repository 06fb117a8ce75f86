/*
 * Feedback and file helpers for the scenes. The sound helpers take the sound switch and table from
 * globals(); swipe does so only when its timer fires, so it uses whichever context is bound by
 * then.
 */
#include "shell/functions.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/timing.h"
#include "shell/globals.h"

namespace shell {

void doink(const eng::ObjRef& object) {
    if (!object) return;
    eng::TweenParams grow;
    grow.time = 100;
    grow.xScale = 1.3f;
    grow.yScale = 1.3f;
    eng::tween(object, grow);
    eng::TweenParams back;
    back.time = 300;
    // Equals the time of the first tween, so shrinking starts as growing ends; the whole pulse
    // takes 400 ms.
    back.delay = 100;
    back.xScale = 1.0f;
    back.yScale = 1.0f;
    eng::tween(object, back);
}

void swipe() {
    eng::after(3, [] {
        Context& g = globals();
        const int k = eng::randomInt(1, 6);
        if (g.settings.sound()) {
            auto it = g.sounds.find(std::to_string(k));
            eng::setChannelVolume(g.swipeCh, 0.3f);
            if (it != g.sounds.end() && it->second != 0) eng::playSound(it->second, g.swipeCh);
        }
        // The channel moves on with sound off too, so up to four swipes overlap.
        if (++g.swipeCh >= 17) g.swipeCh = 13;
    });
}

void playEffect(const std::string& key, int channel) {
    Context& g = globals();
    if (!g.settings.sound()) return;
    auto it = g.sounds.find(key);
    // An id of 0 counts as no sound, just like a missing key.
    if (it == g.sounds.end() || it->second == 0) return;
    eng::playSound(it->second, channel);
}

bool doesFileExist(const std::string& name, eng::BaseDir dir) {
    const std::string path = eng::pathFor(name, dir);
    if (path.empty()) return false;
    std::error_code ec;
    // Ruled out first because on some systems a stream opens a directory without failing. The
    // error code keeps the query from throwing.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

bool myUnhandledErrorListener(const std::string& message) {
    eng::log("Handling the unhandled error " + message);
    return true;
}

}  // namespace shell
