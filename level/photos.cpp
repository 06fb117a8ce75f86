// The photo panel: arrangement, covers, timed reveal, countdown and zoom.
#include <set>
#include <string>

#include "engine/timing.h"
#include "level/layout.h"
#include "level/level_scene.h"
#include "shell/globals.h"

namespace level {

namespace {

// Tucks a photo's corners under the frame's ring (outer radius 13.5 on 103, photo 96).
constexpr float kPhotoCornerRadius = 8;

// The number is kept in c.time as well as in the two labels, because countdownTick works out the
// next value from it.
void setCountdown(PhotoCard& c, int seconds) {
    c.time = seconds;
    c.cardTxt1->setText(std::to_string(seconds));
    c.cardTxt2->setText(std::to_string(seconds));
}

// Hides through alpha only, so a hidden countdown keeps its number and can be shown again as it
// stands.
void showCountdown(PhotoCard& c, bool on) {
    float a = on ? 1.0f : 0.0f;
    c.cardTxt1->alpha = a;
    c.cardTxt2->alpha = a;
}

}  // namespace

// Has to run before buildPhotos, which reads model.flipped to decide which positions start
// covered. The save happens only when the stored count changed.
void LevelScene::setupPhotos() {
    // In mode 1 all four photos show from the start.
    if (model.startPhotos(ctx.settings.mode() == 1, eng::now()))
        session.save(SavePoint::Opened, model.progress, model.flags);
}

void LevelScene::buildPhotos() {
    auto& g = ctx;
    // The drawn row maps display positions to photo indexes, so position 1 need not show the first
    // photo of the record.
    arrangementRow = levelRand.randInt(1, 16);
    const std::vector<int>& order = photoOrder(arrangementRow);
    float ox = 0, oy = 0;
    photoPanelOrigin(g.yO, ox, oy);
    photoPanel->x = ox;
    photoPanel->y = oy;

    photoCards.clear();
    photoCards.resize(4);
    for (int i = 1; i <= 4; ++i) {
        PhotoCard& c = photoCards[static_cast<size_t>(i - 1)];
        c.id = i;
        c.photoIndex = order[static_cast<size_t>(i - 1)];
        // A two by two grid with a step of 104: position 2 rests at (104, 0), position 3 at (0,
        // 104). zoomPhoto and tourPhoto bring the group back to these values.
        c.restX = (i == 2 || i == 4) ? 104.0f : 0.0f;
        c.restY = (i >= 3) ? 104.0f : 0.0f;
        c.group = eng::newGroup(photoPanel.get());
        c.group->x = c.restX;
        c.group->y = c.restY;
        c.group->name = "photo" + std::to_string(i);

        // photoIndex is 1-based; the bound keeps a record with fewer names than positions from
        // being read past its end.
        std::string photoName = c.photoIndex <= static_cast<int>(photoNames.size())
                                    ? photoNames[static_cast<size_t>(c.photoIndex - 1)]
                                    : std::string();
        std::string file = photoDir + photoName + ".jpg";
        c.photo = eng::newImage(c.group.get(), file, 96, 96, photoBase);
        // Square corners would stick out past the frame's rounded ring.
        eng::roundCorners(*c.photo, kPhotoCornerRadius);
        if (!c.photo->loaded()) {
            // The engine draws a neutral card in its place; the level stays playable.
            static std::set<std::string> reported;
            // The set is static, so a missing file is logged once per run, however often its level
            // is rebuilt.
            if (reported.insert(file).second) eng::log("Photo not found: " + file);
        }
        c.card = eng::newImage(c.group.get(), "images/title.png", 96, 96);
        // Positions up to model.flipped start open. With flipped at 1, positions 2 to 4 keep their
        // cover, and their photo waits squeezed to 0.01 for turnOverPhoto to widen.
        if (model.flipped < i) {
            c.photo->xScale = 0.01f;
        } else {
            c.card->alpha = 0;
        }
        // The delays are in milliseconds: 30000 becomes a countdown from 30.
        int seconds = static_cast<int>(model.revealDelays[static_cast<size_t>(i - 1)] / 1000);
        c.cardTxt1 = eng::newText(c.group.get(), "", 0, 30, g.font(), 12);
        c.cardTxt1->color = eng::Color{30, 30, 30};
        c.cardTxt2 = eng::newText(c.group.get(), "", 1, 31, g.font(), 12);
        c.cardTxt2->color = eng::Color{255, 222, 0};
        setCountdown(c, seconds);
        // Only the next photo to open shows its countdown; with all four open, no position
        // matches.
        showCountdown(c, i == model.flipped + 1);

        std::string title = i <= static_cast<int>(tourTitles.size()) ? tourTitles[i - 1] : "";
        std::string caption = i <= static_cast<int>(tourCaptions.size()) ? tourCaptions[i - 1] : "";
        c.txt3 = eng::newText(c.group.get(), title, 0, 58, g.font(), 30);
        c.txt3->xScale = c.txt3->yScale = 0.4f;
        c.txt3->color = eng::Color{255, 255, 255};
        c.txt3->alpha = 0;
        c.txt4 = eng::newText(c.group.get(), caption, 0, 68, g.font(), 20);
        c.txt4->xScale = c.txt4->yScale = 0.4f;
        c.txt4->color = eng::Color{255, 222, 0};
        c.txt4->alpha = 0;
        // Added last, so the ring is drawn over the photo, the cover and their square edges.
        c.frame = eng::newImage(c.group.get(), "images/frame.png", 103, 103);
        c.frame->alpha = 0.8f;

        // The framed square takes the taps: the group's own bounds also span the
        // tutorial's captions below the photo, which would cover the answer row.
        c.frame->addTouchListener([this, i](eng::DisplayObject&, const eng::Touch& touch) {
            return zoomPhoto(photoCards[static_cast<size_t>(i - 1)], touch);
        });
    }
}

// Moves the visible countdown on after a reveal. flipped counts from 1 and the vector from 0, so
// photoCards[flipped] is the next covered photo: 2 open gives index 2, position 3.
void LevelScene::photoFrameStep() {
    if (ctx.firstRun) return;
    for (PhotoCard& c : photoCards) showCountdown(c, false);
    if (model.flipped < 4 && model.flipped + 1 <= static_cast<int>(photoCards.size())) {
        showCountdown(photoCards[static_cast<size_t>(model.flipped)], true);
    }
}

// Imitates a card flip: the cover narrows for 150 ms, then the photo widens for another 150.
void LevelScene::turnOverPhoto(int position) {
    PhotoCard& c = photoCards[static_cast<size_t>(position - 1)];
    eng::TweenParams shrink = eng::timing(150);
    shrink.xScale = 0.01f;
    tween(c.card, shrink);
    c.photo->xScale = 0.01f;
    eng::TweenParams widen = eng::timing(150, 150);
    widen.xScale = 1;
    tween(c.photo, widen);
    // The timer holds its own reference to the cover, and fires just after the shrink ends to
    // remove the thin strip left at 0.01.
    std::shared_ptr<eng::Image> card = c.card;
    after(155, [card] { card->alpha = 0; });
}

void LevelScene::revealTest() {
    if (ctx.firstRun) return;
    // The model has already raised its count when it returns a position, so the save that follows
    // stores the new count.
    if (const int position = model.revealPhotoIfDue(eng::now())) {
        turnOverPhoto(position);
        saveProgress(SavePoint::PhotoTurned);
    }
}

// Only the next photo's number falls; later ones keep their full delay, since each delay runs from
// the previous reveal. This is display only: revealTest decides by the clock when a photo opens.
// The check for 4 also keeps the index inside the vector.
void LevelScene::countdownTick() {
    if (model.in(LevelState::Complete)) return;
    if (model.flipped >= 4) return;
    PhotoCard& c = photoCards[static_cast<size_t>(model.flipped)];
    setCountdown(c, c.time - 1);
}

bool LevelScene::zoomPhoto(PhotoCard& card, const eng::Touch& touch) {
    if (touch.phase != eng::Phase::Ended) return true;
    const auto& g = ctx;
    eng::TweenParams move = eng::timing(400, 0, eng::Easing::InOutExpo);
    eng::TweenParams fade = eng::timing(400, 0, eng::Easing::InOutExpo);
    if (model.in(LevelState::Main) && !card.zoomed && !g.firstRun) {
        setState(LevelState::Zoomed);
        card.zoomed = true;
        card.group->toFront();
        float x = 0, y = 0, scale = 1;
        zoomTarget(card.id, x, y, scale);
        move.x = x;
        move.y = y;
        move.xScale = scale;
        move.yScale = scale;
        tween(card.group, move);
        fade.alpha = 0.15f;
        tween(mainLayer, fade);
    } else if (model.in(LevelState::Zoomed) && card.zoomed) {
        card.zoomed = false;
        setState(LevelState::Main);
        move.x = card.restX;
        move.y = card.restY;
        move.xScale = 1;
        move.yScale = 1;
        tween(card.group, move);
        fade.alpha = 1;
        tween(mainLayer, fade);
    }
    return true;
}

}  // namespace level
