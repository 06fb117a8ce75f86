// The browser build starts with the small part of the resource folder (art, sounds,
// fonts, the level table); a level's photos come from the page's origin when a scene
// first shows them, which is when the scene is loaded ahead of its turn. The service
// worker keeps every photo fetched, so a level seen once also plays offline.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core.h"
#include "engine/display.h"
#include "engine/internal.h"
#include "engine/platform.h"

EM_JS(int, vizbo_page_can_fetch, (), { return typeof XMLHttpRequest !== "undefined" ? 1 : 0; });

namespace eng {

namespace detail {
void loadImage(Image& img);
}

namespace {

struct Wanted {
    std::vector<std::string> candidates;  // files to try in turn
    size_t next = 0;
};

struct Resources {
    std::map<std::string, Wanted> inFlight;  // by the image's own file name
    std::set<std::string> unavailable;
    long requested = 0, arrived = 0, failed = 0;
    // Images that were on screen, waiting, when their file arrived.
    long waits = 0;
};

Resources& resources() {
    static Resources r;
    return r;
}

void reloadImages(DisplayObject& o, const std::string& file, long& shownWaiting) {
    if (o.kind() == Kind::Image) {
        auto& img = static_cast<Image&>(o);
        if (img.file == file && img.base == BaseDir::Resource && !img.loaded()) {
            if (img.effectivelyVisible() && img.effectiveAlpha() > 0) ++shownWaiting;
            detail::loadImage(img);
        }
        return;
    }
    if (o.kind() != Kind::Group) return;
    // A copy: loading never changes the tree, but a child list is not ours to hold.
    std::vector<ObjRef> children = static_cast<Group&>(o).children();
    for (const auto& c : children) reloadImages(*c, file, shownWaiting);
}

void fetchNext(const std::string& file);

void onArrived(emscripten_fetch_t* fetch) {
    auto* key = static_cast<std::string*>(fetch->userData);
    const std::string file = *key;
    delete key;
    Resources& r = resources();
    auto it = r.inFlight.find(file);
    if (it == r.inFlight.end()) {
        emscripten_fetch_close(fetch);
        return;
    }
    const std::string got = it->second.candidates[it->second.next];
    const std::string path = pathFor(got, BaseDir::Resource);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const bool stored = writeFile(path, std::string_view(fetch->data, static_cast<size_t>(fetch->numBytes)));
    emscripten_fetch_close(fetch);
    r.inFlight.erase(it);
    if (!stored) {
        ++r.failed;
        r.unavailable.insert(file);
        log("Image " + file + " could not be stored");
        return;
    }
    ++r.arrived;
    long shown = 0;
    reloadImages(stage(), file, shown);
    reloadImages(detail::alertLayer(), file, shown);
    r.waits += shown;
    detail::requestRedraw();
}

void onMissing(emscripten_fetch_t* fetch) {
    auto* key = static_cast<std::string*>(fetch->userData);
    const std::string file = *key;
    delete key;
    const int status = fetch->status;
    emscripten_fetch_close(fetch);
    Resources& r = resources();
    auto it = r.inFlight.find(file);
    if (it == r.inFlight.end()) return;
    if (++it->second.next < it->second.candidates.size()) {
        fetchNext(file);
        return;
    }
    r.inFlight.erase(it);
    r.unavailable.insert(file);
    ++r.failed;
    log("Image " + file + " could not be loaded" +
        (status > 0 ? " (HTTP status " + std::to_string(status) + ")" : std::string(" (no answer)")));
}

void fetchNext(const std::string& file) {
    const Wanted& w = resources().inFlight.at(file);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = onArrived;
    attr.onerror = onMissing;
    attr.userData = new std::string(file);
    // Beside the page, where the build puts the resource folder.
    const std::string url = "assets/" + w.candidates[w.next];
    if (!emscripten_fetch(&attr, url.c_str())) {
        delete static_cast<std::string*>(attr.userData);
        resources().inFlight.erase(file);
        resources().unavailable.insert(file);
    }
}

}  // namespace

namespace detail {

bool fetchResourceLater(const std::string& file, bool hiRes) {
    Resources& r = resources();
    if (file.empty() || file.find("..") != std::string::npos || r.unavailable.count(file)) return false;
    if (r.inFlight.count(file)) return true;
    if (!vizbo_page_can_fetch()) return false;
    Wanted w;
    if (hiRes) w.candidates.push_back(hiResName(file));
    w.candidates.push_back(file);
    if (!hiRes) w.candidates.push_back(hiResName(file));
    r.inFlight[file] = w;
    ++r.requested;
    fetchNext(file);
    return r.inFlight.count(file) > 0;
}

}  // namespace detail

}  // namespace eng

// The page's figures of the fetched resource files, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vizbo_resource_report() {
    static std::string out;
    const auto& r = eng::resources();
    out = "{\"requested\":" + std::to_string(r.requested) + ",\"arrived\":" + std::to_string(r.arrived) +
          ",\"failed\":" + std::to_string(r.failed) + ",\"inFlight\":" + std::to_string(r.inFlight.size()) +
          ",\"waits\":" + std::to_string(r.waits) + "}";
    return out.c_str();
}
