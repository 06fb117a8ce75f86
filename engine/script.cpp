// The headless script runner: commands, the state dump and screenshots.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/core.h"
#include "engine/http.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"

namespace eng {

namespace {

using Json = nlohmann::ordered_json;

// Two decimals: enough for a tester, and stable between runs.
double tidy(double v) {
    double r = std::round(v * 100) / 100;
    return r == 0 ? 0 : r;  // no "-0"
}

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Group:
            return "group";
        case Kind::Image:
            return "image";
        case Kind::Rect:
            return "rect";
        case Kind::Line:
            return "line";
        case Kind::Text:
            return "text";
    }
    return "group";
}

void centreOf(const DisplayObject& o, float& cx, float& cy, float& w, float& h) {
    float l, t, r, b;
    detail::contentBounds(o, l, t, r, b);
    cx = (l + r) / 2;
    cy = (t + b) / 2;
    w = r - l;
    h = b - t;
}

void dumpObject(const DisplayObject& o, bool layer, Json& out) {
    if (!layer) {
        Json j;
        j["kind"] = kindName(o.kind());
        if (!o.name.empty()) j["name"] = o.name;
        if (o.kind() == Kind::Image) j["image"] = static_cast<const Image&>(o).file;
        if (o.kind() == Kind::Text) j["text"] = static_cast<const Text&>(o).text();
        float cx, cy, w, h;
        centreOf(o, cx, cy, w, h);
        j["x"] = tidy(cx);
        j["y"] = tidy(cy);
        j["width"] = tidy(w);
        j["height"] = tidy(h);
        j["alpha"] = tidy(o.effectiveAlpha());
        j["visible"] = o.effectivelyVisible();
        bool touchable = false;
        if (!o.touchListeners().empty()) {
            std::vector<ObjRef> targets;
            detail::touchTargets(cx, cy, targets);
            touchable = !targets.empty() && targets.front().get() == &o;
        }
        j["touchable"] = touchable;
        out.push_back(std::move(j));
    }
    if (o.kind() == Kind::Group) {
        auto kids = static_cast<const Group&>(o).children();
        for (const auto& c : kids) {
            bool isLayer =
                c.get() == &detail::sceneLayer() || c.get() == &topLayer() || c.get() == &serviceLayer();
            dumpObject(*c, isLayer, out);
        }
    }
}

// Collects matching texts topmost first.
void findTextIn(const DisplayObject& o, const std::string& text, std::vector<const DisplayObject*>& found) {
    if (!o.visible || o.alpha <= 0) return;
    if (o.kind() == Kind::Group) {
        const auto& kids = static_cast<const Group&>(o).children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) findTextIn(**it, text, found);
        return;
    }
    if (o.kind() == Kind::Text && static_cast<const Text&>(o).text() == text) found.push_back(&o);
}

struct ScriptError {
    std::string message;
};

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

double number(const std::string& s) {
    try {
        size_t used = 0;
        double v = std::stod(s, &used);
        if (used != s.size() || !std::isfinite(v)) throw ScriptError{"not a number: " + s};
        return v;
    } catch (const std::logic_error&) {
        throw ScriptError{"not a number: " + s};
    }
}

// A whole number of milliseconds, 0..kMaxWaitMs. Anything else would either lose part
// of the wait silently or, for a huge number, keep the runner busy forever.
double waitTime(const std::string& s) {
    const std::string rule =
        "wait takes a whole number of milliseconds from 0 to " + std::to_string(kMaxWaitMs);
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
        throw ScriptError{rule};
    const long long ms = std::stoll(s);
    if (ms > kMaxWaitMs) throw ScriptError{rule};
    return static_cast<double>(ms);
}

// SIGINT, SIGTERM and SIGHUP while a script runs: the handler only notes the signal; the
// runner stops after the command or frame in progress, so no save is cut short. A signal
// noted before (during start-up) stops it before its first command.
class StopSignals {
  public:
    StopSignals() { detail::noteStopSignals(old_); }
    ~StopSignals() { detail::restoreStopSignals(old_); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction old_[3] {};
};

enum class LineRead { Ok, End, TooLong, Failed };

// One line without its newline, at most kMaxScriptLine bytes, so a file without line
// breaks cannot fill the memory.
LineRead readLine(std::istream& in, std::string& line) {
    line.clear();
    char c;
    while (in.get(c)) {
        if (c == '\n') return LineRead::Ok;
        if (line.size() >= static_cast<size_t>(kMaxScriptLine)) return LineRead::TooLong;
        line.push_back(c);
    }
    if (in.bad()) return LineRead::Failed;
    return line.empty() ? LineRead::End : LineRead::Ok;
}

// Commands whose argument is free text keep '#' and spaces as they are.
bool takesText(const std::string& cmd) {
    return cmd == "tap-text" || cmd == "type" || cmd == "alert";
}

// "out/level.json" works in a fresh checkout: the folders on the way are made.
void makeParentFolders(const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

void waitForNetwork(double limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(limitMs);
    while (httpPending() > 0 && std::chrono::steady_clock::now() < end && !detail::stopSignalNoted()) {
        step(0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    step(0, false);  // what the last completion queued
    if (httpPending() > 0) log("wait-net: " + std::to_string(httpPending()) + " transfers still pending");
}

// Replaced as a whole: a failed write (a full disk) leaves the old file or none, never
// an empty or cut one.
// Whether a write may put a new file at the path: a file is replaced whole, but
// something else there (a device, a folder, a pipe, a link to one) is left alone.
bool replaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;  // nothing there (or a dangling link)
    return S_ISREG(st.st_mode);
}

bool writeText(const std::string& path, const std::string& data) {
    makeParentFolders(path);
    return writeFileAtomic(path, data);
}

}  // namespace

std::string dumpJson() {
    Json j;
    j["time"] = std::llround(now());
    std::string scene = currentSceneName(), overlay = overlayName();
    j["scene"] = scene.empty() ? Json(nullptr) : Json(scene);
    j["overlay"] = overlay.empty() ? Json(nullptr) : Json(overlay);
    detail::AlertInfo info;
    if (detail::currentAlert(info))
        j["alert"] = Json{{"title", info.title}, {"message", info.message}, {"buttons", info.buttons}};
    else
        j["alert"] = nullptr;
    j["state"] = Json::parse(detail::publishedStateJson());
    Json objects = Json::array();
    dumpObject(stage(), true, objects);
    dumpObject(detail::alertLayer(), true, objects);
    j["objects"] = std::move(objects);
    return j.dump(1);
}

bool screenshot(const std::string& path) {
    if (!detail::renderReady()) {
        log("Screenshot " + path + ": no renderer");
        return false;
    }
    if (!replaceable(path)) {
        log("Screenshot " + path + ": exists and is not a regular file");
        return false;
    }
    makeParentFolders(path);
    return detail::savePng(path);
}

bool findText(const std::string& text, float& x, float& y) {
    std::vector<const DisplayObject*> found;
    findTextIn(detail::alertLayer(), text, found);
    findTextIn(stage(), text, found);
    if (found.empty()) return false;
    // Panels parked off screen keep their labels; a text the player can see wins over them.
    const float left = (320.f - visibleContentWidth()) / 2, top = (480.f - visibleContentHeight()) / 2;
    const float right = 320.f - left, bottom = 480.f - top;
    float w, h;
    for (const DisplayObject* o : found) {
        centreOf(*o, x, y, w, h);
        if (x >= left && x <= right && y >= top && y <= bottom) return true;
    }
    centreOf(*found.front(), x, y, w, h);
    return true;
}

int runScript(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        log(path + ": is a folder, not a script");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log(path + ": cannot read the script");
        return 2;
    }
    StopSignals signals;
    auto stopped = [&]() -> int {
        const int sig = detail::takeStopSignal();
        if (sig == 0) return 0;
        log("Script stopped by " + detail::signalName(sig));
        return 128 + sig;
    };
    std::string raw;
    int lineNo = 0;
    for (;;) {
        if (int status = stopped()) return status;
        const LineRead got = readLine(in, raw);
        if (got == LineRead::End) break;
        ++lineNo;
        if (got == LineRead::Failed) {
            log(path + ":" + std::to_string(lineNo) + ": cannot read the script: " + std::strerror(errno));
            return 2;
        }
        if (got == LineRead::TooLong) {
            log(path + ":" + std::to_string(lineNo) + ": line longer than " + std::to_string(kMaxScriptLine) +
                " bytes");
            return 2;
        }
        // A NUL would cut a file name or a text short without a word.
        if (raw.find('\0') != std::string::npos) {
            log(path + ":" + std::to_string(lineNo) + ": the line holds a NUL byte");
            return 2;
        }
        std::string line = trimRight(raw);
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        line = line.substr(b);
        size_t sp = line.find_first_of(" \t");
        std::string cmd = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", sp));
        if (!takesText(cmd)) {
            size_t hash = rest.find('#');
            if (hash != std::string::npos) rest = trimRight(rest.substr(0, hash));
        }
        std::vector<std::string> args;
        {
            std::istringstream ss(rest);
            for (std::string a; ss >> a;) args.push_back(a);
        }
        auto need = [&](size_t n) {
            if (args.size() != n)
                throw ScriptError{cmd + " takes " + std::to_string(n) +
                                  (n == 1 ? " argument" : " arguments")};
        };
        try {
            if (cmd == "wait") {
                need(1);
                // In slices of whole seconds, so that a signal ends a long wait promptly;
                // the frames run are the same as in one go.
                double left = waitTime(args[0]);
                while (left > 0 && !detail::stopSignalNoted()) {
                    const double slice = std::min(left, 1000.0);
                    advance(slice);
                    left -= slice;
                }
            } else if (cmd == "wait-net") {
                // Network completions come from a worker thread while the clock is
                // virtual: frames run without moving the clock until nothing is pending.
                if (args.size() > 1) throw ScriptError{"wait-net takes at most 1 argument"};
                waitForNetwork(args.empty() ? 10000 : waitTime(args[0]));
            } else if (cmd == "tap") {
                need(2);
                injectTap(static_cast<float>(number(args[0])), static_cast<float>(number(args[1])));
            } else if (cmd == "tap-text") {
                if (rest.empty()) throw ScriptError{"tap-text needs a text"};
                float x, y;
                if (!findText(rest, x, y)) throw ScriptError{"no visible text \"" + rest + "\""};
                injectTap(x, y);
            } else if (cmd == "type") {
                injectText(rest);
            } else if (cmd == "key") {
                need(1);
                // A misspelt name would otherwise press nothing and let the run go on.
                if (args[0] != "back" && args[0] != "escape" && args[0] != "backspace")
                    throw ScriptError{"unknown key \"" + args[0] + "\" (back, escape or backspace)"};
                injectKey(args[0]);
            } else if (cmd == "alert") {
                if (!alertOpen()) throw ScriptError{"no alert open"};
                if (!answerAlert(rest)) throw ScriptError{"the alert has no button \"" + rest + "\""};
            } else if (cmd == "dump") {
                if (rest.empty()) throw ScriptError{"dump needs a file name"};
                if (!replaceable(rest)) throw ScriptError{"cannot write " + rest + ": not a regular file"};
                if (!writeText(rest, dumpJson() + "\n")) throw ScriptError{"cannot write " + rest};
            } else if (cmd == "screenshot") {
                if (rest.empty()) throw ScriptError{"screenshot needs a file name"};
                if (!replaceable(rest)) throw ScriptError{"cannot write " + rest + ": not a regular file"};
                if (!screenshot(rest)) throw ScriptError{"cannot write " + rest};
            } else if (cmd == "quit") {
                return 0;
            } else {
                throw ScriptError{"unknown command \"" + cmd + "\""};
            }
        } catch (const ScriptError& e) {
            log(path + ":" + std::to_string(lineNo) + ": " + e.message);
            return 2;
        }
    }
    if (int status = stopped()) return status;
    return 0;
}

}  // namespace eng
