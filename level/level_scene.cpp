// The level scene's frame: module load, view build, entering and leaving, the HUD,
// the back button and key, the coin icon, the overlay return and keyboard typing.
#include "level/level_scene.h"

#include <algorithm>
#include <utility>

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/layout.h"
#include "services/config.h"
#include "services/interstitial.h"
#include "services/services.h"
#include "services/toast.h"
#include "shell/functions.h"
#include "shell/globals.h"
#include "shell/sounds.h"

namespace level {

namespace {

// A text drawn twice: a dark shadow one point up and left of the light face.
std::pair<std::shared_ptr<eng::Text>, std::shared_ptr<eng::Text>> shadowText(eng::Group* parent,
                                                                             const std::string& text, float x,
                                                                             float y, float size,
                                                                             const std::string& name,
                                                                             const std::string& font) {
    auto shadow = eng::newText(parent, text, x - 1, y - 1, font, size);
    shadow->color = eng::Color{40, 30, 20};
    shadow->name = name + "1";
    auto face = eng::newText(parent, text, x, y, font, size);
    face->color = eng::Color{255, 255, 255};
    face->name = name + "2";
    return {shadow, face};
}

// Keeps a doubled label within maxWidth: the font is taken down from its size when the
// text would run into its neighbours in the top bar.
void fitLabel(eng::Text& shadow, eng::Text& face, float size, float maxWidth) {
    face.size = size;
    const float w = face.width();
    const float fitted = w > maxWidth && w > 0 ? size * maxWidth / w : size;
    face.size = fitted;
    shadow.size = fitted;
}

// Room for the level title between the back button and the coin icon, and for the
// coin counter between the icon and the screen's edge.
constexpr float kTitleWidth = 160;
constexpr float kCoinTextWidth = 44;

}  // namespace

LevelScene::LevelScene(shell::Context& context, std::string name, int low, int high)
    : ctx(context),
      moduleName(std::move(name)),
      interstitialLow(low),
      interstitialHigh(high),
      session(context.settings) {}

LevelScene::~LevelScene() = default;

std::shared_ptr<LevelScene> LevelScene::make(shell::Context& context, const std::string& name, int low,
                                             int high) {
    auto scene = std::make_shared<LevelScene>(context, name, low, high);
    scene->load();
    return scene;
}

void LevelScene::load() {
    selectLevel();
    loadStored();
    generateBoard();
    setupPhotos();
    double now = eng::now();
    lastTickTime = now;
    lastBounceTime = now - 2000;
    bounceCount = 1;
    levelActive = false;
    coins = session.coins();
    eng::log("clevel: " + std::to_string(levelNumber));
}

float LevelScene::offRightX() {
    return eng::visibleContentWidth() + 20;
}

float LevelScene::offBelowY() {
    return eng::visibleContentHeight() + 20;
}

void LevelScene::create() {
    auto& g = ctx;
    eng::Group& v = view();

    mainLayer = eng::newGroup();
    mainLayer->name = "mainLayer";
    playArea = eng::newGroup();
    playArea->name = "playArea";
    tileRows = eng::newGroup(playArea.get());
    tileRows->name = "tileRows";
    answerLines = eng::newGroup(playArea.get());
    answerLines->name = "answerLines";
    tileRowGroups.clear();
    answerLineGroups.clear();
    for (int i = 0; i < 3; ++i) {
        tileRowGroups.push_back(eng::newGroup(tileRows.get()));
        answerLineGroups.push_back(eng::newGroup(answerLines.get()));
    }
    photoPanel = eng::newGroup();
    photoPanel->name = "photoPanel";
    promoPanel = eng::newGroup();
    promoPanel->name = "promoPanel";
    // The panels outside the view, bottom to top.
    hintMenu = eng::newGroup(&eng::topLayer());
    hintMenu->name = "hintMenu";
    completionPanel = eng::newGroup(&eng::topLayer());
    completionPanel->name = "completionPanel";
    tutorialPanel = eng::newGroup(&eng::topLayer());
    tutorialPanel->name = "tutorialPanel";

    // The order matters: the answer row sits on the board's top edge, the completion
    // panel reads the row's line breaks, the restores need tiles and slots, and the
    // photos must end up above the main layer so that an enlarged one covers it.
    v.insert(mainLayer);
    buildHud();
    layoutBoard();
    v.insert(photoPanel);
    buildPhotos();
    layoutAnswerRow();
    buildHintMenu();
    buildCompletionPanel();
    v.insert(promoPanel);
    buildPromoPanel();
    restoreRevealedLetters();
    restoreRemovedTiles();
    completionPanel->y = offBelowY();
    fitPlayArea();
    mainLayer->insert(playArea);
    hintMenu->x = offRightX();
    mainLayer->toFront();
    photoPanel->toFront();
    if (g.firstRun) buildTutorial();
}

void LevelScene::fitPlayArea() {
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    auto extend = [&](float x, float y, float halfW, float halfH) {
        l = std::min(l, x - halfW);
        r = std::max(r, x + halfW);
        t = std::min(t, y - halfH);
        b = std::max(b, y + halfH);
    };
    for (const TileView& tile : tiles)
        extend(tile.rect->x, tile.rect->y, tile.rect->width() / 2, tile.rect->height() / 2);
    for (size_t i = 0; i < slots.size(); ++i) {
        const SlotView& slot = slots[i];
        if (model.slots[i].letter)
            extend(slot.box->x, slot.box->y, slot.box->width() / 2, slot.box->height() / 2);
    }
    if (l > r) return;
    PlayFit fit = playAreaFit(l, t, r, b, eng::visibleContentWidth(), ctx.yO);
    playArea->xScale = playArea->yScale = fit.scale;
    playArea->x = fit.x;
    playArea->y = fit.y;
}

void LevelScene::buildHud() {
    auto& g = ctx;
    HudPlaces p = hudPlaces(g.xO, g.yO, g.o);
    eng::Group* layer = mainLayer.get();
    auto image = [layer](const std::string& file, float w, float h, float x, float y,
                         const std::string& name) {
        auto img = eng::newImage(layer, file, w, h);
        img->x = x;
        img->y = y;
        img->name = name;
        return img;
    };
    // The square background covers the letterbox margins; on screens taller than it
    // it grows so that no bare band shows between it and the bars.
    const float bgSide = std::max({576.0f, eng::visibleContentHeight(), eng::visibleContentWidth()});
    hud.bg = image("images/bg.jpg", bgSide, bgSide, p.bgX, p.bgY, "bg");
    hud.banner = image("images/banner.png", 384, 50, p.bannerX, p.bannerY, "banner");
    hud.topbar = image("images/topbar.png", 390, 46, p.topbarX, p.topbarY, "topbar");
    hud.separator = eng::newRect(layer, p.separatorX, p.separatorY, 384, 1);
    hud.separator->fill = eng::Color{0, 0, 0};
    hud.separator->alpha = 0.6f;
    hud.separator->name = "separator";
    hud.coin = image("images/coinup.png", 22, 26, p.coinX, p.coinY, "coin");
    std::tie(hud.coinText1, hud.coinText2) =
        shadowText(layer, std::to_string(coins), p.coinTextX, p.coinTextY, 18, "coinText", ctx.font());
    std::string title = g.firstRun ? "YARDIM BÖLÜMÜ" : "Bölüm " + std::to_string(levelNumber);
    std::tie(hud.levelText1, hud.levelText2) =
        shadowText(layer, title, p.levelTextX, p.levelTextY, 22, "levelText", ctx.font());
    fitLabel(*hud.levelText1, *hud.levelText2, 22, kTitleWidth);
    fitLabel(*hud.coinText1, *hud.coinText2, 18, kCoinTextWidth);
    hud.back = image("images/back.png", 38, 27, p.backX, p.backY, "back");
    hud.bomb = image("images/bomb.png", 44, 44, p.bombStartX, p.bombY, "bomb");
    hud.fb = image("images/fb.png", 44, 44, p.fbStartX, p.fbY, "fb");
    const CluePlace clueAt = cluePlace(g.xO, g.yO, g.o, eng::visibleContentHeight());
    hud.cat = eng::newText(layer, clueCapitals(clue), clueAt.x, clueAt.y, g.font(), kClueSize,
                           clueAt.centred ? eng::Align::Center : eng::Align::Left);
    hud.cat->color = eng::Color{255, 222, 0};
    hud.cat->name = "cat";
    hud.cat->alpha = model.progress.category == 0 ? 0.0f : 1.0f;
    // A long clue is set smaller rather than run past its room; the font's width does
    // not follow its size exactly, so a second try may be needed.
    for (int tries = 0; tries < 4 && hud.cat->width() > clueAt.room; ++tries)
        hud.cat->size *= std::max(0.5f, clueAt.room / hud.cat->width() - 0.01f);

    eng::TweenParams slide = eng::timing(1000, 0, eng::Easing::InOutQuad);
    slide.x = p.bombEndX;
    tween(hud.bomb, slide);
    slide.x = p.fbEndX;
    tween(hud.fb, slide);

    eng::onRelease(hud.back, [this] { onBackTap(); });
    eng::onRelease(hud.coin, [this] { onCoinTap(); });
    eng::onRelease(hud.bomb, [this] { openHintMenu(); });
    eng::onRelease(hud.fb, [this] { onShareTap(); });
}

void LevelScene::buildPromoPanel() {
    eng::Group* panel = promoPanel.get();
    for (int area = 1; area <= 2; ++area) {
        auto r = eng::newRect(panel, 60, area == 1 ? 205.0f : 255.0f, 90, 40);
        r->name = area == 1 ? "promoLink" : "promoClose";
        r->addTouchListener(
            [this, area](eng::DisplayObject&, const eng::Touch& touch) { return onPromoTap(area, touch); });
    }
    // The image has no listener: touches on it reach the two areas beneath.
    auto img = eng::newImage(panel, "images/ad.jpg", 320, 480);
    img->x = 160;
    img->y = 240;
    panel->x = 600;
}

void LevelScene::showCoins() {
    std::string text = std::to_string(coins);
    if (!hud.coinText1 || !hud.coinText2) return;
    hud.coinText1->setText(text);
    hud.coinText2->setText(text);
    fitLabel(*hud.coinText1, *hud.coinText2, 18, kCoinTextWidth);
}

void LevelScene::setState(LevelState state) {
    model.setState(state);
    publish();
}

void LevelScene::publish() {
    if (!shown) return;
    eng::publishState("levelState", std::string(stateName(model.state())));
    eng::publishState("level", static_cast<double>(levelNumber));
    eng::publishState("levelId", static_cast<double>(levelId));
    eng::publishState("levelScene", moduleName);
}

void LevelScene::willShow() {
    bounceCount = 0;
    shown = true;
    publish();
}

void LevelScene::didShow() {
    auto& g = ctx;
    // The banner is requested by the first level scene after the title hid it.
    services::levelShown();
    // The scene we came from (the title or the previous level) is discarded, so that
    // its next use starts from the stored records.
    eng::removePreviousScene(*this, "main");
    // A short grace before the clock counts taps and letters.
    after(100, [this] { levelActive = true; });
    if (frameId == 0) {
        // Removed again when the scene exits or is destroyed.
        frameId = eng::addFrameListener([this] { levelFrame(); });
    }
    if (keyId == 0) keyId = eng::addKeyListener([this](const eng::KeyEvent& e) { return onBackKey(e); });
    if (textId == 0) textId = eng::addTextListener([this](const std::string& text) { onTextTyped(text); });
    if (g.firstRun) after(600, [this] { slideInTutorial(); });
    publish();

    // A visit that starts with every letter revealed (the show-answer hint was saved
    // but the completion never ran) could not be finished by taps: finish it now.
    if (!g.firstRun && model.in(LevelState::Main) && model.allLettersRevealed()) {
        checkAnswer();
    }
}

void LevelScene::willHide() {
    levelActive = false;
}

void LevelScene::didHide() {
    // Notes held back over the completion panel come now, over the next scene.
    if (model.in(LevelState::Complete)) services::holdToasts(false);
    if (frameId) eng::removeFrameListener(frameId);
    frameId = 0;
    if (keyId) eng::removeKeyListener(keyId);
    keyId = 0;
    if (textId) eng::removeTextListener(textId);
    textId = 0;
    shown = false;
}

void LevelScene::destroy() {
    didHide();
    for (auto* panel : {&hintMenu, &completionPanel, &tutorialPanel}) {
        if (*panel) {
            eng::cancelTweens(panel->get());
            (*panel)->removeSelf();
        }
    }
}

void LevelScene::leaveToTitle() {
    saveProgress(SavePoint::Leaving);
    shell::playEffect(shell::sound::kBack);
    setState(LevelState::Exiting);
    eng::gotoScene("start", eng::Effect::FromRight, 200);
}

void LevelScene::onBackTap() {
    if (!model.in(LevelState::Main)) return;
    shell::doink(hud.back);
    leaveToTitle();
}

bool LevelScene::onBackKey(const eng::KeyEvent& event) {
    if (event.key != eng::Key::Back || event.phase != eng::KeyPhase::Up || !model.in(LevelState::Main))
        return false;
    if (keyId) eng::removeKeyListener(keyId);
    keyId = 0;
    leaveToTitle();
    return true;
}

void LevelScene::onCoinTap() {
    if (!model.in(LevelState::Main)) return;
    shell::doink(hud.coin);
    shell::playEffect(shell::sound::kSpent);
    openShop();
}

void LevelScene::overlayEnded(const std::string& /*overlayName*/) {
    eng::TweenParams back = eng::timing(200);
    back.alpha = 1;
    tween(viewRef(), back);
    setState(LevelState::Main);
    coins = session.coins();
    showCoins();
}

void LevelScene::onShareTap() {
    if (!shell::ENABLEFACEBOOK) {
        eng::log("facebook not init.. return");
        return;
    }
    if (!model.in(LevelState::Main)) return;
    auto& g = ctx;
    shell::doink(hud.fb);
    shell::playEffect(shell::sound::kButton);
    g.settings.setPhoto(g.settings.photo() + 1);
    session.save(SavePoint::PlayerChoice, model.progress, model.flags);
    // The picture friends are asked about: the whole level as it stands.
    const std::string file = "screenshot" + std::to_string(g.settings.photo()) + ".jpg";
    // Friends are never asked about a picture that is not there.
    if (!view().saveJpeg(eng::pathFor(file, eng::BaseDir::Temporary))) {
        eng::log("Screenshot " + file + " not saved, nothing to share");
        return;
    }
    g.fbType = services::PostType::Logo;
    eng::showAlert("Arkadaşından yardım iste!", "Bu bulmacayı duvarında paylaşır mısın?",
                   {"Evet Lütfen", "Hayır"}, [](int button) {
                       if (button == 1) services::postmymsg();
                   });
}

void LevelScene::promoRule() {
    auto& g = ctx;
    if (g.osTarget != "iOS" || model.in(LevelState::Ad) || eng::now() - g.adTimer <= 1000000 ||
        g.settings.clicked()) {
        return;
    }
    // The panel waits for the plain level: over the shop, a menu or an alert it would
    // leave the scene in a state that no handler leaves again.
    if (!model.in(LevelState::Main) || !eng::overlayName().empty() || eng::alertOpen()) return;
    promoPanel->toFront();
    g.adTimer = eng::now();
    stateBeforeAd = model.state();
    setState(LevelState::Ad);
    eng::TweenParams in = eng::timing(600, 0, eng::Easing::InOutQuad);
    in.x = 0;
    tween(promoPanel, in);
}

bool LevelScene::onPromoTap(int area, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended || !model.in(LevelState::Ad)) return true;
    eng::TweenParams out = eng::timing(400, 0, eng::Easing::InOutQuad);
    out.x = 600;
    tween(promoPanel, out);
    if (area == 1) {
        after(500, [this] {
            auto& g = ctx;
            g.settings.setClicked(true);
            saveProgress(SavePoint::PlayerChoice);
            if (!services::config::promoLink.empty()) eng::openUrl(std::string(services::config::promoLink));
            setState(stateBeforeAd);
        });
    } else {
        after(300, [this] { setState(stateBeforeAd); });
    }
    return true;
}

}  // namespace level
