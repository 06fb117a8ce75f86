// Picture checks and conversions on files: the download check of photos and the
// level-pack tool's resizing.
#include <SDL.h>
#include <SDL_image.h>

#include <memory>
#include <mutex>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"

namespace eng {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

void initJpeg() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_JPG); });
}

}  // namespace

namespace detail {

bool isWholeJpeg(const std::string& path) {
    std::string bytes;
    if (!readFile(path, bytes) || bytes.size() < 4) return false;
    // The decoder fills a cut file with grey and calls it good: the start and end
    // markers tell a whole file from a cut one (trailing padding is allowed).
    const auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (u(0) != 0xFF || u(1) != 0xD8 || u(2) != 0xFF) return false;
    size_t end = bytes.size();
    while (end > 2 && (bytes[end - 1] == '\0' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) --end;
    if (end < 4 || u(end - 2) != 0xFF || u(end - 1) != 0xD9) return false;
    initJpeg();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return false;
    Surface s(IMG_LoadJPG_RW(rw));
    SDL_RWclose(rw);
    return s && s->w > 0 && s->h > 0;
}

}  // namespace detail

bool writeJpegThumbnail(const std::string& source, const std::string& dest, int w, int h, int quality,
                        std::string& problem) {
    initJpeg();
    IMG_Init(IMG_INIT_PNG);
    Surface src(IMG_Load(source.c_str()));
    if (!src) {
        problem = std::string("does not decode as a picture: ") + IMG_GetError();
        return false;
    }
    // Transparent parts of a picture show on white, as on the photo cards.
    Surface rgb(SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, 32, SDL_PIXELFORMAT_RGB888));
    Surface out(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    if (rgb) {
        SDL_FillRect(rgb.get(), nullptr, SDL_MapRGB(rgb->format, 255, 255, 255));
        SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND);
        if (SDL_BlitSurface(src.get(), nullptr, rgb.get(), nullptr) != 0) rgb.reset();
    }
    if (!rgb || !out) {
        problem = std::string("cannot convert: ") + SDL_GetError();
        return false;
    }
    // The largest middle part with the target's proportions.
    SDL_Rect crop{0, 0, rgb->w, rgb->h};
    if (static_cast<long long>(rgb->w) * h > static_cast<long long>(rgb->h) * w) {
        crop.w = static_cast<int>(static_cast<long long>(rgb->h) * w / h);
        crop.x = (rgb->w - crop.w) / 2;
    } else {
        crop.h = static_cast<int>(static_cast<long long>(rgb->w) * h / w);
        crop.y = (rgb->h - crop.h) / 2;
    }
    SDL_Rect target{0, 0, w, h};
    if (SDL_SoftStretchLinear(rgb.get(), &crop, out.get(), &target) != 0) {
        problem = std::string("cannot resize: ") + SDL_GetError();
        return false;
    }
    if (IMG_SaveJPG(out.get(), dest.c_str(), quality) != 0) {
        problem = std::string("cannot write ") + dest + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace eng
