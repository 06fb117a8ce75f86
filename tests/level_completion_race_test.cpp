// The completion panel when frames are slow: the loading label goes for good once the
// next level is ready, whatever order the last coin and the preparation come in.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/runtime.h"
#include "game_fixture.h"

namespace {

using nlohmann::json;

class CompletionRaceTest : public gametest::GameFixture {
  protected:
    // The opacity of the first object of the dump with that name or text.
    static float alphaOf(const std::string& key, const std::string& value) {
        json d = json::parse(eng::dumpJson());
        for (const auto& o : d["objects"])
            if (o.value(key, "") == value) return o["alpha"];
        ADD_FAILURE() << "nothing with " << key << " " << value;
        return -1;
    }
};

TEST_F(CompletionRaceTest, ASlowFrameCannotBringTheLoadingLabelBack) {
    // A level whose answer types as it stands.
    json table = json::parse(std::ifstream(std::string(VIZBO_ASSETS_DIR) + "/levels.json"));
    int level = 0;
    std::string answer;
    for (size_t i = 0; i < table.size() && !level; ++i) {
        std::string a = table[i][1];
        bool plain = !a.empty();
        for (char c : a) plain = plain && c >= 'A' && c <= 'Z';
        if (plain) level = static_cast<int>(i) + 1, answer = a;
    }
    ASSERT_GT(level, 0);
    // Each case: how long after the answer the slow frame begins, and how long it lasts.
    struct Case {
        double before, slow;
    };
    for (Case c : {Case{2530, 80}, Case{2500, 400}, Case{1000, 2000}}) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.slow));
        bootReturning([&](gametest::Json& s) { s["currentLevel"] = level; });
        eng::advance(1500);
        tapText("Oyna", 1500);
        eng::injectText(answer);
        eng::advance(c.before);
        // One frame in which the preparation's timer and the last coin's arrival both fall.
        eng::step(c.slow, false);
        eng::advance(1500);
        EXPECT_EQ(alphaOf("name", "loadtext"), 0);
        EXPECT_EQ(alphaOf("text", "Devam"), 1);
    }
}

}  // namespace
