// A photo from a server, whatever it holds: the check never crashes, never decodes a
// picture whose header announces more than the limit, and a photo it calls whole
// passes the same check again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using eng::detail::PhotoCheck;
    const PhotoCheck first = eng::detail::checkPhotoBytes(data, size, eng::detail::kMaxPhotoSide);
    if (first == PhotoCheck::Whole &&
        eng::detail::checkPhotoBytes(data, size, eng::detail::kMaxPhotoSide) != PhotoCheck::Whole)
        std::abort();
    return 0;
}
