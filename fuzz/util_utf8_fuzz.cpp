// The UTF-8 helpers on arbitrary bytes: they never read past the end, and counting,
// cutting and walking agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/utf8.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace u = util::utf8;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const long long n = u::len(text);
    const auto chars = u::chars(text);
    check(static_cast<long long>(chars.size()) == n);
    std::string joined;
    for (const std::string& c : chars) {
        check(!c.empty() && c.size() <= 4);
        joined += c;
    }
    check(joined == text);
    check(u::sub(text, 1) == text);
    check(u::sub(text, 1, n) == text);
    check(u::replace(text, {}) == text);
    // Cuts at positions taken from the input itself, negative ones included.
    const long long a = size > 0 ? static_cast<int8_t>(data[0]) : 0;
    const long long b = size > 1 ? static_cast<int8_t>(data[size - 1]) : -1;
    const std::string cut = u::sub(text, a, b);
    check(cut.size() <= text.size());
    check(text.find(cut) != std::string_view::npos);
    for (long long pos : {a, b, 1LL, static_cast<long long>(size), static_cast<long long>(size) + 1}) {
        const int w = u::charbytes(text, pos);
        check(w >= 1 && w <= 4);
    }
    // A prefix and the rest make the whole text again.
    if (n > 0) {
        const long long k = (a < 0 ? -a : a) % n + 1;
        check(u::sub(text, 1, k) + u::sub(text, k + 1) == text);
    }
    return 0;
}
