// The remote configuration document, whatever a server sends: the flags it may set take
// only the values 0 and 1, and nothing else about the answer crashes the game.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/display.h"
#include "services/services.h"
#include "storage/coffer.h"
#include "storage/settings.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

struct Bound {
    storage::Coffer box;
    storage::SettingsView settings{box};
    int popup = 0, showAds = 1, adStart = 0, fbPopup = 0;
    bool loggedIntoGC = false;
    services::PostType fbType = services::PostType::About;
    std::vector<std::string> fontName{"Impressed"};
    float o = 5;
    Bound() {
        services::bindGameState({settings, popup, showAds, adStart, loggedIntoGC, fbPopup, fbType, fontName, o,
                                 [](const eng::ObjRef&) {}});
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Bound bound;
    const std::string body(reinterpret_cast<const char*>(data), size);
    services::configListener(false, body);
    check(bound.popup == 0 || bound.popup == 1);
    check(bound.showAds == 0 || bound.showAds == 1);
    services::configListener(true, body);
    return 0;
}
