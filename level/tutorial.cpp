// The first-run tutorial on level id 1: a panel of three pages, a tour of the four
// photos and an answer that fills itself in. While it runs the level is inert; the
// tutorial button is the one control that acts.
#include <string>
#include <vector>

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/layout.h"
#include "level/level_scene.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace level {

struct TutorialParts {
    std::shared_ptr<eng::Image> bg;
    std::shared_ptr<eng::Text> title;
    std::shared_ptr<eng::Group> para1;
    std::shared_ptr<eng::Image> btn;
    std::shared_ptr<eng::Text> btnTxt1, btnTxt2;  // label: shadow, face
    bool touring = false;                         // the photo tour runs; the panel is away
    bool finished = false;                        // "Haydi Oyuna!" pressed: the next scene is on its way
    bool turning = false;                         // page 3 is due
};

namespace {

constexpr double kTourStep = 3000;  // per photo
constexpr float kPanelLift = -30;   // the whole panel sits this much higher

const char* const kPage1Text = "Bu oyunda hepsinin ortak noktası olan dört resim göreceksin...";
const char* const kPage2Text =
    "Resme tıklamayı dene! Halen ne olduğunu bilemediysen, Facebook ile paylaşabilir veya bomba tuşu ile "
    "yardım alabilirsin...";
const char* const kPage3Text =
    "Yardım için altına ihtiyacın var. Başlangıç için biraz sana altın verdik, cevabı hızlı çözersen daha "
    "çok altın alırsın. Daha fazlasını üstteki altına tıklayarak kazanabilirsin";

const std::vector<std::string> kTourTitles{"Bulmaca", "Sorgu", "Çizgiler", "İptal işareti"};
const std::vector<std::string> kTourCaptions{"Çaprazlayarak kazanma", "Çapraz sorgulama", "Çapraz çizgiler",
                                             "Çarpı/Çapraz"};

// Far enough left that no part of the panel shows in a wide screen's margin.
float offscreenLeft() {
    return -eng::visibleContentWidth() - 20;
}

void setPage(LevelScene& scene, const std::string& title, const std::string& text, const std::string& label,
             bool lastPage) {
    TutorialParts& t = *scene.tutorialParts;
    t.title->setText(title);
    if (t.para1) t.para1->removeSelf();
    eng::ParagraphParams para;
    para.text = text;
    para.font = scene.ctx.font();
    // Page 3 is set at 20 or 18 where that fits; its text needs six lines at 18 and would
    // then touch the title and the button, so 17 and 16 stand behind them. It keeps inside
    // the panel's dashed border (about 258 wide) and uses the room down to the button.
    para.sizes = lastPage ? std::vector<float>{16, 17, 18, 20} : std::vector<float>{20};
    para.width = lastPage ? 246 : 250;
    para.height = lastPage ? 88 : 80;
    para.lineSpacing = -2;
    t.para1 = eng::newParagraph(nullptr, para);
    t.para1->x = 160;
    t.para1->y = 210;
    t.para1->name = "tutorialText";
    // Between the title and the button, so the button stays on top for touches.
    scene.tutorialPanel->insert(t.para1, 2);
    t.btnTxt1->setText(label);
    t.btnTxt2->setText(label);
}

}  // namespace

void LevelScene::buildTutorial() {
    auto& g = ctx;
    const std::string& font = g.font();
    tutorialParts = std::make_shared<TutorialParts>();
    TutorialParts& t = *tutorialParts;

    // The labels belong to the display positions: they describe what level id 1 shows there.
    tourTitles = kTourTitles;
    tourCaptions = kTourCaptions;
    for (size_t i = 0; i < photoCards.size() && i < kTourTitles.size(); ++i) {
        PhotoCard& card = photoCards[i];
        if (card.txt3) {
            card.txt3->setText(kTourTitles[i]);
            card.txt3->alpha = 0;
        }
        if (card.txt4) {
            card.txt4->setText(kTourCaptions[i]);
            card.txt4->alpha = 0;
        }
    }

    eng::Group* panel = tutorialPanel.get();
    panel->name = "tutorialPanel";
    t.bg = eng::newImage(panel, "images/cluebg.png", 300, 220);
    t.bg->x = 160;
    t.bg->y = 217;
    t.title = eng::newText(panel, "", 160, 146, font, 32);
    t.title->name = "tutorialTitle";
    t.btn = eng::newImage(panel, "images/green_btn.png", 160, 40);
    t.btn->x = 160;
    t.btn->y = 284;
    t.btn->name = "tutorialButton";
    t.btnTxt1 = eng::newText(panel, "", 161, 285, font, 20);
    t.btnTxt1->color = {40, 40, 40};
    t.btnTxt2 = eng::newText(panel, "", 160, 284, font, 20);
    t.btn->addTouchListener(
        [this](eng::DisplayObject&, const eng::Touch& touch) { return onTutorialTap(touch); });
    setPage(*this, "Hoş geldin!", kPage1Text, "Göster!", false);

    setState(LevelState::Welcome);
    panel->x = offscreenLeft();
    panel->y = kPanelLift;
}

void LevelScene::slideInTutorial() {
    if (!tutorialParts) return;
    fadeTo(viewRef(), 0.15f, eng::timing(600, 0, eng::Easing::InOutExpo));
    auto p = eng::timing(600, 0, eng::Easing::InOutExpo);
    p.x = 0;
    tween(tutorialPanel, p);
    shell::playEffect(shell::sound::kWoosh);
}

bool LevelScene::onTutorialTap(const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended || !tutorialParts) return true;
    TutorialParts& t = *tutorialParts;
    shell::doink(t.btn);
    shell::doink(t.btnTxt1);
    shell::doink(t.btnTxt2);
    shell::playEffect(shell::sound::kBack);

    // A second tap before the panel has left, or after the last page was pressed, would
    // start a second tour or a second scene change.
    if (t.finished) return true;
    if (model.in(LevelState::Welcome) && !t.touring) {
        t.touring = true;
        photoTour();
    }
    if (model.in(LevelState::Done)) {
        t.finished = true;
        ctx.firstRun = false;
        eng::publishState("firstRun", 0.0);
        showNextScene();
        return true;
    }
    if (model.in(LevelState::BombDemo) && !t.turning) {
        t.turning = true;
        after(10, [this] {
            setPage(*this, "Altınlar", kPage3Text, "Haydi Oyuna!", true);
            setState(LevelState::Done);
        });
    }
    return true;
}

// One photo's turn in the tour, from `s` ms after it started: enlarged with its title
// and caption, then back in its place.
void LevelScene::tourPhoto(int i, double s) {
    const double T = kTourStep;
    const size_t index = static_cast<size_t>(i - 1);
    auto others = [this, index](float alpha, double time) {
        for (size_t j = 0; j < photoCards.size(); ++j) {
            if (j != index) fadeTo(photoCards[j].group, alpha, eng::timing(time));
        }
    };

    after(500 + s, [this, i, index, others] {
        PhotoCard& card = photoCards[index];
        if (!card.group) return;
        card.group->toFront();
        float zx = 0, zy = 0, scale = 2.5f;
        zoomTarget(i, zx, zy, scale);
        // A little higher than a player's zoom, so the title and caption fit below.
        auto p = eng::timing(800);
        p.alpha = 1;
        p.xScale = p.yScale = scale;
        p.x = zx;
        p.y = zy - 40;
        tween(card.group, p);
        fadeTo(mainLayer, 0.15f, eng::timing(800));
        others(0.15f, 800);
    });
    after(700 + s, [] { shell::swipe(); });
    after(T / 2 + s, [this, index] {
        PhotoCard& card = photoCards[index];
        fadeTo(card.txt3, 1, eng::timing(800));
        fadeTo(card.txt4, 1, eng::timing(800));
    });
    after(T / 2 + 300 + s, [] { shell::playEffect(shell::sound::kRing); });
    after(T + s, [this, index, others] {
        PhotoCard& card = photoCards[index];
        if (!card.group) return;
        auto p = eng::timing(800);
        p.xScale = p.yScale = 1;
        p.x = card.restX;
        p.y = card.restY;
        tween(card.group, p);
        fadeTo(card.txt3, 0, eng::timing(800));
        fadeTo(card.txt4, 0, eng::timing(800));
        others(1, 800);
    });
    after(T + 200 + s, [] { shell::swipe(); });
}

void LevelScene::photoTour() {
    const double T = kTourStep;

    after(50, [this] {
        auto p = eng::timing(400, 0, eng::Easing::InOutExpo);
        p.x = offscreenLeft();
        tween(tutorialPanel, p);
        fadeTo(viewRef(), 1, eng::timing(400));
    });

    for (int i = 1; i <= static_cast<int>(photoCards.size()) && i <= 4; ++i) tourPhoto(i, (i - 1) * T);

    after(4 * T, [this] { fadeTo(mainLayer, 1, eng::timing(400)); });

    after(4 * T + 400, [this] {
        // The flags stay in this instance: nothing here saves, so the first real visit to
        // level 1 starts from the stored (empty) row.
        for (int k = 1; k <= model.answerLength; ++k) {
            if (!model.slots[static_cast<size_t>(k - 1)].letter) continue;
            after(k * 200.0, [this, k] {
                model.flag(k);
                restoreRevealedLetters();
            });
        }
        after(model.answerLength * 200.0 + 800, [] { shell::playEffect(shell::sound::kSolved); });
    });

    after(4 * T + 700, [this] {
        shell::playEffect(shell::sound::kWoosh);
        setPage(*this, "Takıldın mı?", kPage2Text, "Sonraki!", false);
        setState(LevelState::BombDemo);
    });

    after(4 * T + 2800, [this] {
        auto p = eng::timing(400, 0, eng::Easing::InOutExpo);
        p.x = 0;
        tween(tutorialPanel, p);
        fadeTo(viewRef(), 0.15f, eng::timing(500));
    });
}

}  // namespace level
