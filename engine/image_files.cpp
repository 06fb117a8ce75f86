// Picture checks and conversions on files: the check of photos that come from outside
// (read with libjpeg, which SDL_image decodes with too, since only it tells the size
// before decoding and whether the scan was complete) and the level-pack tool's resizing.
#include <SDL.h>
#include <SDL_image.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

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

// libjpeg reports faults through callbacks: a fatal one must not return, so it jumps
// back out of the check; a warning (corrupt or missing data, which the decoder would
// paint grey) ends a whole-picture check the same way.
struct JpegFault {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool stopOnWarning = false;
    bool warned = false;
    int scans = 0;
};

[[noreturn]] void jpegFatal(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegFault*>(c->err)->jump, 1);
}

void jpegMessage(j_common_ptr c, int level) {
    auto* f = reinterpret_cast<JpegFault*>(c->err);
    if (level >= 0) return;  // trace output
    f->warned = true;
    if (f->stopOnWarning) std::longjmp(f->jump, 1);
}

// A progressive file can hold thousands of tiny scans that each cost a pass over the
// whole picture: more than any real photo has is refused.
constexpr int kMaxScans = 500;

struct ScanCount {
    jpeg_progress_mgr base;
    JpegFault* fault;
};

void countScans(j_common_ptr c) {
    auto* p = reinterpret_cast<ScanCount*>(c->progress);
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxScans) std::longjmp(p->fault->jump, 1);
}

struct JpegSource {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// Kept free of objects with destructors: a fault jumps straight back to the setjmp.
detail::PhotoCheck checkJpeg(const JpegSource& src, int maxSide, bool whole, int& w, int& h) {
    jpeg_decompress_struct cinfo;
    JpegFault fault;
    ScanCount progress;
    cinfo.err = jpeg_std_error(&fault.base);
    fault.base.error_exit = jpegFatal;
    fault.base.emit_message = jpegMessage;
    fault.stopOnWarning = whole;
    using detail::PhotoCheck;
    volatile PhotoCheck result = PhotoCheck::NotJpeg;
    volatile bool headerRead = false;
    jpeg_create_decompress(&cinfo);
    if (setjmp(fault.jump) == 0) {
        if (src.file) {
            jpeg_stdio_src(&cinfo, src.file);
        } else {
            jpeg_mem_src(&cinfo, src.data, static_cast<unsigned long>(src.size));
        }
        jpeg_read_header(&cinfo, TRUE);
        headerRead = true;
        w = static_cast<int>(cinfo.image_width);
        h = static_cast<int>(cinfo.image_height);
        if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
            result = PhotoCheck::TooLarge;
        } else if (!whole) {
            result = PhotoCheck::Whole;
        } else {
            progress.base.progress_monitor = countScans;
            progress.fault = &fault;
            cinfo.progress = &progress.base;
            result = PhotoCheck::Incomplete;
            jpeg_start_decompress(&cinfo);
            const JDIMENSION stride = cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components);
            JSAMPARRAY row =
                (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, stride, 1);
            while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
            jpeg_finish_decompress(&cinfo);
            if (!fault.warned) result = PhotoCheck::Whole;
        }
    } else if (headerRead && result != PhotoCheck::TooLarge) {
        result = PhotoCheck::Incomplete;
    }
    jpeg_destroy_decompress(&cinfo);
    return result;
}

}  // namespace

namespace detail {

PhotoCheck checkPhotoBytes(const void* data, size_t size, int maxSide) {
    JpegSource src;
    src.data = static_cast<const unsigned char*>(data);
    src.size = size;
    int w = 0, h = 0;
    if (size < 4) return PhotoCheck::NotJpeg;
    return checkJpeg(src, maxSide, true, w, h);
}

PhotoCheck checkPhotoFile(const std::string& path, int maxSide, bool whole) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return PhotoCheck::NotJpeg;
    JpegSource src;
    src.file = f;
    int w = 0, h = 0;
    const PhotoCheck r = checkJpeg(src, maxSide, whole, w, h);
    std::fclose(f);
    return r;
}

const char* photoProblem(PhotoCheck check) {
    switch (check) {
        case PhotoCheck::Whole:
            return "";
        case PhotoCheck::NotJpeg:
            return "not a JPEG picture";
        case PhotoCheck::TooLarge:
            return "picture larger than the photos of the game";
        case PhotoCheck::Incomplete:
            return "JPEG picture incomplete or damaged";
    }
    return "";
}

}  // namespace detail

bool writeJpegThumbnail(const std::string& source, const std::string& dest, int w, int h, int quality,
                        std::string& problem) {
    initJpeg();
    IMG_Init(IMG_INIT_PNG);
    Surface loaded(IMG_Load(source.c_str()));
    if (!loaded) {
        problem = std::string("does not decode as a picture: ") + IMG_GetError();
        return false;
    }
    // Palette and grey pictures (and others SDL cannot blit onto RGB with blending) are
    // first made plain RGBA.
    Surface src(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!src) {
        problem = std::string("cannot convert: ") + SDL_GetError();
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
