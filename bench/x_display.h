// The X display a benchmark's windows open on: the session's, else an Xvfb of the
// program's own, stopped when the program ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/xvfb_server.h"

namespace bench {

class XDisplay {
  public:
    static XDisplay& get() {
        static XDisplay d;
        return d;
    }
    // Empty when a display is there; else why not.
    const std::string& problem() const { return problem_; }
    ~XDisplay() { xvfb::stop(xvfb_); }

  private:
    XDisplay() {
        const char* have = std::getenv("DISPLAY");
        if (have && *have) return;
        const std::string path = onPath("Xvfb");
        if (path.empty()) {
            problem_ = "no DISPLAY and no Xvfb to start one (scripts/install-deps installs it)";
            return;
        }
        const std::string display = xvfb::start(path, xvfb_);
        if (display.empty()) {
            problem_ = "Xvfb did not start";
            return;
        }
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    static std::string onPath(const std::string& tool) {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t at = 0;
        while (at <= dirs.size()) {
            size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            std::string cand = dirs.substr(at, end - at) + "/" + tool;
            if (end > at && ::access(cand.c_str(), X_OK) == 0) return cand;
            at = end + 1;
        }
        return "";
    }

    pid_t xvfb_ = -1;
    std::string problem_;
};

}  // namespace bench
