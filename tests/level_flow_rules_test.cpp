// The rules of the level clock, the hint menu and the completion, without a scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/flow_rules.h"
#include "services/interstitial.h"
#include "util/utf8.h"

namespace {

TEST(LevelFlowRules, TimeReadsHoursMinutesSeconds) {
    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"},    {9, "0:00:09"},      {59, "0:00:59"},       {60, "0:01:00"},
        {75, "0:01:15"},   {600, "0:10:00"},    {3599, "0:59:59"},     {3600, "1:00:00"},
        {3725, "1:02:05"}, {36000, "10:00:00"}, {360000, "100:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(level::formatLevelTime(c.seconds), c.text) << c.seconds;
}

TEST(LevelFlowRules, ScoreStopsAtZero) {
    EXPECT_EQ(level::clampScore(1 - 1), 0);
    EXPECT_EQ(level::clampScore(0 - 1), 0);
    EXPECT_EQ(level::clampScore(20 - 30), 0);
    EXPECT_EQ(level::clampScore(999), 999);
}

TEST(LevelFlowRules, AffordableWithAtLeastTheCost) {
    for (int row = 1; row <= 4; ++row) {
        const int cost = level::hintCost(row);
        EXPECT_TRUE(level::canAfford(cost, cost)) << row;
        EXPECT_FALSE(level::canAfford(cost - 1, cost)) << row;
        EXPECT_TRUE(level::canAfford(cost + 1, cost)) << row;
    }
    EXPECT_EQ(level::hintCost(1), 40);
    EXPECT_EQ(level::hintCost(2), 30);
    EXPECT_EQ(level::hintCost(3), 20);
    EXPECT_EQ(level::hintCost(4), 90);
    // The cancel row passes with an empty purse.
    EXPECT_TRUE(level::canAfford(0, level::hintCost(5)));
}

TEST(LevelFlowRules, BombTakesTwoThenTheLastFiller) {
    // Eight fillers, five removed: three left.
    EXPECT_EQ(level::fillersToRemove(8, 5), 2);
    EXPECT_EQ(level::fillersToRemove(8, 7), 1);
    EXPECT_EQ(level::fillersToRemove(8, 8), 0);
    EXPECT_EQ(level::fillersToRemove(8, 9), 0);  // a stored count beyond the board
    EXPECT_EQ(level::fillersToRemove(8, 0), 2);
    EXPECT_FALSE(level::bombRowDimmed(6, 7, 14));
    EXPECT_TRUE(level::bombRowDimmed(6, 8, 14));
}

TEST(LevelFlowRules, RevealNeverFillsTheLastEmptyLetterSlot) {
    // letterCount, filledLetters, may reveal, row dimmed
    struct Case {
        int letters, filled;
        bool reveal, dimmed;
    } cases[] = {
        {6, 0, true, false},  {6, 4, true, false},  // two empty
        {6, 5, false, true},                        // one empty: dimmed, refused
        {6, 6, false, false},                       // none empty: full alpha, refused
        {1, 0, false, true},                        // a one-letter answer is never revealed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(level::canRevealLetter(c.letters, c.filled), c.reveal) << c.letters << "/" << c.filled;
        EXPECT_EQ(level::revealRowDimmed(c.letters, c.filled), c.dimmed) << c.letters << "/" << c.filled;
    }
    EXPECT_TRUE(level::clueRowDimmed(1));
    EXPECT_FALSE(level::clueRowDimmed(0));
}

TEST(LevelFlowRules, SolvedAnswerOnOneLineIsCentred) {
    auto chars = util::utf8::chars("KEDİ YÜZÜ");
    auto places = level::solvedLayout(chars, 0);
    ASSERT_EQ(places.size(), 9u);
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_TRUE(places[i].drawn);
        EXPECT_EQ(places[i].line, 1);
        EXPECT_EQ(places[i].wave, static_cast<int>(i) + 1);
        EXPECT_FLOAT_EQ(places[i].x, (static_cast<float>(i) - 4.0f) * level::kSolvedPitch);
    }
}

TEST(LevelFlowRules, SolvedAnswerBreaksAtTheFirstBreakOnly) {
    // Three words broken twice in the answer row: everything after the first break goes
    // on the second line, the later space is drawn.
    auto chars = util::utf8::chars("AAAAAAAAAA BBBBBBBBBBBBB CC");
    const int firstBreak = 11;
    auto places = level::solvedLayout(chars, firstBreak);
    ASSERT_EQ(places.size(), chars.size());
    EXPECT_FALSE(places[10].drawn);
    EXPECT_EQ(places[10].wave, 1);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(places[static_cast<size_t>(i - 1)].line, 1);
        EXPECT_EQ(places[static_cast<size_t>(i - 1)].wave, i);
    }
    // Line 2: 16 characters, the inner space included, centred on its own.
    EXPECT_EQ(places[11].line, 2);
    EXPECT_EQ(places[11].wave, 2);
    EXPECT_TRUE(places[24].drawn);
    EXPECT_EQ(places[24].line, 2);
    EXPECT_FLOAT_EQ(places[11].x, -7.5f * level::kSolvedPitch);
    EXPECT_FLOAT_EQ(places.back().x, 7.5f * level::kSolvedPitch);
    EXPECT_FLOAT_EQ(places[0].x, -4.5f * level::kSolvedPitch);
    EXPECT_EQ(places.back().wave, 17);
}

TEST(LevelFlowRules, InterstitialNeedsTheDrawBelowTheCounterAndABanner) {
    EXPECT_FALSE(services::interstitialDue(3, 3, 1));
    EXPECT_TRUE(services::interstitialDue(3, 4, 1));
    EXPECT_FALSE(services::interstitialDue(3, 4, 0));
    EXPECT_TRUE(services::interstitialDue(5, 6, 1));  // in "app" certain from 6 on
    EXPECT_FALSE(services::interstitialDue(8, 8, 1));
    // The two level scenes draw from their own ranges.
    const std::pair<const char*, services::DrawRange> ranges[] = {
        {"app", {3, 5}}, {"app2", {3, 8}}, {"", {3, 5}}};
    for (const auto& [scene, want] : ranges) {
        EXPECT_EQ(services::interstitialRange(scene).low, want.low) << scene;
        EXPECT_EQ(services::interstitialRange(scene).high, want.high) << scene;
    }
}

TEST(LevelFlowRules, LevelScenesTakeTurnsUntilTheLastPlayableLevel) {
    using S = shell::SceneName;
    EXPECT_EQ(level::sceneAfter(2, 729, S::App), S::App2);
    EXPECT_EQ(level::sceneAfter(3, 729, S::App2), S::App);
    EXPECT_EQ(level::sceneAfter(729, 729, S::App), S::App2);
    EXPECT_EQ(level::sceneAfter(730, 729, S::App), S::Gameover);
    EXPECT_EQ(level::sceneAfter(730, 729, S::App2), S::Gameover);
}

}  // namespace
