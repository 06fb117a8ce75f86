// The first-run tutorial, from an empty data folder to the first real level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game_fixture.h"
#include "level/level_scene.h"
#include "shell/globals.h"

namespace fs = std::filesystem;

namespace {

// Drives the tutorial from the title screen through its three pages, welcome, bombdemo and done,
// to level 1, and checks what the scene, the model and the data folder hold on the way.
// TutorialTest runs the game in-process: each test boots, enters through enterTutorial and then
// moves the clock itself, so its checks depend on how much time the taps and advances before them
// used. TutorialBinaryTest covers the same route from outside, starting the program with a script
// and reading the JSON dumps it writes. Boots or runs that share a data folder act as one player
// coming back.
constexpr double T = 3000;  // the tour's time per photo

class TutorialTest : public gametest::GameFixture {
  protected:
    TutorialTest() : GameFixture(11) {}

    // The result is null both when no scene has this name and when the scene is not a LevelScene,
    // so callers assert on it before use.
    std::shared_ptr<level::LevelScene> levelScene(const std::string& name) {
        return std::dynamic_pointer_cast<level::LevelScene>(eng::findScene(name));
    }
    // Counts letter positions that show some text. The scene's slots and the model's slots are
    // read with the same index and must stay parallel; positions the model does not mark as
    // letters are skipped, which makes the count comparable with model.letterCount.
    static int filledSlots(const level::LevelScene& scene) {
        int n = 0;
        for (size_t i = 0; i < scene.slots.size(); ++i) {
            const auto& slot = scene.slots[i];
            if (scene.model.slots[i].letter && slot.txt && !slot.txt->text().empty()) ++n;
        }
        return n;
    }
    // Opens the tutorial level from the title and waits until its panel is in place.
    std::shared_ptr<level::LevelScene> enterTutorial() {
        tapText("Oyna", 300);
        auto scene = levelScene("app");
        // A fatal ASSERT cannot be used in a function that returns a value, so this records the
        // failure and each caller asserts on the returned pointer again.
        EXPECT_NE(scene, nullptr);
        EXPECT_EQ(eng::currentSceneName(), "app");
        // With the 300 ms given to the tap this makes 1600 ms, the same wait the binary test's
        // scripts use after tapping Oyna.
        eng::advance(1300);
        return scene;
    }
};

TEST_F(TutorialTest, FirstRunWalksThroughThreePagesIntoLevelOne) {
    boot();
    ASSERT_TRUE(ctx.firstRun);
    auto scene = enterTutorial();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(level::stateName(scene->levelState()), "welcome");
    EXPECT_EQ(scene->levelId, 1);
    EXPECT_TRUE(shows("YARDIM BÖLÜMÜ"));
    EXPECT_TRUE(shows("Hoş geldin!"));
    EXPECT_TRUE(shows("Göster!"));
    EXPECT_NEAR(scene->view().alpha, 0.15f, 0.01f);
    EXPECT_NEAR(scene->tutorialPanel->x, 0.0f, 0.5f);
    EXPECT_NEAR(scene->tutorialPanel->y, -30.0f, 0.5f);

    // Page 1 -> the photo tour. Each photo is enlarged in display order with its labels.
    tapText("Göster!", 0);
    // The tap was given no time of its own, so t0 marks the start of the tour. The later waits aim
    // at t0 plus an offset and subtract eng::now(), which keeps the time used by one step from
    // shifting the next.
    const double t0 = eng::now();
    const char* titles[] = {"Bulmaca", "Sorgu", "Çizgiler", "İptal işareti"};
    const char* captions[] = {"Çaprazlayarak kazanma", "Çapraz sorgulama", "Çapraz çizgiler", "Çarpı/Çapraz"};
    ASSERT_EQ(scene->photoCards.size(), 4u);
    // Each pass samples one photo 50 ms after it is fully grown. For i = 2 the target is t0 + 2 *
    // 3000 + 2350, or 8350 ms after the tap. By then the photo before it must be back at scale 1,
    // which the inner loop checks along with the photos still to come.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        // Fully grown and labelled at 2300 ms into its turn.
        eng::advance(t0 + i * T + 2350 - eng::now());
        const level::PhotoCard& card = scene->photoCards[static_cast<size_t>(i)];
        EXPECT_NEAR(card.group->xScale, 2.5f, 0.01f);
        // Fatal, because the lines below dereference the labels.
        ASSERT_NE(card.txt3, nullptr);
        EXPECT_EQ(card.txt3->text(), titles[i]);
        EXPECT_EQ(card.txt4->text(), captions[i]);
        EXPECT_NEAR(card.txt3->alpha, 1.0f, 0.01f);
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            EXPECT_NEAR(scene->photoCards[static_cast<size_t>(j)].group->xScale, 1.0f, 0.01f) << j;
        }
        EXPECT_EQ(level::stateName(scene->levelState()), "welcome");
    }
    // Page 2 comes 4T + 700 ms after the tap, with the answer filling itself in.
    eng::advance(t0 + 4 * T + 650 - eng::now());
    // The two checks bracket the change: at 12650 ms the page is still the first, at 12750 ms it
    // is the second, with the change due at 12700 ms.
    EXPECT_EQ(level::stateName(scene->levelState()), "welcome");
    eng::advance(100);
    EXPECT_EQ(level::stateName(scene->levelState()), "bombdemo");
    // The wait grows with the answer, 200 ms per position. An answer of 7 positions gives 12000 +
    // 400 + 1400 + 100 = 13900 ms after the tap. Time is paced by answerLength, while the count
    // expected next is letterCount, since filledSlots skips positions that are not letters.
    eng::advance(t0 + 4 * T + 400 + 200.0 * scene->model.answerLength + 100 - eng::now());
    EXPECT_EQ(filledSlots(*scene), scene->model.letterCount);
    for (const auto& card : scene->photoCards) {
        EXPECT_NEAR(card.group->xScale, 1.0f, 0.01f);
        EXPECT_NEAR(card.group->alpha, 1.0f, 0.01f);
        EXPECT_NEAR(card.txt3->alpha, 0.0f, 0.01f);
    }
    EXPECT_NEAR(scene->mainLayer->alpha, 1.0f, 0.01f);
    // Taken once the letters are filled in; the end of the test compares the file with it after
    // the change to the real level.
    std::string answersOnDisk = readFile("answers");
    // The panel comes back at 4T + 2800 ms.
    eng::advance(t0 + 4 * T + 3300 - eng::now());
    EXPECT_TRUE(shows("Takıldın mı?"));
    EXPECT_NEAR(scene->tutorialPanel->x, 0.0f, 0.5f);

    // Page 2 -> page 3, 10 ms after the tap.
    tapText("Sonraki!", 0);
    // No time has passed since the tap, so the page must not have changed yet; the 30 ms that
    // follow cover the 10 ms delay.
    EXPECT_EQ(level::stateName(scene->levelState()), "bombdemo");
    eng::advance(30);
    EXPECT_EQ(level::stateName(scene->levelState()), "done");
    EXPECT_TRUE(shows("Altınlar"));
    EXPECT_TRUE(shows("Haydi Oyuna!"));
    // The longest page keeps inside the panel's dashed border, about 258 wide.
    for (const auto& child : scene->tutorialPanel->children()) {
        // The panel has other children too, so the text is picked out by name. The limit of 250
        // leaves about 4 on either side of a centred text inside the border.
        if (child->name == "tutorialText") {
            EXPECT_LE(child->width(), 250.0f);
        }
    }

    // Page 3 -> the other level scene shows level 1 as a real level.
    // A quick second tap while the next scene slides in must not start a second change.
    tapText("Haydi Oyuna!", 30);
    tapText("Haydi Oyuna!", 400);
    EXPECT_FALSE(ctx.firstRun);
    EXPECT_EQ(eng::currentSceneName(), "app2");
    // The engine no longer finds the tutorial scene by name, although the local pointer still
    // keeps the object itself alive.
    EXPECT_EQ(eng::findScene("app"), nullptr);
    auto next = levelScene("app2");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->levelNumber, 1);
    // The tutorial had levelId 1 as well, so the player meets the same level again, now with empty
    // slots.
    EXPECT_EQ(next->levelId, 1);
    EXPECT_EQ(level::stateName(next->levelState()), "main");
    EXPECT_TRUE(shows("Bölüm 1"));
    EXPECT_FALSE(shows("YARDIM BÖLÜMÜ"));
    EXPECT_FALSE(shows("Altınlar"));
    EXPECT_EQ(filledSlots(*next), 0);
    for (const auto& slot : next->model.slots) EXPECT_FALSE(slot.revealed);
    // The tutorial saved none of its revealed letters.
    EXPECT_EQ(readFile("answers"), answersOnDisk);
}

TEST_F(TutorialTest, EveryControlButTheTutorialButtonIsInert) {
    boot();
    auto scene = enterTutorial();
    ASSERT_NE(scene, nullptr);
    const std::string levelsBefore = readFile("levels");
    const std::string answersBefore = readFile("answers");
    const std::string settingsBefore = readFile("settings");

    // Taps tiles, slots, photos and the four HUD controls, then presses the back key. The closing
    // 600 ms give a delayed reaction time to show before the caller checks that nothing changed.
    // Slots without a box have nothing to tap and are skipped.
    auto pokeEverything = [&] {
        for (const auto& tile : scene->tiles) tapAt(tile.rect);
        for (const auto& slot : scene->slots) {
            if (slot.box) tapAt(slot.box);
        }
        for (const auto& card : scene->photoCards) tapAt(card.group);
        tapAt(scene->hud.bomb);
        tapAt(scene->hud.fb);
        tapAt(scene->hud.coin);
        tapAt(scene->hud.back);
        eng::injectKey("back");
        eng::advance(600);
    };
    const std::string states[] = {"welcome", "bombdemo", "done"};
    // The order matters: each round ends by tapping the button that leads to the next state in the
    // list, and the assertion at the top stops the test if that step did not happen.
    for (const std::string& state : states) {
        SCOPED_TRACE(state);
        ASSERT_EQ(level::stateName(scene->levelState()), state);
        // Counted afresh in each round, because the demo fills the slots between welcome and
        // bombdemo.
        int filled = filledSlots(*scene);
        pokeEverything();
        EXPECT_EQ(level::stateName(scene->levelState()), state);
        EXPECT_EQ(eng::currentSceneName(), "app");
        EXPECT_EQ(eng::overlayName(), "");
        EXPECT_FALSE(eng::alertOpen());
        EXPECT_EQ(filledSlots(*scene), filled);
        for (const auto& tile : scene->model.tiles) EXPECT_TRUE(tile.active);
        for (const auto& card : scene->photoCards) EXPECT_FALSE(card.zoomed);
        EXPECT_EQ(readFile("levels"), levelsBefore);
        EXPECT_EQ(readFile("answers"), answersBefore);
        EXPECT_EQ(readFile("settings"), settingsBefore);
        if (state == "welcome") {
            // 15300 ms after the tap, past the 14800 ms at which the panel returns, so the letters
            // are in and the next button can be found.
            tapText("Göster!", 4 * T + 3300);
        } else if (state == "bombdemo") {
            tapText("Sonraki!", 50);
        }
    }
}

TEST_F(TutorialTest, QuittingDuringTheTutorialStartsAReturningPlayer) {
    boot();
    auto scene = enterTutorial();
    ASSERT_NE(scene, nullptr);
    tapText("Göster!", 2000);
    // Drops the test's own reference, so it does not keep the old scene alive across the second
    // boot.
    scene.reset();

    boot();
    // The tutorial was not finished, yet the second start on the same data is no longer a first
    // run.
    EXPECT_FALSE(ctx.firstRun);
    tapText("Oyna", 1500);
    auto level = levelScene("app");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level::stateName(level->levelState()), "main");
    EXPECT_EQ(level->levelNumber, 1);
    EXPECT_TRUE(shows("Bölüm 1"));
    EXPECT_FALSE(shows("Hoş geldin!"));
    EXPECT_FALSE(shows("YARDIM BÖLÜMÜ"));
    EXPECT_EQ(filledSlots(*level), 0);
    // Out of the tutorial the same taps act: a tile goes into the answer row.
    ASSERT_FALSE(level->tiles.empty());
    tapAt(level->tiles.front().rect);
    EXPECT_EQ(filledSlots(*level), 1);
    EXPECT_FALSE(level->model.tiles.front().active);
}

// The same journey through the built program and its script runner, as a player
// would start it: two runs on one data folder.
class TutorialBinaryTest : public ::testing::Test {
  protected:
    // The scripts write their dumps and logs beside the data folder, not in it, so the last test
    // can wipe the player's data and keep its results.
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        dir = scratch_.path();
        fs::create_directory(dir + "/data");
    }
    // Returns the status from std::system, 0 when the program ended normally with success. The
    // stream is a temporary, closed at the end of its statement, so the script is fully written
    // before the program starts. The single quotes keep paths with spaces in one piece.
    int run(const std::string& name, const std::string& script) {
        std::string path = dir + "/" + name + ".vzs";
        std::ofstream(path) << script;
        std::string cmd = std::string("'") + VIZBO_BINARY + "' --headless --data-dir '" + dir +
                          "/data' --script '" + path + "' 2>'" + dir + "/" + name + ".log'";
        return std::system(cmd.c_str());
    }
    // A missing dump gives an empty object. Looking up state on it then yields null, which makes
    // the comparison fail instead of throwing; a file that is not valid JSON still throws.
    nlohmann::json dump(const std::string& name) {
        std::ifstream in(dir + "/" + name + ".json");
        if (!in) return nlohmann::json::object();
        return nlohmann::json::parse(in);
    }
    // Collects the text of visible objects whose name begins with the prefix, in dump order; rfind
    // with position 0 tests only the start of the name. An object without a visible flag counts as
    // hidden. The dump must contain objects, because indexing a const json does not create a
    // missing key.
    static std::vector<std::string> texts(const nlohmann::json& d, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& o : d["objects"]) {
            if (o.value("visible", false) && o.value("name", "").rfind(prefix, 0) == 0)
                out.push_back(o["text"]);
        }
        return out;
    }
    std::string dir;

  private:
    gametest::ScratchDir scratch_{"vizbo-journey"};
};

TEST_F(TutorialBinaryTest, NewPlayerJourneyAndAQuitDuringTheTutorial) {
    std::string d = dir + "/";
    ASSERT_EQ(run("first", "wait 1800\ntap-text Oyna\nwait 1600\ndump " + d +
                               "welcome.json\n"
                               "tap-text Göster!\nwait 15000\ndump " +
                               d +
                               "bombdemo.json\n"
                               "tap-text Sonraki!\nwait 50\ndump " +
                               d +
                               "done.json\n"
                               "tap-text Haydi Oyuna!\nwait 1500\ndump " +
                               d + "level1.json\n"),
              0);
    EXPECT_EQ(dump("welcome")["state"]["levelState"], "welcome");
    EXPECT_EQ(dump("welcome")["state"]["levelScene"], "app");
    EXPECT_EQ(dump("bombdemo")["state"]["levelState"], "bombdemo");
    EXPECT_EQ(dump("done")["state"]["levelState"], "done");
    // The flag stays set up to the last page and is cleared on the way into the level.
    EXPECT_EQ(dump("done")["state"]["firstRun"], 1);
    nlohmann::json level1 = dump("level1");
    EXPECT_EQ(level1["state"]["firstRun"], 0);  // the tutorial is over
    EXPECT_EQ(level1["scene"], "app2");
    EXPECT_EQ(level1["state"]["levelState"], "main");
    EXPECT_EQ(level1["state"]["level"], 1);
    EXPECT_EQ(level1["state"]["levelId"], 1);
    EXPECT_EQ(texts(level1, "levelText"), (std::vector<std::string>{"Bölüm 1", "Bölüm 1"}));
    std::vector<std::string> slots = texts(level1, "slotText");
    // Without this check the loop below would pass on an empty list.
    EXPECT_FALSE(slots.empty());
    for (const auto& t : slots) EXPECT_EQ(t, "");

    // A fresh folder, left in the middle of the tour: the next start has no tutorial.
    fs::remove_all(dir + "/data");
    fs::create_directory(dir + "/data");
    // Stops 3000 ms into the tour, as the first photo's turn ends. Nothing is dumped; the run
    // matters for what it leaves in the data folder, which the next run opens unchanged.
    ASSERT_EQ(run("quit", "wait 1800\ntap-text Oyna\nwait 1600\ntap-text Göster!\nwait 3000\n"), 0);
    ASSERT_EQ(run("again", "wait 1800\ntap-text Oyna\nwait 1600\ndump " + d + "again.json\n"), 0);
    nlohmann::json again = dump("again");
    // A returning player gets the real level in the first level scene, whereas finishing the
    // tutorial leads to app2.
    EXPECT_EQ(again["scene"], "app");
    EXPECT_EQ(again["state"]["levelState"], "main");
    EXPECT_EQ(again["state"]["level"], 1);
    EXPECT_EQ(texts(again, "levelText"), (std::vector<std::string>{"Bölüm 1", "Bölüm 1"}));
    EXPECT_TRUE(texts(again, "tutorialTitle").empty());
}

}  // namespace
