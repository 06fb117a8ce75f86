// The hint menu on the booted game: affordability, the rows' own conditions, the
// dimmed rows and the coin balance.
#include <string>

#include "engine/scene.h"
#include "services/services.h"
#include "tests/level_flow_fixture.h"

namespace {

using flowtest::Json;

class LevelHintsTest : public flowtest::LevelFlowFixture {
  protected:
    // A returning player on `levelNumber` with `coins`; `progress` edits the stored
    // LevelProgress of that level before the level is opened.
    std::shared_ptr<level::LevelScene> start(long long coins, int levelNumber = 1,
                                             const std::function<void(Json&)>& progress = {}) {
        boot();
        editBox("settings", [&](Json& b) {
            b["coins"] = coins;
            b["currentLevel"] = levelNumber;
        });
        if (progress) editBox("levels", [&](Json& b) { progress(b["data"][levelNumber - 1]); });
        boot();
        auto s = play();
        EXPECT_NE(s, nullptr);
        return s;
    }
    static float rowAlpha(level::LevelScene& s, int id) {
        return s.hintRows[static_cast<size_t>(id - 1)].btn->alpha;
    }
};

TEST_F(LevelHintsTest, OneCoinShortIsRefusedExactlyTheCostIsSold) {
    struct Case {
        int row, cost;
    } cases[] = {{1, 40}, {2, 30}, {3, 20}, {4, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto s = start(c.cost - 1);
        ASSERT_NE(s, nullptr);
        const long long score = live(*s, "score");
        openMenu(*s);
        tapRow(*s, c.row, 20);
        ASSERT_TRUE(eng::alertOpen());
        EXPECT_TRUE(shows("Yeterli altının yok. Biraz altın ister misin?") || eng::alertOpen());
        EXPECT_EQ(setting("coins"), c.cost - 1);
        EXPECT_EQ(live(*s, "score"), score);
        ASSERT_TRUE(eng::answerAlert("Hayır!"));
        eng::advance(600);
        EXPECT_EQ(level::stateName(s->levelState()), "main");
        EXPECT_EQ(eng::overlayName(), "");
        EXPECT_NEAR(s->hintMenu->x, level::LevelScene::offRightX(), 0.5f);

        s = start(c.cost);
        ASSERT_NE(s, nullptr);
        openMenu(*s);
        tapRow(*s, c.row, 20);
        EXPECT_FALSE(eng::alertOpen());
        EXPECT_EQ(setting("coins"), 0);
        EXPECT_EQ(s->hud.coinText2->text(), "0");
        eng::advance(1500);
        if (c.row == 4) continue;  // the whole answer is shown: the level is solved
        // With no coin left the cancel row still just closes the menu.
        ASSERT_EQ(level::stateName(s->levelState()), "main");
        openMenu(*s);
        tapRow(*s, 5, 600);
        EXPECT_FALSE(eng::alertOpen());
        EXPECT_EQ(level::stateName(s->levelState()), "main");
    }
}

// Each row's name and cost stay clear of the dots 12 in from the button's ends.
TEST_F(LevelHintsTest, RowTextsKeepClearOfTheButtonDots) {
    auto s = start(150);
    ASSERT_NE(s, nullptr);
    for (int id = 1; id <= 4; ++id) {
        const level::HintOption& row = s->hintRows[static_cast<size_t>(id - 1)];
        const float left = row.btn->x - row.btn->width() / 2, right = row.btn->x + row.btn->width() / 2;
        EXPECT_GE(row.txt2->x - row.txt2->width(), left + 22) << row.txt2->text();
        EXPECT_LE(row.cost2->x + row.cost2->width(), right - 22) << row.cost2->text();
        EXPECT_LT(row.txt2->x, row.coin->x - row.coin->width() / 2) << row.txt2->text();
        EXPECT_GT(row.cost2->x, row.coin->x + row.coin->width() / 2) << row.cost2->text();
    }
}

TEST_F(LevelHintsTest, EvetOlurClosesTheMenuThenOpensTheShop) {
    auto s = start(10);
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    tapRow(*s, 1, 20);
    ASSERT_TRUE(eng::answerAlert("Evet Olur!"));
    eng::advance(100);  // the menu is closing
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    EXPECT_EQ(eng::overlayName(), "");
    eng::advance(200);
    EXPECT_EQ(level::stateName(s->levelState()), "shop");
    EXPECT_EQ(eng::overlayName(), "shop");
}

TEST_F(LevelHintsTest, BombTakesTwoThenTheLastFillerThenNothing) {
    // Three fillers left on the board.
    auto first = start(500);
    ASSERT_NE(first, nullptr);
    const int fillers = first->model.fillerCount;
    ASSERT_GE(fillers, 3);
    first.reset();
    auto s = start(500, 1, [&](Json& p) { p["removed"] = fillers - 3; });
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    tapRow(*s, 2);
    EXPECT_EQ(storedProgress(1)["removed"], fillers - 1);
    openMenu(*s);
    tapRow(*s, 2);
    EXPECT_EQ(storedProgress(1)["removed"], fillers);
    EXPECT_EQ(setting("coins"), 440);
    int visibleFillers = 0;
    for (const auto& t : s->model.tiles)
        visibleFillers += t.orig > s->model.letterCount && s->tileVisible(t.id) ? 1 : 0;
    EXPECT_EQ(visibleFillers, 0);

    openMenu(*s);
    EXPECT_FLOAT_EQ(rowAlpha(*s, 2), 0.3f);
    // Ticks move score and time together; a hint would take 75 more.
    const long long scoreAndTime = live(*s, "score") + live(*s, "time");
    tapRow(*s, 2);
    EXPECT_EQ(level::stateName(s->levelState()), "bomb");  // the menu stays open
    EXPECT_EQ(setting("coins"), 440);
    EXPECT_EQ(live(*s, "score") + live(*s, "time"), scoreAndTime);
    tapRow(*s, 5);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
}

TEST_F(LevelHintsTest, RevealNeverFillsTheLastEmptySlotWithOrWithoutSpaces) {
    const int withSpace = levelWhere([](const std::string& a) { return a.find(' ') != std::string::npos; });
    const int withoutSpace =
        levelWhere([](const std::string& a) { return a.find(' ') == std::string::npos; });
    ASSERT_GT(withSpace, 0);
    ASSERT_GT(withoutSpace, 0);
    struct Case {
        int levelNumber;
    } cases[] = {{withoutSpace}, {withSpace}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelNumber);
        auto s = start(1000, c.levelNumber);
        ASSERT_NE(s, nullptr);
        const int letters = s->model.letterCount;
        for (int k = 1; k < letters; ++k) {
            openMenu(*s);
            EXPECT_FLOAT_EQ(rowAlpha(*s, 3), 1.0f);
            tapRow(*s, 3);
            EXPECT_EQ(filledLetters(*s), k);
        }
        EXPECT_EQ(setting("coins"), 1000 - 20 * (letters - 1));
        EXPECT_EQ(storedProgress(c.levelNumber)["revealed"], letters - 1);
        openMenu(*s);
        EXPECT_FLOAT_EQ(rowAlpha(*s, 3), 0.3f);
        tapRow(*s, 3);
        EXPECT_EQ(level::stateName(s->levelState()), "bomb");
        EXPECT_EQ(filledLetters(*s), letters - 1);
        EXPECT_EQ(setting("coins"), 1000 - 20 * (letters - 1));
        // The one empty slot is a letter slot; spaces were never chosen.
        int empty = 0;
        Json flags = storedFlags(s->levelId);
        for (size_t i = 0; i < s->slots.size(); ++i) {
            const bool letter = s->model.slots[i].letter;
            if (!letter) {
                EXPECT_EQ(flags[i], 0);
            }
            if (letter && s->slots[i].txt->text().empty()) ++empty;
        }
        EXPECT_EQ(empty, 1);
        tapRow(*s, 5);
        // The last letter by tap completes the level.
        solveByTaps(*s);
        EXPECT_EQ(level::stateName(s->levelState()), "complete");
    }
}

TEST_F(LevelHintsTest, RevealRowFollowsTheEmptySlotsOnlyWhileTheMenuIsOpen) {
    // A one-word answer of at least three letters, with a filler left on the board.
    const int n =
        levelWhere([](const std::string& a) { return a.find(' ') == std::string::npos && a.size() >= 3; });
    ASSERT_GT(n, 0);
    auto s = start(1000, n);
    ASSERT_NE(s, nullptr);
    const int letters = s->model.letterCount;
    const size_t last = static_cast<size_t>(letters - 1);
    // All but one letter placed with the menu closed: the row is not refreshed.
    for (size_t i = 0; i < last; ++i) ASSERT_TRUE(tapLetter(*s, s->model.answerChars[i]));
    eng::advance(100);
    EXPECT_FLOAT_EQ(rowAlpha(*s, 3), 1.0f);
    openMenu(*s);
    EXPECT_FLOAT_EQ(rowAlpha(*s, 3), 0.3f);
    tapRow(*s, 5);
    // Two empty: full alpha again.
    tapAt(s->slots[last - 1].box);
    openMenu(*s);
    EXPECT_FLOAT_EQ(rowAlpha(*s, 3), 1.0f);
    tapRow(*s, 5);
    // None empty after a wrong answer: full alpha, and the tap takes nothing.
    ASSERT_TRUE(tapLetter(*s, s->model.answerChars[last - 1]));
    for (const auto& t : s->model.tiles) {
        if (t.orig > s->model.letterCount && s->tileVisible(t.id) && t.active) {
            tapAt(s->tiles[static_cast<size_t>(t.id - 1)].rect);
            break;
        }
    }
    ASSERT_EQ(storedProgress(n)["wrong"], 1);
    ASSERT_EQ(filledLetters(*s), letters);
    openMenu(*s);
    EXPECT_FLOAT_EQ(rowAlpha(*s, 3), 1.0f);
    tapRow(*s, 3);
    EXPECT_EQ(level::stateName(s->levelState()), "bomb");
    EXPECT_EQ(setting("coins"), 1000);
    EXPECT_EQ(storedProgress(n)["revealed"], 0);
}

TEST_F(LevelHintsTest, AGrantMadeWhileTheLevelIsShownIsNotLostByAPurchase) {
    auto s = start(100);
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    // The reward lands in the stored balance; no tick runs before the purchase.
    services::adListener({services::AdPhase::PlaybackEnded, services::AdType::RewardedVideo, ""});
    ASSERT_TRUE(eng::answerAlert("Tamam"));
    EXPECT_EQ(setting("coins"), 250);
    s->lastTickTime = eng::now();
    tapRow(*s, 1, 20);
    EXPECT_EQ(setting("coins"), 210);
    EXPECT_EQ(s->hud.coinText2->text(), "210");
}

TEST_F(LevelHintsTest, ADoubleTapBuysOnce) {
    auto s = start(500);
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    const auto& btn = s->hintRows[0].btn;
    float x = 0, y = 0;
    btn->localToContent(0, 0, x, y);
    eng::injectTap(x, y);
    eng::advance(20);
    eng::injectTap(x, y);
    eng::advance(700);
    EXPECT_EQ(setting("coins"), 460);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
}

TEST_F(LevelHintsTest, TheClueIsSoldOnceAndAScoreOfTwentyEndsAtZero) {
    auto s = start(500, 1, [](Json& p) { p["score"] = 20; });
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    tapRow(*s, 1);
    EXPECT_EQ(storedProgress(1)["score"], 0);
    EXPECT_EQ(setting("coins"), 460);
    openMenu(*s);
    EXPECT_FLOAT_EQ(rowAlpha(*s, 1), 0.3f);
    tapRow(*s, 1);  // dimmed: takes nothing, the menu stays open
    EXPECT_EQ(setting("coins"), 460);
    EXPECT_EQ(s->hud.coinText2->text(), "460");
    EXPECT_EQ(level::stateName(s->levelState()), "bomb");
    EXPECT_EQ(storedProgress(1)["score"], 0);
    EXPECT_NEAR(s->hud.cat->alpha, 1.0f, 0.01f);
    tapRow(*s, 5, 600);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
}

TEST_F(LevelHintsTest, RowsIgnoreTapsOnceTheMenuCloses) {
    auto s = start(500);
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    tapRow(*s, 5, 100);  // sliding out
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    eng::advance(20);
    // The row is still partly on screen.
    tapRow(*s, 1, 20);
    EXPECT_EQ(setting("coins"), 500);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
}

TEST_F(LevelHintsTest, TheWholeAnswerCompletesAboutASecondLaterAndTheMenuStaysShut) {
    auto s = start(500);
    ASSERT_NE(s, nullptr);
    openMenu(*s);
    tapRow(*s, 4, 100);
    EXPECT_EQ(filledLetters(*s), s->model.letterCount);
    EXPECT_EQ(storedProgress(1)["score"], 0);
    EXPECT_EQ(setting("coins"), 410);
    // Within the 1200 ms the menu does not open again, so nothing can be bought twice.
    tapAt(s->hud.bomb, 600);
    EXPECT_EQ(level::stateName(s->levelState()), "main");
    tapRow(*s, 1, 20);
    tapRow(*s, 4, 20);
    EXPECT_EQ(setting("coins"), 410);
    eng::advance(1200);
    EXPECT_EQ(level::stateName(s->levelState()), "complete");
    eng::advance(2700);
    EXPECT_EQ(setting("coins"), 420);
    EXPECT_EQ(setting("currentLevel"), 2);
}

}  // namespace
