/*
 * Builds the visual pieces that the test ads are assembled from, placed in content coordinates
 * centred on (160, 240). The font and the vertical text offset are read from the game state when a
 * piece is made, while the press hook is looked up at the moment of the tap. A label is two
 * sibling texts, shadow first, and a later update finds the shadow through that order alone.
 */
#include "services/art.h"

#include <utility>

#include "engine/platform.h"
#include "services/services.h"

namespace services::art {

namespace {
constexpr eng::Color kShadow{40, 30, 20};
}

Screen screen() {
    // A 320 x 480 view gives 0, 0, 320, 480; a 360-point width gives left -20 and right 340, so
    // edges can be negative.
    const float w = eng::visibleContentWidth(), h = eng::visibleContentHeight();
    return {160 - w / 2, 240 - h / 2, 160 + w / 2, 240 + h / 2};
}

std::shared_ptr<eng::Text> label(eng::Group* parent, const std::string& text, float x, float y, float size,
                                 eng::Color face) {
    const GameState& g = game();
    const std::string font = g.fontName.empty() ? std::string("Impressed") : g.fontName[0];
    const float o = g.textOffset;
    auto shadow = eng::newText(parent, text, x - 1, y - 1 + o, font, size);
    shadow->color = kShadow;
    auto top = eng::newText(parent, text, x, y + o, font, size);
    top->color = face;
    // The shadow is the face's neighbour below it; setLabel finds it there.
    shadow->name = "shadow";
    return top;
}

std::shared_ptr<eng::Text> text(eng::Group* parent, const std::string& text, float x, float y, float size,
                                eng::Color color) {
    const GameState& g = game();
    const std::string font = g.fontName.empty() ? std::string("Impressed") : g.fontName[0];
    auto t = eng::newText(parent, text, x, y + g.textOffset, font, size);
    t->color = color;
    return t;
}

void setLabel(const std::shared_ptr<eng::Text>& face, const std::string& text, float size) {
    if (!face) return;
    face->setText(text);
    if (size > 0) face->size = size;
    eng::Group* parent = face->parent();
    if (!parent) return;
    const auto& kids = parent->children();
    // Starts at 1 because the shadow sits one place below its face. Inserting anything between the
    // two would leave the shadow with its old text.
    for (size_t i = 1; i < kids.size(); ++i) {
        if (kids[i].get() != face.get() || kids[i - 1]->kind() != eng::Kind::Text) continue;
        auto& shadow = static_cast<eng::Text&>(*kids[i - 1]);
        shadow.setText(text);
        if (size > 0) shadow.size = size;
    }
}

void backdrop(eng::Group* parent, float veilAlpha) {
    const Screen s = screen();
    auto bg = eng::newImage(parent, "images/bg.jpg", 576, 576);
    bg->x = 160;
    bg->y = 240;
    // The image is a 576-point square: at a height of 640 the scale is 640 / 576, about 1.11, and
    // it does not go below 1.
    const float cover = s.height() > 576 ? s.height() / 576 : 1;
    bg->xScale = bg->yScale = cover;
    auto veil = eng::newRect(parent, 160, 240, s.width(), s.height());
    veil->fill = eng::Color{20, 8, 24};
    veil->alpha = veilAlpha;
    // Nothing below an ad takes a touch while it is up.
    veil->addTouchListener([](eng::DisplayObject&, const eng::Touch&) { return true; });
}

void panel(eng::Group* parent, float w, float h) {
    auto bg = eng::newImage(parent, "images/optbg.png", w, h);
    bg->x = 160;
    bg->y = 240;
    bg->alpha = 0.97f;
}

std::shared_ptr<eng::Group> button(eng::Group* parent, const std::string& text, bool green, float x, float y,
                                   float w, std::function<void()> onTap) {
    auto b = eng::newGroup(parent);
    b->x = x;
    b->y = y;
    eng::newImage(b.get(), green ? "images/green_btn.png" : "images/red_btn.png", w, 36);
    label(b.get(), text, 0, -3, 13);
    b->addTouchListener([fn = std::move(onTap)](eng::DisplayObject& target, const eng::Touch& touch) {
        if (touch.phase == eng::Phase::Ended) {
            // The press hook runs first, while the button is still in place: the action may remove
            // it, as an ad's close button does.
            if (game().pressed) game().pressed(target.ref());
            if (fn) fn();
        }
        return true;
    });
    return b;
}

}  // namespace services::art
