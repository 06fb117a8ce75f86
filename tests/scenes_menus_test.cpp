// The title scene, the shop overlay and the game-complete scene, driven through the real
// game booted headless in a temporary data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game_fixture.h"
#include "shell/globals.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Starts the game from stored JSON boxes that a test has edited, steers it with injected taps,
// keys and advanced time, and judges the result on screen and in the boxes read back from disk.
// MenusTest holds the lookup and tapping helpers; GameoverTest adds a player who has finished and
// the walk to the final alert. Edits go in before a boot, and time must pass before a tap so that
// the title has settled. A later boot() in the same test plays the part of restarting the app on
// the same data.
const char* const kRestartMessage =
    "Bütün bölümleri bitirdin, yeni bölümler gelince yeni bölümlerden başlayacaksın (kaydedildi), bu "
    "süreç içinde oyunu en baştan oynamak ister misin? ";

class MenusTest : public gametest::GameFixture {
  protected:
    MenusTest() : GameFixture(7, 100) {}

    // Uses EXPECT because gtest's ASSERT macros need a void function. After a failure the empty
    // object lets a caller's lookup of a key give null, so the test reports mismatches instead of
    // throwing.
    json readBox(const std::string& id) const {
        json b = box(id);
        EXPECT_TRUE(b.is_object()) << id;
        return b.is_object() ? b : json::object();
    }
    void tap(const std::string& text, double waitMs = 50) { tapText(text, waitMs); }
    // Texts are not unique on screen ("İptal" is also in a level's hint menu), so the shop's
    // rows are tapped by name.
    void tapNamed(const std::string& scene, const std::string& name, double waitMs = 50) {
        auto s = eng::findScene(scene);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // expectations still run and may fail as a consequence.
        ASSERT_NE(s, nullptr) << scene;
        const eng::DisplayObject* found = find(s->view(), name);
        ASSERT_NE(found, nullptr) << name;
        float x = 0, y = 0;
        // Turns the object's own origin into content coordinates, so the tap lands on it however
        // its parent groups are moved or scaled.
        found->localToContent(0, 0, x, y);
        eng::injectTap(x, y);
        eng::advance(waitMs);
    }
    // Searches depth first in drawing order and returns the first match; a group's own name is
    // tested before its children, and the group passed in is not tested. The pointer stays owned
    // by the scene tree, so use it before advancing time, which may remove the object.
    static const eng::DisplayObject* find(const eng::Group& group, const std::string& name) {
        for (const auto& child : group.children()) {
            if (child->name == name) return child.get();
            if (child->kind() == eng::Kind::Group) {
                if (auto* hit = find(static_cast<const eng::Group&>(*child), name)) return hit;
            }
        }
        return nullptr;
    }
    // Every text of a scene in drawing order, joined by spaces (wrapped lines join up again).
    static std::string texts(const eng::Group& group) {
        std::string out;
        for (const auto& child : group.children()) {
            std::string part;
            if (child->kind() == eng::Kind::Text) part = static_cast<const eng::Text&>(*child).text();
            if (child->kind() == eng::Kind::Group) part = texts(static_cast<const eng::Group&>(*child));
            // Skipping empty parts keeps stray spaces out: children "A", an empty group and a
            // group of "B" and "C" give "A B C".
            if (part.empty()) continue;
            if (!out.empty()) out += " ";
            out += part;
        }
        return out;
    }
    float startAlpha() {
        auto start = eng::findScene("start");
        // -1 lies outside the alpha range, so a missing title fails the comparisons with 0.2 and 1
        // instead of passing as transparent.
        return start ? start->view().alpha : -1;
    }
    // Returns the dump of the whole display, not just the alert, with strings in JSON form.
    // Finding a text in it shows that it is on display, not which object carries it.
    std::string alertText() { return eng::dumpJson(); }
};

TEST_F(MenusTest, CompletionNoteFollowsTheCountOfCompletions) {
    struct Case {
        const char* name;
        json value;  // null: the key is missing
        bool note;
    };
    // A missing key has to act like zero, and three shows that the note depends on at least one
    // completion rather than exactly one.
    const Case cases[] = {
        {"missing", nullptr, false}, {"zero", 0, false}, {"one", 1, true}, {"three", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bootReturning([&](json& s) {
            if (c.value.is_null())
                s.erase("numberofcompletes");
            else
                s["numberofcompletes"] = c.value;
        });
        ASSERT_EQ(eng::currentSceneName(), "start");
        EXPECT_EQ(shows("Oyunu bitirdin"), c.note);
        EXPECT_EQ(shows("Yeni güncelleme gelince yeni bölümlerden başlayacaksın"), c.note);
        EXPECT_TRUE(shows("Oyna"));
        EXPECT_TRUE(shows("Mağaza"));
    }
}

TEST_F(MenusTest, TitlePreloadsTheFirstLevelAndPlayShowsIt) {
    bootReturning();
    eng::advance(1500);
    // The level scene must already exist while the title is still current: loading ahead may not
    // switch scenes.
    ASSERT_EQ(eng::currentSceneName(), "start");
    EXPECT_NE(eng::findScene("app"), nullptr);
    tap("Oyna", 400);
    EXPECT_EQ(eng::currentSceneName(), "app");
    // The level removes the title when it is entered.
    EXPECT_EQ(eng::findScene("start"), nullptr);
}

TEST_F(MenusTest, SoundToggleSilencesAndSurvivesARestart) {
    bootReturning();
    eng::advance(1600);  // the toggle has slid up into place
    tap("Ses: Açık");
    EXPECT_TRUE(shows("Ses: Kapalı"));
    EXPECT_FALSE(shows("Ses: Açık"));
    // The toggle has to reach three places: the box on disk, the running context and the engine's
    // volume.
    EXPECT_EQ(readBox("settings")["sound"], 0);
    EXPECT_EQ(ctx.sound, 0);
    EXPECT_FLOAT_EQ(eng::masterVolume(), 0.0f);

    // Booting again on the same folder shows that the stored value is applied at startup, not just
    // when the toggle is tapped.
    boot();
    eng::advance(1600);
    EXPECT_TRUE(shows("Ses: Kapalı"));
    EXPECT_FLOAT_EQ(eng::masterVolume(), 0.0f);
    tap("Ses: Kapalı");
    EXPECT_TRUE(shows("Ses: Açık"));
    EXPECT_EQ(readBox("settings")["sound"], 1);
    EXPECT_FLOAT_EQ(eng::masterVolume(), 1.0f);
}

TEST_F(MenusTest, MigrationNoticeShowsOnceAndIsClearedOnDiskAtOnce) {
    bootReturning([](json& s) {
        s["version"] = 16;
        s["numberofcompletes"] = 2;
        s["coins"] = 40;
        s["currentLevel"] = 300;
    });
    ASSERT_TRUE(eng::alertOpen());
    std::string dump = alertText();
    EXPECT_NE(dump.find("Güncelleme"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Tebrikler, daha önce oyunu bitirdiğiniz için sizlere 200 altın verdik. Ayrıca yeni "
                        "bölümden başlayacaksınız"),
              std::string::npos)
        << dump;
    // A leftover %i would mean that the amount was not filled into the message.
    EXPECT_EQ(dump.find("%i"), std::string::npos);
    // Cleared before the player answers.
    json s = readBox("settings");
    EXPECT_EQ(s["gavemoneytouser"], 0);
    // The 40 coins stored above plus the 200 named in the message.
    EXPECT_EQ(s["coins"], 240);

    // The app closed with the notice still open: the next start says nothing.
    boot();
    EXPECT_FALSE(eng::alertOpen());
    EXPECT_EQ(eng::currentSceneName(), "start");
}

TEST_F(MenusTest, ShopOverTheTitleIsModalAndCancelRestoresTheTitle) {
    bootReturning();
    eng::advance(1500);
    tap("Mağaza", 600);
    ASSERT_EQ(eng::overlayName(), "shop");
    EXPECT_NEAR(startAlpha(), 0.2f, 0.01f);
    EXPECT_TRUE(shows("150 -> Video İzle"));

    // The title below takes no touches while the panel is open.
    float px = 0, py = 0;
    // Play can still be located because the title is dimmed, not hidden. The tap goes to that
    // spot, where it would open the level if the panel let touches through.
    ASSERT_TRUE(eng::findText("Oyna", px, py));
    eng::injectTap(px, py);
    eng::advance(400);
    EXPECT_EQ(eng::currentSceneName(), "start");
    EXPECT_EQ(eng::overlayName(), "shop");

    // The desktop's test video plays over the panel; skipped, the panel stays.
    tapNamed("shop", "videoRow", 200);
    EXPECT_EQ(eng::overlayName(), "shop");
    ASSERT_TRUE(shows("Geç"));
    tap("Geç", 100);
    EXPECT_FALSE(shows("Geç"));
    EXPECT_EQ(eng::overlayName(), "shop");

    tapNamed("shop", "cancelRow", 350);
    EXPECT_EQ(eng::overlayName(), "");
    // The overlay must be gone 350 ms after the tap; the title's alpha is checked 250 ms later,
    // when its fade back has to be complete.
    eng::advance(250);
    EXPECT_NEAR(startAlpha(), 1.0f, 0.01f);
    EXPECT_EQ(eng::findScene("shop"), nullptr);

    // The title works again, shop included.
    tap("Mağaza", 600);
    EXPECT_EQ(eng::overlayName(), "shop");
}

TEST_F(MenusTest, NothingLeftToPlayOpensTheGameCompleteScene) {
    // With level 730 as the current one there is nothing left to play, so the title loads
    // "gameover" ahead in the place of "app".
    bootReturning([](json& s) { s["currentLevel"] = 730; });
    ASSERT_EQ(eng::currentSceneName(), "start");
    EXPECT_NE(eng::findScene("gameover"), nullptr);
    EXPECT_EQ(eng::findScene("app"), nullptr);
    eng::advance(1500);
    tap("Oyna", 400);
    EXPECT_EQ(eng::currentSceneName(), "gameover");
    EXPECT_EQ(eng::findScene("start"), nullptr);
    EXPECT_TRUE(shows("OYUNU BİTİRDİN!"));
    // Comparing the whole string also rules out any extra text in the scene's own view.
    EXPECT_EQ(texts(eng::findScene("gameover")->view()),
              "OYUNU BİTİRDİN! Yeni bölümler için güncellemeleri takip et");
    EXPECT_TRUE(eng::alertOpen());
}

TEST_F(MenusTest, BannerOfALevelStopsWhenTheTitleIsEntered) {
    bootReturning();
    EXPECT_EQ(ctx.adStart, 0);
    tap("Oyna", 1200);
    ASSERT_EQ(eng::currentSceneName(), "app");
    EXPECT_EQ(ctx.adStart, 1);
    eng::injectKey("back");
    eng::advance(400);
    ASSERT_EQ(eng::currentSceneName(), "start");
    EXPECT_EQ(ctx.adStart, 0);
    // The level it came from is gone and a fresh one is loaded ahead.
    auto app = eng::findScene("app");
    ASSERT_NE(app, nullptr);
    // Loaded ahead means present but hidden; a visible level would show through the title.
    EXPECT_FALSE(app->view().visible);
}

class GameoverTest : public MenusTest {
  protected:
    // A player who has solved every level, with some play recorded in every box.
    void bootFinished() {
        // The first boot makes the boxes available for editing, and the second one below loads the
        // edited values into the game.
        boot();
        json s = readBox("settings");
        s["currentLevel"] = 730;
        s["totalScore"] = 51234;
        s["coins"] = 777;
        // Both start at zero so that the next visit to the final scene counts as a first
        // completion and turns them into 1.
        s["complete"] = 0;
        s["numberofcompletes"] = 0;
        writeBox("settings", s);
        json levels = readBox("levels");
        // The changes touch the first entry and index 728, which is level 729, so a reset that
        // stops early would be noticed.
        levels["data"][0]["score"] = 3;
        levels["data"][0]["wrong"] = 9;
        levels["data"][728]["time"] = 4000;
        writeBox("levels", levels);
        json answers = readBox("answers");
        answers["data"][0][0] = 1;
        answers["data"][41][3] = 1;
        writeBox("answers", answers);
        json order = readBox("order");
        std::swap(order["data"][9], order["data"][10]);
        writeBox("order", order);
        json download = readBox("download");
        // Marks the one box that a restart must leave alone; its file is later compared as a
        // whole.
        download["data"][799] = json::array({"4", "KAR", "XYZ", "a", "b", "c", "d", "ipucu"});
        writeBox("download", download);
        boot();
        eng::advance(1500);
    }
    // Needs the title to be current and settled. bootFinished() sees to that; after returning from
    // an alert, advance the time first.
    void playToGameover() {
        tap("Oyna", 400);
        ASSERT_EQ(eng::currentSceneName(), "gameover");
        ASSERT_TRUE(eng::alertOpen());
    }
};

TEST_F(GameoverTest, CompletionIsCountedOnceAndNoChangesNothing) {
    bootFinished();
    playToGameover();
    std::string dump = alertText();
    EXPECT_NE(dump.find("Çok İyi!"), std::string::npos);
    // dump() adds the quotes and escapes, so the match has to cover a complete JSON string,
    // including the trailing space.
    EXPECT_NE(dump.find(json(kRestartMessage).dump()), std::string::npos) << dump;
    EXPECT_NE(dump.find("Evet, baştan"), std::string::npos);
    // Counted and saved before the player answers.
    json s = readBox("settings");
    EXPECT_EQ(s["complete"], 1);
    EXPECT_EQ(s["numberofcompletes"], 1);

    std::string levelsBefore = readFile("levels");
    ASSERT_TRUE(eng::answerAlert("Hayır"));
    eng::advance(300);
    EXPECT_EQ(eng::currentSceneName(), "start");
    // The current level is still 730, so the title loads the final scene ahead again.
    EXPECT_NE(eng::findScene("gameover"), nullptr);
    EXPECT_TRUE(shows("Oyunu bitirdin"));
    s = readBox("settings");
    EXPECT_EQ(s["currentLevel"], 730);
    EXPECT_EQ(s["totalScore"], 51234);
    EXPECT_EQ(readFile("levels"), levelsBefore);

    // A second visit asks again without counting again.
    eng::advance(1500);
    playToGameover();
    EXPECT_EQ(readBox("settings")["numberofcompletes"], 1);
    EXPECT_EQ(readBox("settings")["complete"], 1);
}

TEST_F(GameoverTest, TheTextsStayClearOfTheAlertOnEveryScreenShape) {
    struct Box {
        float l, t, r, b;
    };
    auto boxOf = [](const json& o) {
        // x and y are the object's centre: x 160 with width 100 spans 110 to 210.
        float x = o["x"], y = o["y"], w = o["width"], h = o["height"];
        return Box{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    };
    for (auto [w, h] : {std::pair{640, 960}, std::pair{640, 1136}, std::pair{1536, 2048}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The screen size is given to init(), so the world and the engine are torn down and
        // started again for each shape. The data folder stays the same, and bootFinished()
        // rewrites the progress in it.
        eng::resetWorld();
        eng::shutdown();
        eng::Options options;
        options.headless = true;
        options.dataDir = dir;
        options.resourceDir = VIZBO_ASSETS_DIR;
        options.seed = 7;
        options.screenW = w;
        options.screenH = h;
        ASSERT_TRUE(eng::init(options));
        bootFinished();
        playToGameover();
        json objects = json::parse(eng::dumpJson())["objects"];
        // The dialog: everything drawn after the alert layer's group but its screen-wide shade.
        Box dialog{1e9f, 1e9f, -1e9f, -1e9f};
        std::vector<Box> texts;
        bool inAlert = false;
        for (const auto& o : objects) {
            if (o.value("name", "") == "alert") inAlert = true;
            if (inAlert && o["width"].get<float>() < 1000) {
                Box b = boxOf(o);
                dialog = {std::min(dialog.l, b.l), std::min(dialog.t, b.t), std::max(dialog.r, b.r),
                          std::max(dialog.b, b.b)};
            }
            if (!inAlert && o["kind"] == "text") texts.push_back(boxOf(o));
        }
        ASSERT_GT(dialog.b, dialog.t);
        // The exact count also keeps the loop below from passing with nothing to check.
        ASSERT_EQ(texts.size(), 3u);  // the title and the two lines of the follow-up
        for (const Box& t : texts) {
            // Two boxes are apart when one lies wholly beyond a side of the other; touching edges
            // count as apart, so a text ending at 150 clears a dialog starting at 150.
            bool apart = t.b <= dialog.t || t.t >= dialog.b || t.r <= dialog.l || t.l >= dialog.r;
            EXPECT_TRUE(apart) << t.t << ".." << t.b << " against the dialog " << dialog.t << ".."
                               << dialog.b;
            EXPECT_GE(t.t, 0);  // inside the area every screen shows
            EXPECT_LE(t.b, 480);
        }
        ASSERT_TRUE(eng::answerAlert("Hayır"));
        eng::advance(300);
    }
}

TEST_F(GameoverTest, RestartResetsTheProgressAndNothingElse) {
    bootFinished();
    std::string downloadBefore = readFile("download");
    playToGameover();
    // Read after the alert has opened, so the count of completions is already 1 and the comparison
    // below isolates what the restart itself changes.
    json settingsBefore = readBox("settings");  // as counted

    ASSERT_TRUE(eng::answerAlert("Evet, baştan"));
    eng::advance(300);
    EXPECT_EQ(eng::currentSceneName(), "start");

    json s = readBox("settings");
    EXPECT_EQ(s["currentLevel"], 1);
    EXPECT_EQ(s["totalScore"], 0);
    EXPECT_EQ(s["complete"], 0);
    // Every other key keeps its value: coins and the count of completions among them.
    json expected = settingsBefore;
    expected["currentLevel"] = 1;
    expected["totalScore"] = 0;
    expected["complete"] = 0;
    // Comparing whole objects also catches a key that was added or lost.
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s["coins"], 777);
    EXPECT_EQ(s["numberofcompletes"], 1);

    json levels = readBox("levels")["data"];
    ASSERT_EQ(levels.size(), 1000u);
    // Level 1 is loaded ahead by the title at once, and its load stores the photo count
    // of reveal mode 1; everything else is as on a first run.
    json first = storage::firstRunLevelProgress();
    json loaded = first;
    loaded["flipped"] = 4;
    EXPECT_EQ(levels[0], loaded);
    // ASSERT stops at the first wrong entry instead of reporting up to 999 of them.
    for (size_t n = 1; n < levels.size(); ++n) ASSERT_EQ(levels[n], first) << "level " << n + 1;
    json answers = readBox("answers")["data"];
    ASSERT_EQ(answers.size(), 1000u);
    for (const auto& flags : answers) ASSERT_EQ(flags, json(std::vector<int>(40, 0)));
    json order = readBox("order")["data"];
    ASSERT_EQ(order.size(), 1000u);
    // Level n sits at index n - 1, so the two entries swapped in bootFinished() must be back in
    // place.
    for (int n = 1; n <= 1000; ++n) ASSERT_EQ(order[n - 1], n);
    EXPECT_EQ(readFile("download"), downloadBefore);

    // The title shows its note and has the first level ready.
    EXPECT_TRUE(shows("Oyunu bitirdin"));
    EXPECT_NE(eng::findScene("app"), nullptr);
    eng::advance(1500);
    tap("Oyna", 400);
    EXPECT_EQ(eng::currentSceneName(), "app");
    EXPECT_TRUE(shows("Bölüm 1"));
}

TEST_F(GameoverTest, ApplauseOnChannelTwoOnlyWithSoundOn) {
    bootFinished();
    playToGameover();
    EXPECT_EQ(eng::lastPlayedChannel(), 2);
    ASSERT_TRUE(eng::answerAlert("Hayır"));
    eng::advance(300);

    json s = readBox("settings");
    s["sound"] = 0;
    writeBox("settings", s);
    boot();
    eng::advance(1500);
    // Taken after the boot and before Play, so any difference comes from entering the final scene.
    int before = eng::lastPlayedChannel();
    playToGameover();
    EXPECT_EQ(eng::lastPlayedChannel(), before);
    // Equality alone would also hold if 2 were left over from the first visit.
    EXPECT_NE(eng::lastPlayedChannel(), 2);
}

TEST_F(GameoverTest, AlertClosedWithoutAButtonCountsAsNo) {
    bootFinished();
    playToGameover();
    // Taken with the alert already open, so the comparison covers just what closing it does.
    std::string levelsBefore = readFile("levels");
    eng::injectKey("back");
    eng::advance(300);
    EXPECT_FALSE(eng::alertOpen());
    EXPECT_EQ(eng::currentSceneName(), "start");
    json s = readBox("settings");
    EXPECT_EQ(s["currentLevel"], 730);
    EXPECT_EQ(s["numberofcompletes"], 1);
    EXPECT_EQ(readFile("levels"), levelsBefore);
}

}  // namespace
