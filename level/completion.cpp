// The right answer: completion panel, coin award and the way to the next scene.
#include <algorithm>
#include <memory>
#include <string>

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/flow_rules.h"
#include "level/level_scene.h"
#include "services/interstitial.h"
#include "services/services.h"
#include "services/toast.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace level {

struct CompletionParts {
    std::shared_ptr<eng::Image> bg, button;
    std::shared_ptr<eng::Text> title, txt1, txt2, loadtext;
    std::vector<std::shared_ptr<eng::Text>> labels, values;  // rows 1..6
    std::vector<float> drawnY;  // by answer position: the height the letter was drawn at
    std::vector<int> wave;      // by answer position: its step in the letter hop
    bool leaving = false;       // the next scene has been asked for
    bool ready = false;         // the next scene is loaded: the loading label stays away
};

namespace {

constexpr float kPanelCentreX = 160;
constexpr float kTitleY = 88;
constexpr float kSolvedY = 132;
// The solved answer keeps inside the panel's dashed border (127 either side of the
// centre) with a little air, and its letters keep a gap between them.
constexpr float kSolvedHalfRoom = 122;
constexpr float kSolvedLetterGap = 3;
constexpr float kSolvedSize = 32;
constexpr float kFirstRowY = 200;
constexpr float kRowGap = 25;
constexpr float kValueOffset = 40;
constexpr float kCoinRowY = 368;
constexpr float kButtonY = 383;
constexpr double kPrepareDelay = 2590;
constexpr long long kLevelAward = 10;  // five coins of two
const char* const kRowLabels[6] = {
    "Süre: ", "Çevrilen: ", "Gösterilen: ", "Kaldırılan: ", "Hatalı: ", "Puan: "};

}  // namespace

void LevelScene::rightAnswer() {
    // Completion runs once per visit.
    if (model.in(LevelState::Complete)) return;
    setState(LevelState::Complete);
    // An achievement's note would lie over "Tebrikler!": it comes once the panel is gone.
    services::holdToasts(true);
    services::levelSolved(ctx.settings, {interstitialLow, interstitialHigh});
    shell::playEffect(shell::sound::kSolved);
    fadeTo(viewRef(), 0.15f, eng::timing(300));
    eng::TweenParams up = eng::timing(400, 0, eng::Easing::InOutExpo);
    up.y = 0;
    tween(completionPanel, up);
    completeLevel();
}

void LevelScene::buildCompletionPanel() {
    auto& g = ctx;
    const std::string& font = g.font();
    eng::Group* panel = completionPanel.get();
    completionParts = std::make_shared<CompletionParts>();
    CompletionParts& c = *completionParts;

    c.bg = eng::newImage(panel, "images/optbg.png", 300, 360);
    c.bg->x = kPanelCentreX;
    c.bg->y = 240;
    c.bg->name = "completionBg";
    c.title = eng::newText(panel, "Tebrikler!", kPanelCentreX, kTitleY + g.o, font, 32);
    c.title->color = eng::Color{255, 255, 255};
    c.title->name = "completionTitle";

    // The solved answer, broken where the answer row first broke.
    const int firstBreak = lineBreaks.empty() ? 0 : lineBreaks.front();
    std::vector<SolvedPlace> places = solvedLayout(model.answerChars, firstBreak);
    solvedLetters.assign(places.size(), nullptr);
    c.drawnY.assign(places.size(), 0);
    c.wave.assign(places.size(), 0);
    solvedLines = 1;
    for (size_t i = 0; i < places.size(); ++i) {
        const SolvedPlace& s = places[i];
        c.wave[i] = s.wave;
        if (!s.drawn) continue;
        if (s.line == 2) solvedLines = 2;
        const float y = kSolvedY + (s.line == 2 ? kSolvedLineGap : 0.0f);
        auto t = eng::newText(panel, model.answerChars[i], kPanelCentreX + s.x, y, font, kSolvedSize);
        t->color = eng::Color{255, 150, 0};
        t->name = "solved" + std::to_string(i + 1);
        solvedLetters[i] = t;
        c.drawnY[i] = y;
    }
    fitSolvedLetters(places);

    for (int row = 1; row <= 6; ++row) {
        const bool last = row == 6;
        const float y = kFirstRowY + kRowGap * static_cast<float>(row - 1) + (last ? 3.0f : 0.0f) + g.o;
        const float size = last ? 20.0f : 16.0f;
        auto label =
            eng::newText(panel, kRowLabels[row - 1], kPanelCentreX, y, font, size, eng::Align::Right);
        label->color = eng::Color{255, 255, 255};
        auto value =
            eng::newText(panel, "Test", kPanelCentreX + kValueOffset, y, font, size, eng::Align::Left);
        value->color = eng::Color{255, 222, 0};
        value->name = "stat" + std::to_string(row);
        c.labels.push_back(label);
        c.values.push_back(value);
    }

    c.button = eng::newImage(panel, "images/green_btn.png", 200, 50);
    c.button->x = kPanelCentreX;
    c.button->y = kButtonY;
    c.button->alpha = 0;  // takes no touches until the next scene is ready
    c.button->name = "continueButton";
    c.button->addTouchListener(
        [this](eng::DisplayObject&, const eng::Touch& touch) { return onContinueTap(touch); });
    c.txt1 = eng::newText(panel, "Devam", kPanelCentreX - 1, kButtonY - 1 + g.o, font, 22);
    c.txt1->color = eng::Color{40, 30, 20};
    c.txt1->alpha = 0;
    c.txt2 = eng::newText(panel, "Devam", kPanelCentreX, kButtonY + g.o, font, 22);
    c.txt2->color = eng::Color{255, 255, 255};
    c.txt2->alpha = 0;
    c.loadtext = eng::newText(panel, "Yükleniyor...", kPanelCentreX, kButtonY + g.o, font, 18);
    c.loadtext->color = eng::Color{255, 255, 255};
    c.loadtext->alpha = 0;
    c.loadtext->name = "loadtext";
}

// Sets the letters of each line side by side with a small gap, centred, and every letter
// smaller, as one, when the longer line would run past the border.
void LevelScene::fitSolvedLetters(const std::vector<SolvedPlace>& places) {
    std::vector<size_t> lines[2];
    for (size_t i = 0; i < places.size(); ++i)
        if (solvedLetters[i]) lines[places[i].line == 2 ? 1 : 0].push_back(i);
    auto lineWidth = [this](const std::vector<size_t>& line) {
        float w = 0;
        for (size_t i : line) w += solvedLetters[i]->width();
        return line.empty() ? 0.0f : w + kSolvedLetterGap * static_cast<float>(line.size() - 1);
    };
    float size = kSolvedSize;
    // The font's width does not follow its size exactly: a few tries at most.
    for (int tries = 0; tries < 4; ++tries) {
        const float span = std::max(lineWidth(lines[0]), lineWidth(lines[1]));
        if (span <= 2 * kSolvedHalfRoom) break;
        size *= std::max(0.5f, 2 * kSolvedHalfRoom / span - 0.01f);
        for (const auto& t : solvedLetters)
            if (t) t->size = size;
    }
    for (const auto& line : lines) {
        float x = kPanelCentreX - lineWidth(line) / 2;
        for (size_t i : line) {
            const float w = solvedLetters[i]->width();
            solvedLetters[i]->x = x + w / 2;
            x += w + kSolvedLetterGap;
        }
    }
}

void LevelScene::completeLevel() {
    auto& g = ctx;
    auto& settings = g.settings;
    const Progress& p = model.progress;
    const std::string time = formatLevelTime(p.time);
    const long long score = p.score;

    settings.addTotalScore(score);
    services::setHighScore(settings.totalScore());
    services::unlockLevelAchievement(levelNumber);

    if (completionParts) {
        const std::string values[6] = {time,
                                       std::to_string(p.flipped),
                                       std::to_string(p.revealed),
                                       std::to_string(p.removed),
                                       std::to_string(p.wrong),
                                       std::to_string(score)};
        for (size_t i = 0; i < 6 && i < completionParts->values.size(); ++i) {
            completionParts->values[i]->setText(values[i]);
        }
    }

    // The award is saved at once (below); the counter shows it coin by coin, two for
    // each coin that lands, the last one reaching the stored balance.
    const long long shownBefore = session.coins();
    // Five coins fly in from the left, then one by one up to the coin counter.
    coinFlight = eng::newGroup(completionPanel.get());
    coinFlight->name = "coinFlight";
    coinFlight->x = -300;
    coinFlight->y = kCoinRowY;
    float counterX = 295, counterY = 19;
    if (hud.coinText2) hud.coinText2->localToContent(0, 0, counterX, counterY);
    for (int k = 1; k <= 5; ++k) {
        auto coin = eng::newImage(coinFlight.get(), "images/coin.png", 36, 40);
        coin->x = 50.0f * static_cast<float>(k - 1);
        coin->name = "awardCoin" + std::to_string(k);

        eng::TweenParams in = eng::timing(100, 200 + 100.0 * k);
        in.rotation = static_cast<float>(eng::randomInt(-20, 60));
        in.x = kPanelCentreX + 50.0f * static_cast<float>(k - 3) - coinFlight->x;
        tween(coin, in);

        after(100 + 150.0 * k, [] { shell::swipe(); });
        after(1500 + 150.0 * k, [] { shell::swipe(); });

        // The counter, in the coin group's own frame (the panel is in place by then).
        eng::TweenParams away = eng::timing(300, 1500 + 150.0 * k, eng::Easing::InOutExpo);
        away.x = counterX - coinFlight->x;
        away.y = counterY - coinFlight->y;
        away.xScale = 0.3f;
        away.yScale = 0.3f;
        away.alpha = 0;
        away.onComplete = bind([this, k, shownBefore] {
            shell::playEffect(shell::sound::kCoinUp);
            coins = k == 5 ? session.coins() : std::min(session.coins(), shownBefore + kLevelAward / 5 * k);
            showCoins();
            // A slow frame can bring the last coin home after the next scene is ready.
            if (completionParts && !completionParts->ready)
                fadeTo(completionParts->loadtext, 1, eng::timing(100));
        });
        tween(coin, away);
    }

    // The record, the award and the level advance are saved together, so that leaving
    // at any moment after the right answer keeps all three.
    session.award(kLevelAward);
    settings.setCurrentLevel(settings.currentLevel() + 1);
    session.save(SavePoint::Completion, model.progress, model.flags);
    after(kPrepareDelay, [this] { prepareNextLevel(); });
}

void LevelScene::prepareNextLevel() {
    auto& settings = ctx.settings;
    const shell::SceneName next = sceneAfter(settings.currentLevel(), settings.gotLevels(), sceneId());
    eng::loadScene(shell::sceneName(next));
    if (completionParts) {
        CompletionParts& c = *completionParts;
        c.ready = true;
        fadeTo(c.loadtext, 0, eng::timing(40));
        fadeTo(c.button, 1, eng::timing(300, 50, eng::Easing::InOutExpo));
        fadeTo(c.txt1, 1, eng::timing(300, 50, eng::Easing::InOutExpo));
        fadeTo(c.txt2, 1, eng::timing(300, 50, eng::Easing::InOutExpo));
    }
    session.save(SavePoint::Completion, model.progress, model.flags);
}

bool LevelScene::onContinueTap(const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    shell::playEffect(shell::sound::kButton);
    if (completionParts) shell::doink(completionParts->button);
    showNextScene();
    return true;
}

void LevelScene::showNextScene() {
    // A second tap while the next scene slides in would start a second transition.
    if (completionParts) {
        if (completionParts->leaving) return;
        completionParts->leaving = true;
    }
    auto& settings = ctx.settings;
    const shell::SceneName next = sceneAfter(settings.currentLevel(), settings.gotLevels(), sceneId());
    if (next == shell::SceneName::Gameover) {
        eng::gotoScene(shell::sceneName(next), eng::Effect::FlipFadeOutIn, 100);
    } else {
        eng::gotoScene(shell::sceneName(next), eng::Effect::FromRight, 100);
    }
}

void LevelScene::bounceSolvedLetters() {
    if (!completionParts) return;
    const float o = ctx.o;
    CompletionParts& c = *completionParts;
    for (size_t i = 0; i < solvedLetters.size(); ++i) {
        const auto& letter = solvedLetters[i];
        if (!letter) continue;
        const float rest = c.drawnY[i] + 4 + o;
        const double p = c.wave[i];
        eng::TweenParams up = eng::timing(50, 50 * p);
        up.y = rest - 5;
        tween(letter, up);
        eng::TweenParams down = eng::timing(50, 50 * p + 100);
        down.y = rest;
        tween(letter, down);
    }
}

}  // namespace level
