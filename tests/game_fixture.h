// The real game booted headless in a scratch data folder: start it as the program would,
// tap real objects through hit-testing, read and edit the box files on disk.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "engine/display.h"
#include "engine/runtime.h"
#include "shell/globals.h"

namespace gametest {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A fresh folder under the system's temporary folder, removed with all it holds when
// the test ends.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "vizbo-game") {
        std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class GameFixture : public ::testing::Test {
  protected:
    // settleMs: how long boot() lets the title scene run before the test goes on.
    explicit GameFixture(uint64_t seed = 7, double settleMs = 1500) : seed_(seed), settleMs_(settleMs) {}

    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        dir = scratch_.path();
        eng::Options options;
        options.headless = true;
        options.dataDir = dir;
        options.resourceDir = VIZBO_ASSETS_DIR;
        options.seed = seed_;
        ASSERT_TRUE(eng::init(options));
    }
    void TearDown() override {
        eng::resetWorld();
        eng::shutdown();
        shell::bindContext(nullptr);
    }

    // Starts the game on whatever the data folder holds.
    void boot() {
        eng::resetWorld();
        app::startup(ctx);
        eng::advance(settleMs_);
    }
    // A returning player: the first run writes every box, `edit` may change the settings
    // on disk, then the game starts again.
    void bootReturning(const std::function<void(Json&)>& edit = {}) {
        boot();
        if (edit) editBox("settings", edit);
        boot();
    }

    std::string boxPath(const std::string& id) const { return dir + "/gzaboxes/" + id + ".box"; }
    std::string readFile(const std::string& id) const {
        std::ifstream in(boxPath(id), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The box file as JSON; a discarded value when it is missing or unreadable.
    Json box(const std::string& id) const { return Json::parse(readFile(id), nullptr, false); }
    void writeBox(const std::string& id, const Json& b) const {
        std::ofstream out(boxPath(id), std::ios::binary | std::ios::trunc);
        out << b.dump();
    }
    void editBox(const std::string& id, const std::function<void(Json&)>& edit) const {
        Json b = box(id);
        ASSERT_TRUE(b.is_object()) << id;
        edit(b);
        writeBox(id, b);
    }

    bool shows(const std::string& text) const {
        float x = 0, y = 0;
        return eng::findText(text, x, y);
    }
    void tapText(const std::string& text, double waitMs = 20) {
        float x = 0, y = 0;
        ASSERT_TRUE(eng::findText(text, x, y)) << "no text " << text;
        eng::injectTap(x, y);
        eng::advance(waitMs);
    }
    void tapAt(const eng::ObjRef& obj, double waitMs = 20) {
        ASSERT_NE(obj, nullptr);
        float x = 0, y = 0;
        obj->localToContent(0, 0, x, y);
        eng::injectTap(x, y);
        eng::advance(waitMs);
    }

    std::string dir;
    // The game's shared state, made here and handed to start-up as the program hands its own.
    shell::Context ctx;

  private:
    ScratchDir scratch_;
    uint64_t seed_;
    double settleMs_;
};

}  // namespace gametest
