// A redirect from a server, whatever its location says: the hop rule never crashes, and
// a hop it allows goes over https, or over plain http to this machine, with no user
// name or password in the address.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/internal.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line is the address the answer came from, the rest its location.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string from = nl == std::string::npos ? "https://levels.example/levels.cfg" : input.substr(0, nl);
    const std::string location = nl == std::string::npos ? input : input.substr(nl + 1);
    std::string why, resolved;
    if (!eng::detail::redirectAllowed(from, location, why, &resolved)) {
        check(!why.empty());
        return 0;
    }
    // An allowed hop resolves to an address that itself passes the rule, and names its
    // host right after the scheme.
    std::string again;
    check(eng::detail::addressAllowed(resolved, again));
    for (char& c : resolved) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool https = resolved.rfind("https://", 0) == 0;
    const bool local = resolved.rfind("http://127.0.0.1", 0) == 0 || resolved.rfind("http://localhost", 0) == 0 ||
                       resolved.rfind("http://[::1]", 0) == 0;
    check(https || local);
    const size_t hostStart = resolved.find("://") + 3;
    const size_t hostEnd = resolved.find_first_of("/?#", hostStart);
    check(resolved.substr(hostStart, hostEnd - hostStart).find('@') == std::string::npos);
    return 0;
}
