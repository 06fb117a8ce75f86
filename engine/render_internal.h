// Shared by the renderer's files (SDL types); not for the game.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

namespace eng::detail {

TTF_Font* font(const std::string& name, int px);
// White text on transparent, at the device scale; null for an empty text. Lines of a
// text with line breaks are aligned left (align < 0), centred (0) or right (> 0).
SDL_Surface* renderTextSurface(const std::string& fontName, float size, const std::string& text, int align);

}  // namespace eng::detail
