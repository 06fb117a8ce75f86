// A booted game in a scratch data folder, for the tests of the level clock, the hint
// menu and the completion: a returning player, taps on real objects, the box files
// read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/level_scene.h"
#include "shell/globals.h"
#include "shell/startup.h"

namespace flowtest {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class LevelFlowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-flow-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        eng::Options options;
        options.headless = true;
        options.dataDir = dir;
        options.resourceDir = VIZBO_ASSETS_DIR;
        options.seed = 7;
        ASSERT_TRUE(eng::init(options));
    }
    void TearDown() override {
        eng::resetWorld();
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void boot() {
        eng::resetWorld();
        shell::startup();
        eng::advance(1500);  // the title's buttons have come in
    }
    // A first run writes every box; the second start is a returning player's. `edit`
    // may change the settings box in between.
    void bootReturning(const std::function<void(Json&)>& edit = {}) {
        boot();
        if (edit) editBox("settings", edit);
        boot();
        ASSERT_FALSE(shell::globals().firstRun);
    }

    std::string boxPath(const std::string& id) const { return dir + "/gzaboxes/" + id + ".box"; }
    Json box(const std::string& id) const {
        std::ifstream in(boxPath(id), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return Json::parse(ss.str(), nullptr, false);
    }
    void editBox(const std::string& id, const std::function<void(Json&)>& edit) {
        Json b = box(id);
        ASSERT_TRUE(b.is_object()) << id;
        edit(b);
        std::ofstream out(boxPath(id), std::ios::binary | std::ios::trunc);
        out << b.dump();
    }
    // The stored LevelProgress of a level number, and RevealedLetters of a level id.
    Json storedProgress(int levelNumber) const { return box("levels")["data"][levelNumber - 1]; }
    Json storedFlags(int levelId) const { return box("answers")["data"][levelId - 1]; }
    long long setting(const std::string& key) const { return box("settings")[key].get<long long>(); }

    std::shared_ptr<level::LevelScene> current() {
        return std::dynamic_pointer_cast<level::LevelScene>(eng::findScene(eng::currentSceneName()));
    }
    // From the title into its level: the level is entered and active.
    std::shared_ptr<level::LevelScene> play() {
        tapText("Oyna", 400);
        auto s = current();
        EXPECT_NE(s, nullptr) << "now in " << eng::currentSceneName();
        return s;
    }

    void tapAt(const eng::ObjRef& obj, double waitMs = 20) {
        ASSERT_NE(obj, nullptr);
        float x = 0, y = 0;
        obj->localToContent(0, 0, x, y);
        eng::injectTap(x, y);
        eng::advance(waitMs);
    }
    void tapText(const std::string& text, double waitMs = 20) {
        float x = 0, y = 0;
        ASSERT_TRUE(eng::findText(text, x, y)) << "no text " << text;
        eng::injectTap(x, y);
        eng::advance(waitMs);
    }
    bool shows(const std::string& text) {
        float x = 0, y = 0;
        return eng::findText(text, x, y);
    }

    // Taps a board tile that carries the letter; false when none is on the board.
    bool tapLetter(level::LevelScene& s, const std::string& letter) {
        for (auto& t : s.tiles) {
            if (t.active && t.value == letter && s.tileVisible(t)) {
                tapAt(t.rect);
                return true;
            }
        }
        return false;
    }
    // Fills every empty letter slot with its right letter by tapping tiles.
    void solveByTaps(level::LevelScene& s) {
        for (size_t i = 0; i < s.slots.size(); ++i) {
            const auto& slot = s.slots[i];
            if (!slot.letter || !slot.txt->text().empty()) continue;
            ASSERT_TRUE(tapLetter(s, s.answerChars[i])) << "no tile for " << s.answerChars[i];
        }
    }
    void openMenu(level::LevelScene& s) {
        tapAt(s.hud.bomb, 600);
        ASSERT_EQ(s.levelState, "bomb");
    }
    void tapRow(level::LevelScene& s, int id, double waitMs = 700) {
        tapAt(s.hintRows[static_cast<size_t>(id - 1)].btn, waitMs);
    }
    static int filledLetters(const level::LevelScene& s) {
        int n = 0;
        for (const auto& slot : s.slots) {
            if (slot.letter && !slot.txt->text().empty()) ++n;
        }
        return n;
    }
    static long long live(level::LevelScene& s, const std::string& field) { return s.progressValue(field); }

    // The first built-in level number whose answer passes the test (the order is the
    // identity, so it is also the level id); 0 when none does.
    static int levelWhere(const std::function<bool(const std::string& answer)>& test) {
        std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/levels.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        Json table = Json::parse(ss.str(), nullptr, false);
        if (!table.is_array()) return 0;
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].is_array() && table[i].size() > 1 && table[i][1].is_string() &&
                test(table[i][1].get<std::string>())) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    }

    std::string dir;
};

}  // namespace flowtest
