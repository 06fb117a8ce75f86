// SDL renderer: a window or a headless software surface, the letterbox, the image
// cache, text textures, and drawing the tree.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core.h"
#include "engine/display.h"
#include "engine/image_ahead.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/render_internal.h"

namespace eng {

namespace {

// A picture, shared by every Image showing the same file. It is decoded when it is first
// drawn (or ahead of that on the worker), its texture made then and dropped with the
// renderer.
struct CachedImage {
    std::string path;
    std::string file;  // as the game named it, for the log
    // Corner radius as a share of the width and of the height; 0 square.
    float cornerX = 0, cornerY = 0;
    bool outside = false;  // a downloaded file: its header is checked before each decode
    SDL_Surface* surface = nullptr;
    SDL_Texture* texture = nullptr;
    std::shared_ptr<detail::AheadDecode> ahead;
    bool failed = false;  // the file did not decode
    ~CachedImage() {
        if (texture) SDL_DestroyTexture(texture);
        if (surface) SDL_FreeSurface(surface);
    }
};

std::map<std::string, std::weak_ptr<CachedImage>>& imageCache() {
    static std::map<std::string, std::weak_ptr<CachedImage>> c;
    return c;
}

std::set<std::string>& missingImages() {
    static std::set<std::string> s;
    return s;
}

struct TextTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t lastUsed = 0;
};

struct Renderer {
    bool headless = true;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;
    int w = 0, h = 0;          // the output now
    int baseW = 0, baseH = 0;  // the output at start-up: the area every scene is laid out for
    uint64_t frame = 0;
    uint64_t drawnPrint = 0;  // the fingerprint of the tree as last drawn
    bool redraw = true;       // the window needs the whole frame again (resize, expose)
    std::map<std::tuple<std::string, int, std::string>, TextTexture> texts;
};
Renderer g_r;

// The browser build: the window is the page's canvas, already the size of the screen.
#ifdef __EMSCRIPTEN__
constexpr bool kInPage = true;
#else
constexpr bool kInPage = false;
#endif

// A copy of the surface with its corners made transparent (an edge pixel partly outside
// the arc keeps the covered share of its alpha); the surface itself stays as it is. The
// radii are shares of the width and height, which keep the corners round in points when
// the image is drawn at another shape.
SDL_Surface* roundedCopy(SDL_Surface* surf, float cornerX, float cornerY) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba || SDL_LockSurface(rgba) != 0) return rgba;
    const int w = rgba->w, h = rgba->h;
    const float rx = cornerX * static_cast<float>(w), ry = cornerY * static_cast<float>(h);
    const float soft = std::min(rx, ry);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < w; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float cx = std::clamp(px, rx, static_cast<float>(w) - rx);
            const float cy = std::clamp(py, ry, static_cast<float>(h) - ry);
            const float d = std::hypot((px - cx) / rx, (py - cy) / ry);
            const float outside = (d - 1) * soft + 0.5f;
            if (outside <= 0) continue;
            uint8_t& alpha = row[x * 4 + 3];
            alpha = outside >= 1 ? 0 : static_cast<uint8_t>(static_cast<float>(alpha) * (1 - outside));
        }
    }
    SDL_UnlockSurface(rgba);
    return rgba;
}

// A file from outside is decoded only when its header shows a JPEG no larger than the
// game's photos can be: a small file may announce a picture of gigabytes.
bool fitForDecoding(const std::string& path) {
    const detail::PhotoCheck check = detail::checkPhotoFile(path, detail::kMaxPhotoSide, false);
    if (check == detail::PhotoCheck::Whole) return true;
    // No file is nothing refused: a downloaded photo has no "@2x" copy, and the caller
    // tries the plain name next.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return false;
    // The decoding worker checks too.
    static std::mutex mutex;
    static std::set<std::string> refused;
    std::unique_lock<std::mutex> lock(mutex);
    if (!refused.insert(path).second) return false;
    lock.unlock();
    log("Image " + path + " refused: " + detail::photoProblem(check));
    return false;
}

// The decoded file, its corners cut when cornerX > 0.
SDL_Surface* loadSurface(const std::string& path, float cornerX, float cornerY, bool outside) {
    if (outside && !fitForDecoding(path)) return nullptr;
    SDL_Surface* surf = IMG_Load(path.c_str());
    if (!surf || cornerX <= 0 || cornerY <= 0) return surf;
    SDL_Surface* rounded = roundedCopy(surf, cornerX, cornerY);
    SDL_FreeSurface(surf);
    return rounded;
}

// A file the decoder will take, by its first bytes: building a view does not wait for
// the pixels.
bool looksLikePicture(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return false;
    const bool known = IMG_isPNG(rw) || IMG_isJPG(rw) || IMG_isBMP(rw) || IMG_isGIF(rw) || IMG_isWEBP(rw);
    SDL_RWclose(rw);
    return known;
}

std::shared_ptr<CachedImage> decode(const std::string& path, const std::string& file, float cornerX,
                                    float cornerY, bool outside) {
    if (path.empty()) return nullptr;
    auto& c = imageCache();
    const std::string key =
        cornerX > 0 ? path + "#round" + std::to_string(cornerX) + "x" + std::to_string(cornerY) : path;
    auto it = c.find(key);
    if (it != c.end()) {
        if (auto s = it->second.lock(); s && !s->failed) return s;
    }
    if (outside ? !fitForDecoding(path) : !looksLikePicture(path)) return nullptr;
    auto img = std::make_shared<CachedImage>();
    img->path = path;
    img->file = file;
    img->outside = outside;
    img->cornerX = cornerX;
    img->cornerY = cornerY;
    c[key] = img;
    // Forget entries whose images are all gone.
    for (auto i = c.begin(); i != c.end();) i = i->second.expired() ? c.erase(i) : std::next(i);
    return img;
}

}  // namespace

namespace detail {

SDL_Surface* decodeSurface(const std::string& path, float cornerX, float cornerY, bool outside) {
    return loadSurface(path, cornerX, cornerY, outside);
}

}  // namespace detail

struct Image::Impl {
    std::shared_ptr<CachedImage> image;
};

bool Image::loaded() const {
    return impl && impl->image && !impl->image->failed;
}

namespace detail {

void loadImage(Image& img) {
    // The picture the image showed until now stays decoded until the new one is made,
    // which may be cut from it.
    const std::shared_ptr<Image::Impl> previous = std::move(img.impl);
    img.impl = std::make_shared<Image::Impl>();
    std::string base = pathFor(img.file, img.base);
    if (base.empty()) return;
    std::shared_ptr<CachedImage> found;
    const bool round = img.w > 0 && img.h > 0 && img.cornerRadius > 0;
    const float cx = round ? std::min(img.cornerRadius / img.w, 0.5f) : 0;
    const float cy = round ? std::min(img.cornerRadius / img.h, 0.5f) : 0;
    // Only the resource folder holds the game's own pictures; the others hold what came
    // from outside (downloaded photos).
    const bool outside = img.base != BaseDir::Resource;
    if (useHiRes(currentLetterbox().scale))
        found = decode(pathFor(hiResName(img.file), img.base), img.file, cx, cy, outside);
    if (!found) found = decode(base, img.file, cx, cy, outside);
    if (!found && !useHiRes(currentLetterbox().scale))
        found = decode(pathFor(hiResName(img.file), img.base), img.file, cx, cy, outside);
    // The browser build fetches a resource file it does not hold yet; the image is loaded
    // again when the file arrives.
    if (!found && img.base == BaseDir::Resource && fetchResourceLater(img.file, useHiRes(currentLetterbox().scale)))
        return;
    if (!found && missingImages().insert(img.file).second) log("Image " + img.file + " could not be loaded");
    img.impl->image = found;
}

}  // namespace detail

bool imageFileSize(const std::string& path, int& w, int& h) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    w = s->w;
    h = s->h;
    SDL_FreeSurface(s);
    return true;
}

namespace {

SDL_Texture* imageTexture(CachedImage& img) {
    if (img.texture) return img.texture;
    if (img.failed) return nullptr;
    if (!img.surface) {
        if (img.ahead) {
            img.surface = detail::takeDecoded(*img.ahead);
            img.ahead.reset();
        } else {
            img.surface = loadSurface(img.path, img.cornerX, img.cornerY, img.outside);
        }
    }
    if (!img.surface) {
        // It looked like a picture but does not decode: the neutral card from now on.
        img.failed = true;
        if (missingImages().insert(img.file).second) log("Image " + img.file + " could not be loaded");
        return nullptr;
    }
    img.texture = SDL_CreateTextureFromSurface(g_r.renderer, img.surface);
    if (img.texture) {
        SDL_SetTextureBlendMode(img.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(img.texture, SDL_ScaleModeLinear);
        // The pixels now live in the texture; a new renderer decodes the file again.
        SDL_FreeSurface(img.surface);
        img.surface = nullptr;
    }
    return img.texture;
}

TextTexture* textTexture(const Text& t) {
    int px = std::max(1, static_cast<int>(std::lround(t.size * detail::currentLetterbox().scale)));
    int align = t.align == Align::Left ? -1 : t.align == Align::Right ? 1 : 0;
    // The alignment only matters for several lines; it is part of the key then.
    std::string keyText =
        t.text().find('\n') == std::string::npos ? t.text() : t.text() + '\0' + char('1' + align);
    auto key = std::make_tuple(t.font, px, keyText);
    auto it = g_r.texts.find(key);
    if (it == g_r.texts.end()) {
        TextTexture tt;
        SDL_Surface* s = detail::renderTextSurface(t.font, t.size, t.text(), align);
        if (s) {
            tt.texture = SDL_CreateTextureFromSurface(g_r.renderer, s);
            tt.w = s->w;
            tt.h = s->h;
            SDL_FreeSurface(s);
            if (tt.texture) SDL_SetTextureBlendMode(tt.texture, SDL_BLENDMODE_BLEND);
        }
        it = g_r.texts.emplace(key, tt).first;
    }
    it->second.lastUsed = g_r.frame;
    return it->second.texture ? &it->second : nullptr;
}

// Texts not drawn for a while (a clock showing seconds makes a new one each second).
void sweepTexts() {
    for (auto it = g_r.texts.begin(); it != g_r.texts.end();) {
        if (g_r.frame - it->second.lastUsed > 120) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = g_r.texts.erase(it);
        } else {
            ++it;
        }
    }
}

SDL_Color withAlpha(Color c, float a) {
    return SDL_Color{c.r, c.g, c.b, static_cast<uint8_t>(std::clamp(std::lround(a * 255), 0L, 255L))};
}

// A quad given by its local box, mapped by m into device pixels.
void quad(const detail::Affine& m, float l, float t, float r, float b, SDL_Color col,
          SDL_Texture* tex = nullptr, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    if (col.a == 0) return;
    SDL_Vertex v[4];
    const float xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        double ox, oy;
        m.apply(xs[i], ys[i], ox, oy);
        v[i].position = SDL_FPoint{static_cast<float>(ox), static_cast<float>(oy)};
        v[i].color = col;
        v[i].tex_coord = SDL_FPoint{us[i], vs[i]};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(g_r.renderer, tex, v, 4, idx, 6);
}

void strokeBox(const detail::Affine& m, float l, float t, float r, float b, float sw, SDL_Color col) {
    float h = sw / 2;
    quad(m, l - h, t - h, r + h, t + h, col);
    quad(m, l - h, b - h, r + h, b + h, col);
    quad(m, l - h, t + h, l + h, b - h, col);
    quad(m, r - h, t + h, r + h, b - h, col);
}

void drawObject(const DisplayObject& o, const detail::Affine& parentM, float parentAlpha) {
    if (!o.visible) return;
    float a = parentAlpha * std::clamp(o.alpha, 0.f, 1.f);
    if (a <= 0) return;
    detail::Affine m = parentM * detail::localMatrix(o);
    switch (o.kind()) {
        case Kind::Group: {
            auto kids = static_cast<const Group&>(o).children();  // copy: keeps them alive
            for (const auto& c : kids) drawObject(*c, m, a);
            break;
        }
        case Kind::Rect: {
            const auto& r = static_cast<const Rect&>(o);
            float l, t, rr, b;
            detail::ownBox(r, l, t, rr, b);
            if (r.hasFill) quad(m, l, t, rr, b, withAlpha(r.fill, a));
            if (r.strokeWidth > 0) strokeBox(m, l, t, rr, b, r.strokeWidth, withAlpha(r.stroke, a));
            break;
        }
        case Kind::Line: {
            const auto& ln = static_cast<const Line&>(o);
            float len = std::hypot(ln.dx, ln.dy);
            if (len <= 0 || ln.strokeWidth <= 0) break;
            // Along the line's own axis: rotate so the line runs from (0,0) to (len,0).
            detail::Affine rot;
            rot.a = ln.dx / len;
            rot.b = ln.dy / len;
            rot.c = -rot.b;
            rot.d = rot.a;
            quad(m * rot, 0, -ln.strokeWidth / 2, len, ln.strokeWidth / 2, withAlpha(ln.color, a));
            break;
        }
        case Kind::Image: {
            const auto& img = static_cast<const Image&>(o);
            float l, t, r, b;
            detail::ownBox(img, l, t, r, b);
            SDL_Texture* tex = img.loaded() ? imageTexture(*img.impl->image) : nullptr;
            if (tex) {
                quad(m, l, t, r, b, SDL_Color{255, 255, 255, withAlpha({}, a).a}, tex);
            } else {
                // The neutral card keeps the layout readable when a file is missing.
                quad(m, l, t, r, b, withAlpha(Color{200, 200, 196}, a));
                strokeBox(m, l, t, r, b, 1.5f, withAlpha(Color{140, 140, 136}, a));
            }
            break;
        }
        case Kind::Text: {
            const auto& tx = static_cast<const Text&>(o);
            TextTexture* tt = textTexture(tx);
            if (!tt) break;
            float l, t, r, b;
            detail::ownBox(tx, l, t, r, b);
            // One texture pixel per device pixel, from the measured box's corner.
            float scale = detail::letterboxFor(g_r.baseW, g_r.baseH).scale;
            quad(m, l, t, l + tt->w / scale, t + tt->h / scale, withAlpha(tx.color, a), tt->texture);
            break;
        }
    }
}

// The start-up area fitted into the output now: one scale, centred.
struct View {
    double k = 1, x = 0, y = 0;
};
View currentView() {
    View v;
    if (g_r.baseW <= 0 || g_r.baseH <= 0 || g_r.w <= 0 || g_r.h <= 0) return v;
    v.k = std::min(static_cast<double>(g_r.w) / g_r.baseW, static_cast<double>(g_r.h) / g_r.baseH);
    v.x = (g_r.w - g_r.baseW * v.k) / 2;
    v.y = (g_r.h - g_r.baseH * v.k) / 2;
    return v;
}

detail::Affine deviceMatrix() {
    detail::Letterbox lb = detail::letterboxFor(g_r.baseW, g_r.baseH);
    View v = currentView();
    detail::Affine dev;
    dev.a = dev.d = lb.scale * v.k;
    dev.tx = v.x + lb.offsetX * v.k;
    dev.ty = v.y + lb.offsetY * v.k;
    return dev;
}

// After a resize only the start-up area is drawn, with black bars beyond it: the scenes
// laid out their edges and parked their panels for that area, and what lies past it was
// never meant to be seen.
void clipToView() {
    View v = currentView();
    SDL_Rect clip{static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)),
                  static_cast<int>(std::lround(g_r.baseW * v.k)),
                  static_cast<int>(std::lround(g_r.baseH * v.k))};
    if (clip.x == 0 && clip.y == 0 && clip.w == g_r.w && clip.h == g_r.h)
        SDL_RenderSetClipRect(g_r.renderer, nullptr);
    else
        SDL_RenderSetClipRect(g_r.renderer, &clip);
}

// A fingerprint of everything that decides how the tree looks, in drawing order. The
// window is drawn again only when it moves: a still screen then costs next to nothing.
struct Print {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    // Field by field: the padding inside a struct holds no defined bytes.
    template <class T>
    void add(const T& v) {
        static_assert(std::is_scalar_v<T>);
        bytes(&v, sizeof v);
    }
    template <class T, class... More>
    void add(const T& v, const More&... more) {
        add(v);
        (add(more), ...);
    }
    void add(const std::string& v) {
        add(v.size());
        bytes(v.data(), v.size());
    }
    void add(const Color& c) { add(c.r, c.g, c.b); }
};

void fingerprint(const DisplayObject& o, Print& p) {
    p.add(&o, o.kind(), o.visible, o.alpha);
    if (!o.visible || o.alpha <= 0) return;  // nothing below it is drawn
    p.add(o.x, o.y, o.xScale, o.yScale, o.rotation, o.anchorX, o.anchorY);
    switch (o.kind()) {
        case Kind::Group: {
            const auto& kids = static_cast<const Group&>(o).children();
            p.add(kids.size());
            for (const auto& c : kids) fingerprint(*c, p);
            break;
        }
        case Kind::Rect: {
            const auto& r = static_cast<const Rect&>(o);
            p.add(r.w, r.h, r.hasFill, r.strokeWidth);
            p.add(r.fill);
            p.add(r.stroke);
            break;
        }
        case Kind::Line: {
            const auto& l = static_cast<const Line&>(o);
            p.add(l.dx, l.dy, l.strokeWidth);
            p.add(l.color);
            break;
        }
        case Kind::Image: {
            const auto& i = static_cast<const Image&>(o);
            p.add(i.w, i.h, i.base, i.loaded());
            p.add(i.file);
            break;
        }
        case Kind::Text: {
            const auto& t = static_cast<const Text&>(o);
            p.add(t.text());
            p.add(t.font);
            p.add(t.size, t.align);
            p.add(t.color);
            break;
        }
    }
}

uint64_t treePrint() {
    Print p;
    fingerprint(stage(), p);
    fingerprint(detail::alertLayer(), p);
    return p.h;
}

void decodeAheadIn(const DisplayObject& o) {
    if (o.kind() == Kind::Group) {
        for (const auto& c : static_cast<const Group&>(o).children()) decodeAheadIn(*c);
        return;
    }
    if (o.kind() != Kind::Image) return;
    const auto& i = static_cast<const Image&>(o);
    if (!i.loaded()) return;
    CachedImage& img = *i.impl->image;
    if (img.texture || img.surface || img.ahead) return;
    img.ahead = detail::decodeAhead(img.path, img.cornerX, img.cornerY, img.outside);
}

}  // namespace

namespace {
bool g_aheadWhenHeadless = false;
}  // namespace

void decodeAhead(const DisplayObject& root) {
    if (g_r.headless && !g_aheadWhenHeadless) return;
    decodeAheadIn(root);
}

void detail::setDecodeAheadWhenHeadless(bool on) {
    g_aheadWhenHeadless = on;
}

namespace detail {

bool frameChanged() {
    return g_r.redraw || treePrint() != g_r.drawnPrint;
}

void requestRedraw() {
    g_r.redraw = true;
}

bool initRender(bool headless, int w, int h) {
    shutdownRender();
    g_r.headless = headless;
    if (headless) {
        g_r.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!g_r.surface) {
            log(std::string("Headless surface could not be made: ") + SDL_GetError());
            return false;
        }
        g_r.renderer = SDL_CreateSoftwareRenderer(g_r.surface);
    } else {
        // A first size taller than the desktop would put the bottom of the game out of reach.
        SDL_Rect usable;
        if (!kInPage && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 100 && h > usable.h - 60) {
            double k = (usable.h - 60.0) / h;
            w = static_cast<int>(w * k);
            h = static_cast<int>(h * k);
        }
        // In a page the canvas has one pixel per device pixel, so the @2x art is used.
        g_r.window = SDL_CreateWindow("Vizbo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                      SDL_WINDOW_RESIZABLE | (kInPage ? SDL_WINDOW_ALLOW_HIGHDPI : 0));
        if (!g_r.window) {
            log(std::string("Window could not be opened: ") + SDL_GetError());
            return false;
        }
        // The title art, as on the desktop's menu entry.
        if (SDL_Surface* icon = IMG_Load(pathFor("images/title.png", BaseDir::Resource).c_str())) {
            SDL_SetWindowIcon(g_r.window, icon);
            SDL_FreeSurface(icon);
        }
        g_r.renderer =
            SDL_CreateRenderer(g_r.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!g_r.renderer) g_r.renderer = SDL_CreateRenderer(g_r.window, -1, SDL_RENDERER_SOFTWARE);
        if (g_r.renderer) SDL_GetRendererOutputSize(g_r.renderer, &w, &h);
    }
    if (!g_r.renderer) {
        log(std::string("Renderer could not be made: ") + SDL_GetError());
        shutdownRender();
        return false;
    }
    SDL_SetRenderDrawBlendMode(g_r.renderer, SDL_BLENDMODE_BLEND);
    g_r.w = g_r.baseW = w;
    g_r.h = g_r.baseH = h;
    setScreen(w, h, deviceModel() == "Desktop" ? "" : deviceModel());
    return true;
}

void shutdownRender() {
    stopDecodingAhead();
    // Textures belong to the renderer: drop them before it goes.
    for (auto& [k, t] : g_r.texts)
        if (t.texture) SDL_DestroyTexture(t.texture);
    g_r.texts.clear();
    for (auto& [p, weak] : imageCache()) {
        if (auto img = weak.lock()) {
            if (img->texture) SDL_DestroyTexture(img->texture);
            img->texture = nullptr;
        }
    }
    if (g_r.renderer) SDL_DestroyRenderer(g_r.renderer);
    if (g_r.surface) SDL_FreeSurface(g_r.surface);
    if (g_r.window) SDL_DestroyWindow(g_r.window);
    g_r.renderer = nullptr;
    g_r.surface = nullptr;
    g_r.window = nullptr;
    g_r.w = g_r.h = 0;
    g_r.baseW = g_r.baseH = 0;
}

bool renderReady() {
    return g_r.renderer != nullptr;
}

void drawFrame() {
    if (!g_r.renderer) return;
    ++g_r.frame;
    g_r.drawnPrint = treePrint();
    g_r.redraw = false;
    SDL_RenderSetClipRect(g_r.renderer, nullptr);
    SDL_SetRenderDrawColor(g_r.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_r.renderer);
    clipToView();
    Affine dev = deviceMatrix();
    drawObject(stage(), dev, 1);
    drawObject(alertLayer(), dev, 1);
    if (g_r.frame % 60 == 0) sweepTexts();
}

void presentFrame() {
    if (g_r.renderer && g_r.window) SDL_RenderPresent(g_r.renderer);
}

bool readPixels(int x, int y, int w, int h, std::vector<uint32_t>& argb) {
    if (!g_r.renderer || w <= 0 || h <= 0) return false;
    argb.assign(static_cast<size_t>(w) * h, 0);
    SDL_Rect r{x, y, w, h};
    return SDL_RenderReadPixels(g_r.renderer, &r, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4) == 0;
}

namespace {

// An SDL stream into memory: images are encoded there and then written in one checked,
// atomic step, so a full disk leaves no cut file behind.
struct MemSink {
    std::string bytes;
    Sint64 pos = 0;
};
MemSink& sinkOf(SDL_RWops* rw) {
    return *static_cast<MemSink*>(rw->hidden.unknown.data1);
}
Sint64 memSize(SDL_RWops* rw) {
    return static_cast<Sint64>(sinkOf(rw).bytes.size());
}
Sint64 memSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemSink& m = sinkOf(rw);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? m.pos
                                                : static_cast<Sint64>(m.bytes.size());
    if (base + offset < 0) return -1;
    m.pos = base + offset;
    return m.pos;
}
size_t memRead(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}
size_t memWrite(SDL_RWops* rw, const void* data, size_t size, size_t n) {
    MemSink& m = sinkOf(rw);
    const size_t len = size * n, at = static_cast<size_t>(m.pos);
    if (m.bytes.size() < at + len) m.bytes.resize(at + len);
    m.bytes.replace(at, len, static_cast<const char*>(data), len);
    m.pos += static_cast<Sint64>(len);
    return n;
}
int memClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

bool saveRegion(int x, int y, int w, int h, const std::string& path, int jpegQuality) {
    std::vector<uint32_t> px;
    if (!readPixels(x, y, w, h, px)) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    MemSink sink;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        SDL_FreeSurface(s);
        return false;
    }
    rw->size = memSize;
    rw->seek = memSeek;
    rw->read = memRead;
    rw->write = memWrite;
    rw->close = memClose;
    rw->hidden.unknown.data1 = &sink;
    int rc = jpegQuality > 0 ? IMG_SaveJPG_RW(s, rw, 1, jpegQuality) : IMG_SavePNG_RW(s, rw, 1);
    SDL_FreeSurface(s);
    if (rc != 0 || sink.bytes.empty()) return false;
    return writeFileAtomic(path, sink.bytes);
}

}  // namespace

bool savePng(const std::string& path) {
    if (!g_r.renderer) return false;
    drawFrame();
    return saveRegion(0, 0, g_r.w, g_r.h, path, 0);
}

void windowResized(int w, int h) {
    if (!g_r.renderer) return;
    if (SDL_GetRendererOutputSize(g_r.renderer, &w, &h) != 0) return;
    // The screen the game knows stays the start-up one; only the view is fitted anew.
    g_r.w = w;
    g_r.h = h;
    g_r.redraw = true;
}

void windowToContent(int px, int py, float& cx, float& cy) {
    // Mouse positions come in window points, which may differ from output pixels.
    int ww = g_r.w, wh = g_r.h;
    if (g_r.window) SDL_GetWindowSize(g_r.window, &ww, &wh);
    double fx = ww > 0 ? static_cast<double>(g_r.w) / ww : 1,
           fy = wh > 0 ? static_cast<double>(g_r.h) / wh : 1;
    double ox, oy;
    deviceMatrix().inverse().apply(px * fx, py * fy, ox, oy);
    cx = static_cast<float>(ox);
    cy = static_cast<float>(oy);
}

}  // namespace detail

bool Group::saveJpeg(const std::string& path, int quality) const {
    if (!g_r.renderer) {
        log("Saving " + path + " needs the renderer");
        return false;
    }
    float l, t, r, b;
    if (!detail::contentBounds(*this, l, t, r, b)) return false;
    // Only this group, on black, at its place on the screen.
    SDL_RenderSetClipRect(g_r.renderer, nullptr);
    SDL_SetRenderDrawColor(g_r.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_r.renderer);
    clipToView();
    detail::Affine dev = deviceMatrix();
    detail::Affine parentM = parent() ? detail::contentMatrix(*parent()) : detail::Affine{};
    drawObject(*this, dev * parentM, parent() ? parent()->effectiveAlpha() : 1);
    double x0, y0, x1, y1;
    dev.apply(l, t, x0, y0);
    dev.apply(r, b, x1, y1);
    int ix0 = std::clamp(static_cast<int>(std::floor(x0)), 0, g_r.w);
    int iy0 = std::clamp(static_cast<int>(std::floor(y0)), 0, g_r.h);
    int ix1 = std::clamp(static_cast<int>(std::ceil(x1)), 0, g_r.w);
    int iy1 = std::clamp(static_cast<int>(std::ceil(y1)), 0, g_r.h);
    bool ok = detail::saveRegion(ix0, iy0, ix1 - ix0, iy1 - iy0, path, std::clamp(quality, 1, 100));
    if (!ok) log("Could not save " + path);
    // The next frame draws the whole stage again.
    return ok;
}

}  // namespace eng
