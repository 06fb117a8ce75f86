// The level clock and the way from one level to the next, on the booted game.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/data.h"
#include "services/services.h"
#include "tests/level_flow_fixture.h"
#include "util/utf8.h"

namespace {

using flowtest::Json;

class LevelFlowTest : public flowtest::LevelFlowFixture {
  protected:
    // The value text of a statistics row of the completion panel (1..6).
    static std::string stat(level::LevelScene& s, int row) {
        for (const auto& child : s.completionPanel->children()) {
            if (child->name == "stat" + std::to_string(row)) return static_cast<eng::Text&>(*child).text();
        }
        return "";
    }
    static long long seconds(const std::string& hms) {
        long long h = 0, m = 0, sec = 0;
        char c1 = 0, c2 = 0;
        std::istringstream in(hms);
        in >> h >> c1 >> m >> c2 >> sec;
        return h * 3600 + m * 60 + sec;
    }
    // Taps the continue button once it has appeared and waits for the next scene.
    std::shared_ptr<level::LevelScene> next(level::LevelScene& s) {
        eng::advance(2700);
        EXPECT_GT(s.completionParts ? 1 : 0, 0);
        for (const auto& child : s.completionPanel->children()) {
            if (child->name == "continueButton") tapAt(child, 400);
        }
        return current();
    }
};

// From a fresh data folder: three levels solved by taps, each hint bought once, one
// wrong answer, one level left by the back key and reopened.
TEST_F(LevelFlowTest, ThreeLevelsWithEveryHintLeaveTheBoxesAsTheRulesSay) {
    bootReturning();
    long long totalScore = 0;

    // ---- Level 1 in "app": the clue and the bomb, then out by the back key.
    auto s1 = play();
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(eng::currentSceneName(), "app");
    ASSERT_EQ(s1->levelNumber, 1);
    ASSERT_GE(s1->model.fillerCount, 3);
    EXPECT_EQ(s1->hud.coinText2->text(), "150");
    openMenu(*s1);
    tapRow(*s1, 1);
    EXPECT_EQ(level::stateName(s1->levelState()), "main");
    EXPECT_EQ(setting("coins"), 110);
    EXPECT_EQ(storedProgress(1)["category"], 1);
    openMenu(*s1);
    EXPECT_NEAR(s1->hud.cat->alpha, 1.0f, 0.01f);
    tapRow(*s1, 2);
    EXPECT_EQ(setting("coins"), 80);
    EXPECT_EQ(storedProgress(1)["removed"], 2);
    int hidden = 0;
    for (const auto& t : s1->model.tiles)
        hidden += t.orig > s1->model.letterCount && !s1->tileVisible(t.id) ? 1 : 0;
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(s1->hud.coinText2->text(), "80");

    const long long scoreAtBack = live(*s1, "score");
    const long long timeAtBack = live(*s1, "time");
    EXPECT_EQ(scoreAtBack + timeAtBack, 1000 - 30 - 75);
    eng::injectKey("back");
    eng::advance(600);
    EXPECT_EQ(eng::currentSceneName(), "start");
    EXPECT_EQ(storedProgress(1)["score"], scoreAtBack);
    EXPECT_EQ(storedProgress(1)["time"], timeAtBack);

    // ---- Level 1 again: hints restored from the boxes, solved by taps.
    s1 = play();
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->levelNumber, 1);
    EXPECT_EQ(s1->hud.coinText2->text(), "80");
    EXPECT_NEAR(s1->hud.cat->alpha, 1.0f, 0.01f);
    solveByTaps(*s1);
    EXPECT_EQ(level::stateName(s1->levelState()), "complete");
    EXPECT_EQ(setting("currentLevel"), 2);
    eng::advance(2700);
    EXPECT_EQ(setting("coins"), 90);
    EXPECT_EQ(s1->hud.coinText2->text(), "90");
    long long t1 = seconds(stat(*s1, 1));
    EXPECT_EQ(std::stoll(stat(*s1, 6)), 895 - t1);
    EXPECT_EQ(stat(*s1, 4), "2");
    totalScore += 895 - t1;
    EXPECT_EQ(setting("totalScore"), totalScore);

    // ---- Level 2 in "app2": a wrong answer, letters taken back, a revealed letter.
    auto s2 = next(*s1);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(eng::currentSceneName(), "app2");
    const int letters2 = s2->model.letterCount;
    ASSERT_LE(letters2, s2->model.fillerCount);
    eng::advance(200);
    int placed = 0;
    for (const auto& t : s2->model.tiles) {
        if (placed == letters2) break;
        if (t.orig > s2->model.letterCount && s2->tileVisible(t.id)) {
            tapAt(s2->tiles[static_cast<size_t>(t.id - 1)].rect);
            ++placed;
        }
    }
    EXPECT_EQ(storedProgress(2)["wrong"], 1);
    EXPECT_EQ(level::stateName(s2->levelState()), "main");
    for (int i = s2->model.answerLength; i >= 1; --i) {
        if (s2->model.slots[static_cast<size_t>(i - 1)].letter)
            tapAt(s2->slots[static_cast<size_t>(i - 1)].box);
    }
    EXPECT_EQ(filledLetters(*s2), 0);
    openMenu(*s2);
    tapRow(*s2, 3);
    EXPECT_EQ(setting("coins"), 70);
    EXPECT_EQ(filledLetters(*s2), 1);
    Json stored2 = storedProgress(2);
    EXPECT_EQ(stored2["revealed"], 1);
    EXPECT_EQ(stored2["score"].get<long long>() + stored2["time"].get<long long>(),
              1000 - 50 - letters2 - 50);
    Json flags2 = storedFlags(2);
    int ones = 0;
    for (int i = 0; i < 40; ++i) ones += flags2[i] == 1 ? 1 : 0;
    EXPECT_EQ(ones, 1);
    solveByTaps(*s2);
    EXPECT_EQ(level::stateName(s2->levelState()), "complete");
    eng::advance(2700);
    EXPECT_EQ(setting("coins"), 80);
    long long t2 = seconds(stat(*s2, 1));
    const long long p2sum = 1000 - 50 - letters2 - 50;
    EXPECT_EQ(std::stoll(stat(*s2, 6)), p2sum - t2);
    EXPECT_EQ(stat(*s2, 3), "1");
    EXPECT_EQ(stat(*s2, 5), "1");
    totalScore += p2sum - t2;
    EXPECT_EQ(setting("totalScore"), totalScore);

    // ---- Level 3 back in "app": a rewarded video pays, then the whole answer.
    auto s3 = next(*s2);
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(eng::currentSceneName(), "app");
    eng::advance(200);
    services::adListener({services::AdPhase::PlaybackEnded, services::AdType::RewardedVideo, ""});
    ASSERT_TRUE(eng::answerAlert("Tamam"));
    EXPECT_EQ(setting("coins"), 230);
    openMenu(*s3);
    tapRow(*s3, 4, 100);
    EXPECT_EQ(setting("coins"), 140);
    EXPECT_EQ(s3->hud.coinText2->text(), "140");
    EXPECT_EQ(filledLetters(*s3), s3->model.letterCount);
    EXPECT_EQ(level::stateName(s3->levelState()), "main");
    eng::advance(1000);
    EXPECT_EQ(level::stateName(s3->levelState()), "main");  // not yet: about 1200 ms after the purchase
    eng::advance(200);
    EXPECT_EQ(level::stateName(s3->levelState()), "complete");
    eng::advance(2700);
    EXPECT_EQ(stat(*s3, 6), "0");
    EXPECT_EQ(setting("coins"), 150);
    EXPECT_EQ(setting("totalScore"), totalScore);
    Json stored3 = storedProgress(3);
    EXPECT_EQ(stored3["score"], 0);
    EXPECT_EQ(stored3["revealed"], 0);
    Json flags3 = storedFlags(3);
    for (int i = 0; i < 40; ++i) {
        const bool letter = i < s3->model.answerLength && s3->model.slots[static_cast<size_t>(i)].letter;
        EXPECT_EQ(flags3[i], letter ? 1 : 0) << i;
    }

    auto s4 = next(*s3);
    ASSERT_NE(s4, nullptr);
    EXPECT_EQ(eng::currentSceneName(), "app2");
    EXPECT_EQ(s4->levelNumber, 4);

    // ---- What the boxes hold at the end.
    EXPECT_EQ(setting("currentLevel"), 4);
    EXPECT_EQ(setting("coins"), 150);
    EXPECT_EQ(setting("totalScore"), totalScore);
    // Three solved levels since the last interstitial: the draw (3 or more) is never
    // below the counter yet.
    EXPECT_EQ(setting("interstitialCnt"), 3);
    Json p1 = storedProgress(1), p2 = storedProgress(2);
    EXPECT_EQ(p1["score"].get<long long>() + p1["time"].get<long long>(), 895);
    EXPECT_EQ(p1["removed"], 2);
    EXPECT_EQ(p1["category"], 1);
    EXPECT_EQ(p1["revealed"], 0);
    EXPECT_EQ(p1["wrong"], 0);
    EXPECT_EQ(p1["flipped"], 4);
    EXPECT_EQ(p2["score"].get<long long>() + p2["time"].get<long long>(), p2sum);
    EXPECT_EQ(p2["removed"], 0);
    EXPECT_EQ(p2["category"], 0);
    EXPECT_EQ(p2["revealed"], 1);
    EXPECT_EQ(p2["wrong"], 1);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(storedFlags(1)[i], 0) << i;
    EXPECT_EQ(storedProgress(4)["score"], 1000);
}

// Leaving at any moment after the right answer keeps both the next level and the
// award: the box holds them from the answer on, and the counter always shows the box.
// Which box files a move put in place: a save renames a new file over the old one, so
// its inode changes; a box left alone keeps inode and time.
TEST_F(LevelFlowTest, AMoveWritesOnlyTheBoxesWhoseContentChanged) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    eng::advance(500);
    const std::vector<std::string> ids{"settings", "levels", "answers", "order", "download"};
    auto stamps = [&] {
        std::map<std::string, std::pair<ino_t, long long>> out;
        for (const auto& id : ids) {
            struct stat st {};
            EXPECT_EQ(::stat(boxPath(id).c_str(), &st), 0) << id;
            out[id] = {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
        return out;
    };
    const std::vector<std::string>& answer = s->model.answerChars;
    ASSERT_GT(answer.size(), 2u);
    ASSERT_NE(answer.front(), answer.back());
    struct Step {
        const char* what;
        std::function<void()> move;
        std::set<std::string> written;
    };
    const Step steps[] = {
        {"a still level for half a minute, bounce waves included", [] { eng::advance(30000); }, {}},
        {"a letter placed and taken back",
         [&] {
             ASSERT_TRUE(tapLetter(*s, answer.front()));
             tapAt(s->slots.front().box);
             eng::advance(600);
         },
         {}},
        {"a wrong answer",
         [&] {
             // The answer's letters back to front: a full row that is not the answer.
             for (size_t i = answer.size(); i-- > 0;) ASSERT_TRUE(tapLetter(*s, answer[i]));
             eng::advance(1600);
             ASSERT_EQ(live(*s, "wrong"), 1);
         },
         {"levels"}},
        {"a letter bought",
         [&] {
             for (size_t i = 0; i < answer.size(); ++i) tapAt(s->slots[i].box);
             eng::advance(600);
             openMenu(*s);
             tapRow(*s, 3);
             ASSERT_EQ(live(*s, "revealed"), 1);
         },
         {"levels", "answers", "settings"}},
        {"leaving the level after some seconds on the clock",
         [] {
             eng::advance(2500);
             eng::injectKey("back");
             eng::advance(600);
         },
         {"levels"}},
        {"back in, and the right answer",
         [&] {
             s = play();
             ASSERT_NE(s, nullptr);
             eng::advance(500);
             solveByTaps(*s);
             ASSERT_EQ(level::stateName(s->levelState()), "complete");
             eng::advance(3000);
         },
         {"levels", "settings"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = stamps();
        step.move();
        const auto after = stamps();
        for (const auto& id : ids)
            EXPECT_EQ(before.at(id) != after.at(id), step.written.count(id) == 1) << id;
    }
}

TEST_F(LevelFlowTest, TheAwardIsStoredWithTheLevelAdvance) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    eng::advance(200);
    solveByTaps(*s);
    ASSERT_EQ(level::stateName(s->levelState()), "complete");
    // Checked every 50 ms through the coin flight and past the next scene's load: the
    // box has the award at once, the counter counts up by 2 as each coin lands.
    std::vector<std::string> shown{s->hud.coinText2->text()};
    for (int ms = 0; ms <= 3000; ms += 50) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(setting("currentLevel"), 2);
        EXPECT_EQ(setting("coins"), 160);
        EXPECT_EQ(s->hud.coinText1->text(), s->hud.coinText2->text());
        if (s->hud.coinText2->text() != shown.back()) shown.push_back(s->hud.coinText2->text());
        eng::advance(50);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"150", "152", "154", "156", "158", "160"}));
}

TEST_F(LevelFlowTest, TheTickLowersTheScoreToZeroAndNoFurther) {
    boot();
    editBox("levels", [](Json& b) { b["data"][0]["score"] = 1; });
    boot();
    auto s = play();
    ASSERT_NE(s, nullptr);
    const long long t0 = live(*s, "time");
    s->lastTickTime = eng::now();
    eng::advance(1100);
    EXPECT_EQ(live(*s, "score"), 0);
    EXPECT_EQ(live(*s, "time"), t0 + 1);
    eng::advance(1100);
    EXPECT_EQ(live(*s, "score"), 0);
    EXPECT_EQ(live(*s, "time"), t0 + 2);
    eng::injectKey("back");
    eng::advance(20);
    EXPECT_EQ(storedProgress(1)["time"], t0 + 2);
    EXPECT_EQ(storedProgress(1)["score"], 0);
}

TEST_F(LevelFlowTest, EachEntryGetsExactlyFourBoardBounces) {
    bootReturning();
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        auto s = play();
        ASSERT_NE(s, nullptr);
        const auto& tile = s->tiles.front().rect;
        const float rest = tile->y;
        int bounces = 0;
        bool up = false;
        for (int frame = 0; frame < 60 * 40; ++frame) {
            eng::step(1000.0 / 60.0, false);
            const bool raised = tile->y < rest - 3;
            if (raised && !up) ++bounces;
            up = raised;
        }
        EXPECT_EQ(bounces, 4);
        EXPECT_FLOAT_EQ(tile->y, rest);
        // The wave saves nothing; the clock's count reaches the disk when the visit ends.
        const long long before = storedProgress(1)["time"].get<long long>();
        EXPECT_LT(before, live(*s, "time") - 15);
        eng::injectKey("back");
        eng::advance(600);
        EXPECT_GT(storedProgress(1)["time"].get<long long>(), before + 15);
    }
}

// The solved answer on the completion panel: letters apart from each other, all inside
// the panel's dashed border (127 either side of its centre).
void expectSolvedLettersFit(const level::LevelScene& s) {
    const eng::Text* previous = nullptr;
    for (const auto& letter : s.solvedLetters) {
        if (!letter) {
            previous = nullptr;  // the break: line 2 starts afresh
            continue;
        }
        EXPECT_GE(letter->x - letter->width() / 2, 160 - 127) << letter->text();
        EXPECT_LE(letter->x + letter->width() / 2, 160 + 127) << letter->text();
        if (previous && std::abs(previous->y - letter->y) < 1) {
            EXPECT_GE(letter->x - letter->width() / 2, previous->x + previous->width() / 2 + 1)
                << previous->text() << letter->text();
        }
        previous = letter.get();
    }
}

TEST_F(LevelFlowTest, TheLongestSolvedAnswerFitsInsideThePanelsBorder) {
    // The built-in answer with the most characters on one line of the panel.
    long long most = 0;
    levelWhere([&](const std::string& a) {
        if (content::answerRowLines(a) == 1) most = std::max(most, util::utf8::len(a));
        return false;
    });
    const int n = levelWhere([&](const std::string& a) {
        return content::answerRowLines(a) == 1 && util::utf8::len(a) == most;
    });
    ASSERT_GT(n, 0);
    bootReturning([&](Json& b) { b["currentLevel"] = n; });
    auto s = play();
    ASSERT_NE(s, nullptr);
    solveByTaps(*s);
    ASSERT_EQ(level::stateName(s->levelState()), "complete");
    expectSolvedLettersFit(*s);
}

TEST_F(LevelFlowTest, TheLastPlayableLevelLeadsToTheGameCompleteScene) {
    // The two-line answer of the last built-in level, shown on the completion panel.
    const int twoLines = levelWhere([](const std::string& a) { return content::answerRowLines(a) == 2; });
    ASSERT_GT(twoLines, 0);
    bootReturning([&](Json& b) {
        b["currentLevel"] = twoLines;
        // Playable levels never number fewer than the built-in ones.
        b["builtIn"] = twoLines;
        b["gotLevels"] = twoLines;
    });
    auto s = play();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->levelNumber, twoLines);
    ASSERT_FALSE(s->lineBreaks.empty()) << s->model.answer;
    solveByTaps(*s);
    ASSERT_EQ(level::stateName(s->levelState()), "complete");
    EXPECT_EQ(s->solvedLines, 2);
    // The break space is not drawn; line 2 sits 28 lower.
    const size_t brk = static_cast<size_t>(s->lineBreaks.front() - 1);
    EXPECT_EQ(s->solvedLetters[brk], nullptr);
    ASSERT_NE(s->solvedLetters[0], nullptr);
    ASSERT_NE(s->solvedLetters[brk + 1], nullptr);
    EXPECT_NEAR(s->solvedLetters[brk + 1]->y - s->solvedLetters[0]->y, 28.0f, 0.01f);
    expectSolvedLettersFit(*s);
    eng::advance(2700);
    if (const char* shots = std::getenv("VIZBO_SHOTS"))
        eng::screenshot(std::string(shots) + "/completion-two-lines.png");
    EXPECT_NE(eng::findScene("gameover"), nullptr) << "the game-complete scene is loaded ahead";
    for (const auto& child : s->completionPanel->children()) {
        if (child->name == "continueButton") tapAt(child, 600);
    }
    EXPECT_EQ(eng::currentSceneName(), "gameover");
    EXPECT_EQ(setting("currentLevel"), twoLines + 1);
}

TEST_F(LevelFlowTest, TheContinueButtonWaitsForTheNextScene) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    solveByTaps(*s);
    std::shared_ptr<eng::DisplayObject> button;
    for (const auto& child : s->completionPanel->children()) {
        if (child->name == "continueButton") button = child;
    }
    ASSERT_NE(button, nullptr);
    // Solved: score and time stand still from now on.
    const long long score = live(*s, "score"), time = live(*s, "time");
    eng::advance(1000);
    EXPECT_EQ(live(*s, "score"), score);
    EXPECT_EQ(live(*s, "time"), time);
    EXPECT_EQ(eng::findScene("app2"), nullptr);
    tapAt(button, 300);
    EXPECT_EQ(eng::currentSceneName(), "app");
    eng::advance(1700);
    EXPECT_NE(eng::findScene("app2"), nullptr);  // loaded ahead, not shown
    EXPECT_EQ(eng::currentSceneName(), "app");
    EXPECT_EQ(live(*s, "score"), score);
    EXPECT_EQ(live(*s, "time"), time);
    tapAt(button, 300);
    EXPECT_EQ(eng::currentSceneName(), "app2");
}

TEST_F(LevelFlowTest, MilestonesAndTheInterstitialGoThroughTheServices) {
    struct Case {
        int level;
        long long counterBefore;
        bool achievement, interstitial;
    } cases[] = {{5, 0, true, false}, {6, 5, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        bootReturning([&](Json& b) {
            b["currentLevel"] = c.level;
            b["interstitialCnt"] = c.counterBefore;
            b["totalScore"] = 100;
        });
        auto s = play();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(eng::currentSceneName(), "app");  // draws 3 to 5
        testing::internal::CaptureStderr();
        solveByTaps(*s);
        eng::advance(400);
        const std::string log = testing::internal::GetCapturedStderr();
        const long long total = setting("totalScore");
        EXPECT_EQ(total, 100 + live(*s, "score"));
        EXPECT_NE(log.find("leaderboard " + services::leaderboardId() + " score " + std::to_string(total)),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("unlock achievement") != std::string::npos, c.achievement) << log;
        // The desktop's test interstitial has loaded by now and comes up.
        EXPECT_EQ(log.find("ads: displayed interstitial") != std::string::npos, c.interstitial) << log;
        EXPECT_EQ(setting("interstitialCnt"), c.interstitial ? 0 : c.counterBefore + 1);
    }
}

TEST_F(LevelFlowTest, TheTutorialLevelHasNoClock) {
    boot();
    ASSERT_TRUE(ctx.firstRun);
    auto s = play();
    ASSERT_NE(s, nullptr);
    eng::advance(8000);
    EXPECT_EQ(live(*s, "time"), 0);
    EXPECT_EQ(live(*s, "score"), 1000);
    EXPECT_EQ(s->bounceCount, 0);
}

TEST_F(LevelFlowTest, ThePromptIsConsultedOnlyWithThePopupFlag) {
    for (int popup : {0, 1}) {
        SCOPED_TRACE(popup);
        bootReturning();
        ctx.popup = popup;
        ctx.rateTimer = eng::now() - 800000;
        auto s = play();
        ASSERT_NE(s, nullptr);
        eng::advance(100);
        // One of the two prompts is drawn; neither has been accepted yet.
        EXPECT_EQ(eng::alertOpen(), popup == 1);
        if (popup == 1) {
            EXPECT_GT(ctx.rateTimer, eng::now() - 1000);
        }
    }
}

}  // namespace
