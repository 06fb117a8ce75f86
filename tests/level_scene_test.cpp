// The level scene in the real game, booted headless in a scratch data folder: taps go
// through real hit-testing, the virtual clock is advanced, and the box files are read
// back from disk.
#include "level/level_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "game_fixture.h"
#include "level/layout.h"
#include "shell/globals.h"
#include "storage/coffer.h"
#include "util/utf8.h"

namespace {

using level::LevelScene;
using Json = gametest::Json;

class LevelSceneTest : public gametest::GameFixture {
  protected:
    // The tests time the level from the start: nothing runs between boot and entry.
    LevelSceneTest() : GameFixture(11, 0) {}

    // Boots the game: the first boot is a first run. With `returning`, the game is
    // booted a second time as a returning player standing at `levelNumber`, with
    // `prepare` run on the boxes before that boot.
    void boot(bool returning, int levelNumber = 1, const std::function<void()>& prepare = {}, int mode = 1) {
        GameFixture::boot();
        if (!returning) return;
        auto& g = ctx;
        g.settings.setCurrentLevel(levelNumber);
        g.settings.setMode(mode);
        g.settings.save();
        eng::resetWorld();
        if (prepare) prepare();
        GameFixture::boot();
    }

    // Shows the level scene "app" as the title's play button does, and lets it settle.
    std::shared_ptr<LevelScene> enterLevel() {
        eng::advance(100);
        eng::gotoScene("app", eng::Effect::FromRight, 100);
        eng::advance(400);
        auto s = std::dynamic_pointer_cast<LevelScene>(eng::findScene("app"));
        EXPECT_TRUE(s);
        EXPECT_EQ(eng::currentSceneName(), "app");
        return s;
    }

    static void tap(const eng::DisplayObject& o) {
        float x = 0, y = 0;
        o.localToContent(0, 0, x, y);
        eng::injectTap(x, y);
    }

    // The built-in level table, to pick levels by their answers.
    static const Json& table() {
        static Json t = [] {
            std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/levels.json");
            std::stringstream ss;
            ss << in.rdbuf();
            return Json::parse(ss.str());
        }();
        return t;
    }
    static std::string answerOf(int levelId) { return table()[static_cast<size_t>(levelId - 1)][1]; }
    // The first level id whose answer passes the test.
    static int findLevel(const std::function<bool(const std::string&)>& test) {
        for (size_t i = 0; i < table().size(); ++i)
            if (test(table()[i][1].get<std::string>())) return static_cast<int>(i) + 1;
        return 0;
    }
    static level::Tile* tileByOrig(LevelScene& s, int orig) {
        for (auto& t : s.model.tiles)
            if (t.orig == orig) return &t;
        return nullptr;
    }
    static level::Tile* anyFiller(LevelScene& s) {
        for (auto& t : s.model.tiles)
            if (t.active && t.orig > s.model.letterCount && rectOf(s, &t)->alpha > 0) return &t;
        return nullptr;
    }
    // The tile's square on the board.
    static std::shared_ptr<eng::Rect> rectOf(LevelScene& s, const level::Tile* t) {
        return s.tiles[static_cast<size_t>(t->id - 1)].rect;
    }

    // Sets revealed flags (1-based answer positions) of a level id in the answers box.
    static void setFlags(int levelId, const std::vector<int>& positions) {
        storage::Coffer answers("answers");
        auto& flags = answers["data"][static_cast<size_t>(levelId - 1)];
        for (int p : positions) flags[static_cast<size_t>(p - 1)] = 1;
        answers.save();
    }

    Json levelOnDisk(int n) {
        Json b = box("levels");
        if (!b.is_object() || !b["data"].is_array() || b["data"].size() < static_cast<size_t>(n))
            return Json();
        return b["data"][static_cast<size_t>(n - 1)];
    }
};

TEST_F(LevelSceneTest, LevelIdOneShowsItsPhotosInRowThirteen) {
    boot(true, 1);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->levelId, 1);
    EXPECT_EQ(s->arrangementRow, 13);
    ASSERT_EQ(s->photoCards.size(), 4u);
    const int expected[4] = {4, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->photoCards[i].photoIndex, expected[i]);
        EXPECT_EQ(s->photoCards[i].photo->file, "photos/" + s->photoNames[expected[i] - 1] + ".jpg");
    }
    // Mode 1: every photo shows, no countdown, and the record says so on disk at once.
    EXPECT_EQ(levelOnDisk(1)["flipped"], 4);
    for (const auto& c : s->photoCards) {
        EXPECT_EQ(c.card->alpha, 0);
        EXPECT_EQ(c.cardTxt2->alpha, 0);
    }
    // A returning player sees the level's own title and the published values.
    EXPECT_EQ(s->hud.levelText2->text(), "Bölüm 1");
    Json state = Json::parse(eng::dumpJson())["state"];
    EXPECT_EQ(state["levelState"], "main");
    EXPECT_EQ(state["level"], 1);
    EXPECT_EQ(state["levelId"], 1);
}

TEST_F(LevelSceneTest, BackKeyLeavesOnlyFromMain) {
    boot(true, 4);
    auto s = enterLevel();
    ASSERT_TRUE(s);

    // An enlarged photo keeps the back key for the platform.
    tap(*s->photoCards[0].group);
    eng::advance(500);
    ASSERT_EQ(level::stateName(s->levelState()), "zoomed");
    eng::injectKey("back");
    eng::advance(400);
    EXPECT_EQ(eng::currentSceneName(), "app");
    EXPECT_EQ(level::stateName(s->levelState()), "zoomed");

    tap(*s->photoCards[0].group);
    eng::advance(500);
    ASSERT_EQ(level::stateName(s->levelState()), "main");

    // From "main" the key saves and leaves for the title.
    s->model.progress.time = 42;
    eng::injectKey("back");
    EXPECT_EQ(level::stateName(s->levelState()), "exiting");
    EXPECT_EQ(levelOnDisk(4)["time"], 42);
    eng::advance(400);
    EXPECT_EQ(eng::currentSceneName(), "start");
}

TEST_F(LevelSceneTest, BackKeyIsLeftToThePlatformOutsideMain) {
    boot(true, 4);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    eng::KeyEvent release;
    release.key = eng::Key::Back;
    release.phase = eng::KeyPhase::Up;
    using level::LevelState;
    for (LevelState state :
         {LevelState::Bomb, LevelState::Zoomed, LevelState::Shop, LevelState::Complete, LevelState::Exiting,
          LevelState::Ad, LevelState::Welcome, LevelState::BombDemo, LevelState::Done}) {
        s->setState(state);
        EXPECT_FALSE(s->onBackKey(release)) << level::stateName(state);
        EXPECT_EQ(s->levelState(), state);
    }
    s->setState(LevelState::Main);
    eng::KeyEvent press = release;
    press.phase = eng::KeyPhase::Down;
    EXPECT_FALSE(s->onBackKey(press));
    eng::KeyEvent other = release;
    other.key = eng::Key::Other;
    EXPECT_FALSE(s->onBackKey(other));
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    EXPECT_TRUE(s->onBackKey(release));
    EXPECT_EQ(level::stateName(s->levelState()), "exiting");
}

TEST_F(LevelSceneTest, FirstRunTitleAndBackKeyDuringTheTutorial) {
    boot(false);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->hud.levelText2->text(), "YARDIM BÖLÜMÜ");
    // The long title stays clear of the coin icon in the top bar.
    float x = 0, y = 0;
    s->hud.levelText2->localToContent(0, 0, x, y);
    EXPECT_LT(x + s->hud.levelText2->width() / 2, s->hud.coin->x - s->hud.coin->w / 2);
    EXPECT_FLOAT_EQ(s->hud.levelText1->size, s->hud.levelText2->size);
    EXPECT_EQ(level::stateName(s->levelState()), "welcome");
    eng::injectKey("back");
    eng::advance(400);
    EXPECT_EQ(eng::currentSceneName(), "app");
}

TEST_F(LevelSceneTest, WrongAnswerTakesFiftyPointsAndSaves) {
    const int n =
        findLevel([](const std::string& a) { return a.find(' ') == std::string::npos && a.size() <= 6; });
    ASSERT_GT(n, 0);
    boot(true, n);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->model.answer, answerOf(n));

    // A filler in the first slot, the right letters in the others.
    auto fillRowWrongly = [&] {
        auto* filler = anyFiller(*s);
        ASSERT_NE(filler, nullptr);
        tap(*rectOf(*s, filler));
        for (int k = 2; k <= s->model.letterCount; ++k) tap(*rectOf(*s, tileByOrig(*s, k)));
        EXPECT_EQ(s->model.filledCount, s->model.answerLength);
        EXPECT_NE(s->model.answerText, s->model.answer);
    };
    s->model.progress.score = 120;
    fillRowWrongly();
    EXPECT_EQ(s->model.progress.score, 70);
    EXPECT_EQ(s->model.progress.wrong, 1);
    EXPECT_EQ(levelOnDisk(n)["score"], 70);
    EXPECT_EQ(levelOnDisk(n)["wrong"], 1);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    // Red now; the full row refuses further tiles.
    EXPECT_EQ(s->slots[1].txt->color.r, 200);
    auto* more = tileByOrig(*s, 1);
    ASSERT_NE(more, nullptr);
    tap(*rectOf(*s, more));
    EXPECT_TRUE(more->active);
    EXPECT_EQ(s->slots[0].txt->text(),
              s->model.tiles[static_cast<size_t>(s->model.slots[0].filled - 1)].value);

    // A second wrong answer from a score of 30 stops at 0; the count still rises.
    for (int i = static_cast<int>(s->slots.size()); i >= 1; --i)
        tap(*s->slots[static_cast<size_t>(i - 1)].box);
    eng::advance(600);
    ASSERT_EQ(s->model.filledCount, 0);
    s->model.progress.score = 30;
    fillRowWrongly();
    EXPECT_EQ(levelOnDisk(n)["score"], 0);
    EXPECT_EQ(levelOnDisk(n)["wrong"], 2);
    eng::advance(1600);
    EXPECT_EQ(s->slots[1].txt->color.r, 0);
    EXPECT_EQ(s->view().x, 0);
}

TEST_F(LevelSceneTest, TakingALetterBackCostsOnePointAndDoesNotSave) {
    boot(true, 2);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    auto* k = tileByOrig(*s, 1);
    ASSERT_NE(k, nullptr);
    tap(*rectOf(*s, k));
    ASSERT_EQ(s->slots[0].txt->text(), s->model.answerChars[0]);
    EXPECT_FALSE(k->active);
    long long before = s->model.progress.score;
    Json diskBefore = levelOnDisk(2);
    tap(*s->slots[0].box);
    EXPECT_EQ(s->model.progress.score, before - 1);
    EXPECT_EQ(levelOnDisk(2), diskBefore);
    EXPECT_EQ(s->slots[0].txt->text(), "");
    EXPECT_TRUE(k->active);
    EXPECT_EQ(s->model.nextSlot, 1);
    EXPECT_EQ(s->model.answerText, "");
}

TEST_F(LevelSceneTest, KeyboardTypesTurkishLettersAndBackspaceTakesBack) {
    // An answer with both the dotted İ and the dotless I, or at least one of them.
    int n = findLevel([](const std::string& a) {
        return a.find(' ') == std::string::npos && a.find("İ") != std::string::npos &&
               a.find('I') != std::string::npos;
    });
    if (n == 0) n = findLevel([](const std::string& a) { return a.find("İ") != std::string::npos; });
    ASSERT_GT(n, 0);
    boot(true, n);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    // What a Turkish keyboard types for each capital.
    const std::map<std::string, std::string> lower{{"İ", "i"}, {"I", "ı"}, {"Ç", "ç"}, {"Ğ", "ğ"},
                                                   {"Ö", "ö"}, {"Ş", "ş"}, {"Ü", "ü"}};
    std::string typed;
    for (const std::string& c : s->model.answerChars) {
        auto it = lower.find(c);
        typed += it != lower.end() ? it->second : std::string(1, static_cast<char>(std::tolower(c[0])));
    }
    std::vector<std::string> keys = util::utf8::chars(typed);
    // All but the last letter, then one back and forth.
    for (size_t i = 0; i + 1 < keys.size(); ++i) eng::injectText(keys[i]);
    std::string partial;
    for (size_t i = 0; i + 1 < keys.size(); ++i) partial += s->model.answerChars[i];
    EXPECT_EQ(s->model.answerText, partial);
    const long long scoreBefore = s->model.progress.score;
    eng::injectKey("backspace");
    EXPECT_EQ(s->model.answerText,
              partial.substr(0, partial.size() - s->model.answerChars[keys.size() - 2].size()));
    EXPECT_EQ(s->model.progress.score, scoreBefore - 1);  // as a slot tap costs
    eng::injectText(keys[keys.size() - 2]);
    eng::injectText(keys.back());
    EXPECT_EQ(s->model.answerText, s->model.answer);
    EXPECT_EQ(level::stateName(s->levelState()), "complete");
}

TEST_F(LevelSceneTest, RevealedFlagsHideTheTileOfThatLetterAlsoAfterASpace) {
    const int n = findLevel([](const std::string& a) {
        size_t sp = a.find(' ');
        return sp != std::string::npos && util::utf8::len(a.substr(sp + 1)) >= 2;
    });
    ASSERT_GT(n, 0);
    std::vector<std::string> chars = util::utf8::chars(answerOf(n));
    const int space = static_cast<int>(std::find(chars.begin(), chars.end(), " ") - chars.begin()) + 1;
    // Flags at position 2 and at the second letter after the space, which is letter
    // number space + 1 of the board.
    boot(true, n, [&] { setFlags(n, {2, space + 2}); });
    auto s = enterLevel();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->model.slots[1].revealed);
    EXPECT_TRUE(s->model.slots[static_cast<size_t>(space + 1)].revealed);
    EXPECT_EQ(s->slots[static_cast<size_t>(space + 1)].txt->text(), chars[static_cast<size_t>(space + 1)]);
    EXPECT_EQ(s->slots[static_cast<size_t>(space + 1)].txt->color.g, 110);
    for (const auto& t : s->model.tiles) {
        bool hidden = rectOf(*s, &t)->alpha == 0;
        EXPECT_EQ(hidden, t.orig == 2 || t.orig == space + 1) << "orig " << t.orig;
    }
    EXPECT_EQ(s->model.nextSlot, 1);
    // Revealed slots cannot be tapped and are skipped by the next empty slot.
    tap(*s->slots[1].box);
    EXPECT_TRUE(s->model.slots[1].revealed);
    tap(*rectOf(*s, tileByOrig(*s, 1)));
    EXPECT_EQ(s->model.nextSlot, 3);
}

TEST_F(LevelSceneTest, AVisitWithEveryLetterRevealedCompletesAtOnce) {
    const int n = 3;
    std::vector<int> all;
    std::vector<std::string> chars = util::utf8::chars(answerOf(n));
    for (size_t i = 0; i < chars.size(); ++i)
        if (chars[i] != " ") all.push_back(static_cast<int>(i) + 1);
    boot(true, n, [&] { setFlags(n, all); });
    auto s = enterLevel();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->model.answerText, s->model.answer);
    EXPECT_EQ(level::stateName(s->levelState()), "complete");
}

TEST_F(LevelSceneTest, TimedRevealTurnsOnePhotoAtATimeAndSaves) {
    boot(true, 5, {}, 0);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->model.flipped, 1);
    EXPECT_EQ(s->photoCards[1].card->alpha, 1);
    EXPECT_EQ(s->photoCards[1].cardTxt2->alpha, 1);  // the countdown of the next photo
    EXPECT_EQ(s->photoCards[2].cardTxt2->alpha, 0);
    EXPECT_EQ(s->photoCards[1].cardTxt2->text(), "30");

    // Photo 2 more than 30 s after the load, photo 3 more than 45 s after that.
    eng::advance(s->model.lastRevealTime + 30000 - eng::now() - 40);
    EXPECT_EQ(s->model.flipped, 1);
    eng::advance(100);
    EXPECT_EQ(s->model.flipped, 2);
    EXPECT_EQ(levelOnDisk(5)["flipped"], 2);
    eng::advance(400);
    EXPECT_EQ(s->photoCards[1].card->alpha, 0);
    EXPECT_FLOAT_EQ(s->photoCards[1].photo->xScale, 1);
    EXPECT_EQ(s->photoCards[2].cardTxt2->alpha, 1);
    eng::advance(s->model.lastRevealTime + 45000 - eng::now() - 40);
    EXPECT_EQ(s->model.flipped, 2);
    eng::advance(100);
    EXPECT_EQ(s->model.flipped, 3);
    EXPECT_EQ(levelOnDisk(5)["flipped"], 3);

    // Zoom: one photo at a time, the enlarged one goes back.
    tap(*s->photoCards[3].group);
    eng::advance(500);
    EXPECT_EQ(level::stateName(s->levelState()), "zoomed");
    EXPECT_FLOAT_EQ(s->photoCards[3].group->xScale, 2.5f);
    EXPECT_FLOAT_EQ(s->photoCards[3].group->y, 172);
    EXPECT_NEAR(s->mainLayer->alpha, 0.15f, 0.001f);
    eng::injectTap(10, 10);  // outside the photo: the enlarged photo keeps the screen
    tap(*s->photoCards[3].group);
    eng::advance(500);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    EXPECT_FLOAT_EQ(s->photoCards[3].group->xScale, 1);
    EXPECT_FLOAT_EQ(s->mainLayer->alpha, 1);
}

TEST_F(LevelSceneTest, ShopFromTheCoinIconAndBack) {
    boot(true, 2);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    tap(*s->hud.coin);
    eng::advance(600);
    EXPECT_EQ(level::stateName(s->levelState()), "shop");
    EXPECT_EQ(eng::overlayName(), "shop");
    // Taps on the level are refused while the shop is open.
    s->onTileTap(tileByOrig(*s, 1)->id, eng::Touch{eng::Phase::Ended, 0, 0, 0, 0});
    EXPECT_EQ(s->model.answerText, "");

    // Coins earned meanwhile (a rewarded video) show at once when the shop closes.
    ctx.settings.setCoins(300);
    eng::hideOverlay(eng::Effect::SlideLeft, 300);
    eng::advance(600);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    EXPECT_EQ(s->coins, 300);
    EXPECT_EQ(s->hud.coinText1->text(), "300");
    EXPECT_EQ(s->hud.coinText2->text(), "300");
    EXPECT_FLOAT_EQ(s->view().alpha, 1);
}

TEST_F(LevelSceneTest, BackButtonSavesLeavesAndTheTitleDiscardsTheLevel) {
    boot(true, 7);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    // Entering the level removed the title scene it came from.
    EXPECT_FALSE(eng::findScene("start"));
    std::shared_ptr<eng::Group> menu = s->hintMenu, panel = s->completionPanel;
    ASSERT_TRUE(menu->parent());
    EXPECT_EQ(menu->parent(), &eng::topLayer());

    s->model.progress.score = 777;
    tap(*s->hud.back);
    EXPECT_EQ(level::stateName(s->levelState()), "exiting");
    EXPECT_EQ(levelOnDisk(7)["score"], 777);
    eng::advance(500);
    EXPECT_EQ(eng::currentSceneName(), "start");
    // The title removed the level instance and with it the panels outside its view.
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_EQ(panel->parent(), nullptr);
    auto fresh = std::dynamic_pointer_cast<LevelScene>(eng::findScene("app"));
    EXPECT_NE(fresh, s);
}

TEST_F(LevelSceneTest, DownloadedLevelWithMissingPhotosStaysPlayable) {
    testing::internal::CaptureStderr();
    boot(true, 730, [] {
        storage::Coffer settings("settings");
        settings["gotLevels"] = 730;
        settings["totalLevels"] = 730;
        settings.save();
        storage::Coffer download("download");
        download["data"][729] =
            Json::array({4, "KUŞ", "", "9001_1", "9001_2", "9001_3", "9001_4", "bir hayvan"});
        download.save();
    });
    auto s = enterLevel();
    ASSERT_TRUE(s);
    // Back to the title, which loads the level again, and in once more.
    eng::injectKey("back");
    eng::advance(500);
    s = enterLevel();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->downloaded);
    EXPECT_EQ(s->model.answer, "KUŞ");
    EXPECT_EQ(s->photoBase, eng::BaseDir::Documents);
    EXPECT_EQ(s->photoCards[1].photo->file, "9001_" + std::to_string(s->photoCards[1].photoIndex) + ".jpg");
    EXPECT_FALSE(s->photoCards[1].photo->loaded());
    size_t count = 0;
    for (size_t at = log.find("Photo not found: 9001_1.jpg"); at != std::string::npos;
         at = log.find("Photo not found: 9001_1.jpg", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << log;

    eng::injectText("kuş");
    EXPECT_EQ(s->model.answerText, "KUŞ");
    EXPECT_EQ(level::stateName(s->levelState()), "complete");
}

TEST_F(LevelSceneTest, BoardHoldsTheAnswerLettersAndFillersFromOutsideIt) {
    boot(true, 2);
    struct Case {
        std::string answer;
        int tiles;
    };
    for (const Case& c : std::vector<Case>{{"ÇAPRAZ", 14},
                                           {"KEDİ YÜZÜ", 14},
                                           {"ABCÇDEFGĞ", 16},
                                           {"ŞEKER ÇİLEK KURABİYESİ", 24},
                                           {"ABCÇDEFGĞHIİJKLMNOÖPRSŞ", 28}}) {
        SCOPED_TRACE(c.answer);
        shell::Context own;  // a scene of its own, on a context of its own
        LevelScene s(own, "app", 3, 5);
        s.levelId = 7;
        s.model.setAnswer(c.answer, util::utf8::chars(c.answer));
        std::vector<std::string> letters = util::utf8::chars(s.model.answerLetters);
        ASSERT_EQ(s.model.letterCount, static_cast<int>(letters.size()));
        s.generateBoard();
        EXPECT_EQ(s.model.boardSize, c.tiles);
        EXPECT_EQ(s.model.fillerCount, c.tiles - s.model.letterCount);
        ASSERT_EQ(s.model.tiles.size(), static_cast<size_t>(c.tiles));
        std::vector<bool> seen(static_cast<size_t>(c.tiles) + 1, false);
        for (const auto& t : s.model.tiles) {
            ASSERT_GE(t.orig, 1);
            ASSERT_LE(t.orig, c.tiles);
            EXPECT_FALSE(seen[static_cast<size_t>(t.orig)]);
            seen[static_cast<size_t>(t.orig)] = true;
            if (t.orig <= s.model.letterCount) {
                EXPECT_EQ(t.value, letters[static_cast<size_t>(t.orig - 1)]);
            } else {
                EXPECT_EQ(std::find(letters.begin(), letters.end(), t.value), letters.end()) << t.value;
                EXPECT_EQ(util::utf8::len(t.value), 1);
            }
        }
        // The photo arrangement draws first from the level's own generator.
        EXPECT_EQ(s.levelRand.randInt(1, 16), [] {
            util::GameRand r;
            r.seed(7LL);
            return r.randInt(1, 16);
        }());
    }
}

TEST_F(LevelSceneTest, ClueLineShowsCapitalsAndStaysOnScreen) {
    // The level with the longest clue.
    int n = 1;
    for (size_t i = 0; i < table().size(); ++i) {
        if (table()[i][7].get<std::string>().size() >
            table()[static_cast<size_t>(n - 1)][7].get<std::string>().size())
            n = static_cast<int>(i) + 1;
    }
    boot(true, n);
    auto s = enterLevel();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->hud.cat->text(),
              level::clueCapitals(table()[static_cast<size_t>(n - 1)][7].get<std::string>()));
    EXPECT_EQ(s->hud.cat->alpha, 0);  // hidden until the clue is bought
    // A 2:3 screen has no room above the banner: the line is centred under the top bar,
    // between the share and bomb buttons.
    EXPECT_EQ(s->hud.cat->align, eng::Align::Center);
    EXPECT_FLOAT_EQ(s->hud.cat->x, 160);
    EXPECT_LE(s->hud.cat->width(), level::cluePlace(0, 0, 5, 480).room + 0.5f);
}

}  // namespace
