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

#include "app/startup.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "game_fixture.h"
#include "level/level_scene.h"
#include "shell/globals.h"

namespace flowtest {

using Json = gametest::Json;

class LevelFlowFixture : public gametest::GameFixture {
  protected:
    // A first run writes every box; the second start is a returning player's. `edit`
    // may change the settings box in between.
    void bootReturning(const std::function<void(Json&)>& edit = {}) {
        GameFixture::bootReturning(edit);
        ASSERT_FALSE(ctx.firstRun);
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

    // Taps a board tile that carries the letter; false when none is on the board.
    bool tapLetter(level::LevelScene& s, const std::string& letter) {
        for (const auto& t : s.model.tiles) {
            if (t.active && t.value == letter && s.tileVisible(t.id)) {
                tapAt(s.tiles[static_cast<size_t>(t.id - 1)].rect);
                return true;
            }
        }
        return false;
    }
    // Fills every empty letter slot with its right letter by tapping tiles.
    void solveByTaps(level::LevelScene& s) {
        for (size_t i = 0; i < s.slots.size(); ++i) {
            if (!s.model.slots[i].letter || !s.slots[i].txt->text().empty()) continue;
            ASSERT_TRUE(tapLetter(s, s.model.answerChars[i])) << "no tile for " << s.model.answerChars[i];
        }
    }
    void openMenu(level::LevelScene& s) {
        tapAt(s.hud.bomb, 600);
        ASSERT_EQ(level::stateName(s.levelState()), "bomb");
    }
    void tapRow(level::LevelScene& s, int id, double waitMs = 700) {
        tapAt(s.hintRows[static_cast<size_t>(id - 1)].btn, waitMs);
    }
    static int filledLetters(const level::LevelScene& s) {
        int n = 0;
        for (size_t i = 0; i < s.slots.size(); ++i) {
            if (s.model.slots[i].letter && !s.slots[i].txt->text().empty()) ++n;
        }
        return n;
    }
    // A progress field of the running visit, by its stored name.
    static long long live(const level::LevelScene& s, const std::string& field) {
        const level::Progress& p = s.model.progress;
        const std::pair<const char*, long long> fields[] = {
            {"score", p.score}, {"time", p.time},         {"removed", p.removed}, {"revealed", p.revealed},
            {"wrong", p.wrong}, {"category", p.category}, {"flipped", p.flipped},
        };
        for (const auto& [name, value] : fields) {
            if (field == name) return value;
        }
        ADD_FAILURE() << "no progress field " << field;
        return 0;
    }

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
};

}  // namespace flowtest
