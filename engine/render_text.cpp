// Fonts: lookup by name, measuring and rasterising texts at the device scale.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "engine/core.h"
#include "engine/platform.h"
#include "engine/render_internal.h"

namespace eng {

namespace {

// Turns a font name and a logical size into an open SDL_ttf font, and measures or rasterises text
// with it. Sizes pass through pixelSize, which applies the letterbox scale; font() then gets the
// file from fontPath and keeps one handle per name and pixel size. Measuring divides by the scale
// again, so callers get logical units, while rendered surfaces stay in device pixels. The cache
// owns its handles, so a pointer from font() is dead once shutdownText has run.
struct FontCache {
    // A null entry records a failed open, which is not tried again until close().
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::map<std::string, std::string> paths;  // name -> file
    std::set<std::string> missingLogged;
    // Set only when font() itself started SDL_ttf; otherwise close() leaves the library running.
    bool ttfOurs = false;
    ~FontCache() { close(); }
    void close() {
        // Fonts have to be closed before TTF_Quit, which frees the library they depend on.
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        fonts.clear();
        paths.clear();
        if (ttfOurs && TTF_WasInit()) TTF_Quit();
        ttfOurs = false;
    }
};

FontCache& cache() {
    static FontCache c;
    return c;
}

// Measurements are asked for on every layout pass and hit-test; keep them.
std::map<std::tuple<std::string, int, std::string>, std::pair<int, int>>& measures() {
    static std::map<std::tuple<std::string, int, std::string>, std::pair<int, int>> m;
    return m;
}

const char* const kSystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
const char* const kSystemBoldFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};

bool exists(const std::string& p) {
    return !p.empty() && fileExists(p);
}

// List order is priority; an empty result means that no file was found.
template <size_t N>
std::string firstExisting(const char* const (&list)[N]) {
    for (const char* p : list)
        if (exists(p)) return p;
    return "";
}

// Size 16 at scale 1.5 gives 24; the floor of 1 keeps tiny sizes from reaching 0.
int pixelSize(float size) {
    float scale = detail::currentLetterbox().scale;
    return std::max(1, static_cast<int>(std::lround(size * scale)));
}

}  // namespace

namespace detail {

// A named font tries its own file, then DejaVu Sans, then fonts/system.ttf. The outcome is kept
// even when empty, so a file added later goes unnoticed until shutdownText.
std::string fontPath(const std::string& name) {
    auto& c = cache();
    auto it = c.paths.find(name);
    if (it != c.paths.end()) return it->second;
    std::string path;
    if (name == "system-bold") {
        path = firstExisting(kSystemBoldFonts);
    } else if (!name.empty() && name != "system") {
        std::string own = pathFor("fonts/" + name + ".ttf", BaseDir::Resource);
        if (exists(own)) path = own;
    }
    // Without DejaVu (the browser build) the resource folder's own fonts/system.ttf
    // stands in for the system's fonts.
    if (path.empty() && name == "system-bold") {
        std::string own = pathFor("fonts/system.ttf", BaseDir::Resource);
        if (exists(own)) path = own;
    }
    if (path.empty()) {
        path = firstExisting(kSystemFonts);
        if (path.empty() && exists(pathFor("fonts/system.ttf", BaseDir::Resource)))
            path = pathFor("fonts/system.ttf", BaseDir::Resource);
        if (!name.empty() && name != "system" && name != "system-bold" && c.missingLogged.insert(name).second)
            log("Font " + name + " not found, using DejaVu Sans");
    }
    c.paths[name] = path;
    return path;
}

TTF_Font* font(const std::string& name, int px) {
    auto& c = cache();
    if (!TTF_WasInit()) {
        // This failure is not cached, so the next call tries again.
        if (TTF_Init() != 0) return nullptr;
        c.ttfOurs = true;
    }
    auto key = std::make_pair(name, px);
    auto it = c.fonts.find(key);
    if (it != c.fonts.end()) return it->second;
    std::string path = fontPath(name);
    TTF_Font* f = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), px);
    // The prefix keeps this entry apart from fontPath's own for the same name, so each message can
    // appear once.
    if (!f && c.missingLogged.insert("open:" + name).second) log("Font " + name + " could not be opened");
    c.fonts[key] = f;
    return f;
}

void measureText(const std::string& fontName, float size, const std::string& text, float& w, float& h) {
    int px = pixelSize(size);
    float scale = currentLetterbox().scale;
    // The key holds pixels, not the scale: size 10 at scale 2 and size 20 at scale 1 share an
    // entry, and a width of 90 comes back as 45 or 90.
    auto key = std::make_tuple(fontName, px, text);
    auto& m = measures();
    auto it = m.find(key);
    if (it == m.end()) {
        int pw = 0, ph = 0;
        TTF_Font* f = font(fontName, px);
        if (f) {
            // Line breaks give several lines, as tall as the font's line skip each.
            int lines = 0;
            size_t start = 0;
            while (true) {
                size_t nl = text.find('\n', start);
                std::string line =
                    text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                int lw = 0, lh = 0;
                if (!line.empty()) TTF_SizeUTF8(f, line.c_str(), &lw, &lh);
                pw = std::max(pw, lw);
                ++lines;
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
            // With height 28 and line skip 30, three lines make 28 + 2 * 30 = 88. A trailing line
            // break counts as one more, empty line.
            ph = TTF_FontHeight(f) + (lines - 1) * TTF_FontLineSkip(f);
        } else {
            // No font at all: a rough box keeps layouts and hit-testing usable.
            pw = static_cast<int>(text.size()) * px / 2;
            // Four bytes at 20 pixels give a box of 40 by 24.
            ph = px * 6 / 5;
        }
        // Clearing has to precede the emplace, or the iterator read below would dangle.
        if (m.size() > 20000) m.clear();
        it = m.emplace(key, std::make_pair(pw, ph)).first;
    }
    w = it->second.first / scale;
    h = it->second.second / scale;
}

// The caller frees the returned surface.
SDL_Surface* renderTextSurface(const std::string& fontName, float size, const std::string& text, int align) {
    TTF_Font* f = font(fontName, pixelSize(size));
    if (!f || text.empty()) return nullptr;
    if (text.find('\n') == std::string::npos)
        return TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    // Alignment is state on the shared cached font, so it is set before each wrapped render.
    TTF_SetFontWrappedAlign(f, align < 0   ? TTF_WRAPPED_ALIGN_LEFT
                               : align > 0 ? TTF_WRAPPED_ALIGN_RIGHT
                                           : TTF_WRAPPED_ALIGN_CENTER);
    // Wrap width 0 breaks only at the text's own line breaks.
    return TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
}

// Measurements go too, since a name may resolve to another file afterwards.
void shutdownText() {
    measures().clear();
    cache().close();
}

}  // namespace detail

bool fontHasGlyph(const std::string& fontName, uint32_t codepoint) {
    // A named font that is missing has no glyphs, whatever the fallback has.
    if (!fontName.empty() && fontName != "system" && fontName != "system-bold" &&
        !exists(pathFor("fonts/" + fontName + ".ttf", BaseDir::Resource)))
        return false;
    // Glyph coverage does not depend on the size, so no scale is applied.
    TTF_Font* f = detail::font(fontName, 24);
    return f && TTF_GlyphIsProvided32(f, codepoint) != 0;
}

}  // namespace eng
