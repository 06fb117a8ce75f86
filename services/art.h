// Drawing helpers for what the services put on screen, in the look of the game's own
// panels: the game font, white faces over dark shadows, the shop's panel and buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/display.h"

namespace services::art {

// The visible screen in content points (wider or taller than 320 x 480 on some shapes).
struct Screen {
    float left, top, right, bottom;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};
Screen screen();

// A label drawn twice, dark shadow one point off under a white face; returns the face.
std::shared_ptr<eng::Text> label(eng::Group* parent, const std::string& text, float x, float y, float size,
                                 eng::Color face = {255, 255, 255});
// A single text in the game font, placed like the game's own texts.
std::shared_ptr<eng::Text> text(eng::Group* parent, const std::string& text, float x, float y, float size,
                                eng::Color color);
// Sets both copies made by label(); a size above 0 also resizes both.
void setLabel(const std::shared_ptr<eng::Text>& face, const std::string& text, float size = 0);

// A full-screen cover that takes every touch: the game background under a dark veil.
void backdrop(eng::Group* parent, float veilAlpha);
// The shop's panel, centred at (160, 240).
void panel(eng::Group* parent, float w, float h);

// A green or red button with a centred label; `onTap` runs when the finger is lifted.
std::shared_ptr<eng::Group> button(eng::Group* parent, const std::string& text, bool green, float x, float y,
                                   float w, std::function<void()> onTap);

}  // namespace services::art
