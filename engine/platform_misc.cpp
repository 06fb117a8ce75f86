// Digests, the general-purpose random generator, the browser, the log and the
// unhandled-error listener.
#include <fcntl.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/internal.h"
#include "engine/platform.h"

namespace eng {
namespace {

std::mutex logMutex;

std::mt19937_64& generator() {
    static std::mt19937_64 gen(
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        std::random_device{}());
    return gen;
}

std::function<bool(const std::string&)>& unhandledListener() {
    static std::function<bool(const std::string&)> fn;
    return fn;
}

std::string toHex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Only web addresses reach the browser: anything else (file:, javascript:, an intent
// scheme, a string with spaces or line breaks) could make the opener do something else.
bool acceptableUrl(const std::string& url) {
    size_t schemeLen = 0;
    if (startsWithNoCase(url, "https://"))
        schemeLen = 8;
    else if (startsWithNoCase(url, "http://"))
        schemeLen = 7;
    else
        return false;
    if (url.size() <= schemeLen) return false;  // no host
    char first = url[schemeLen];
    if (first == '/' || first == '?' || first == '#') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// Starts xdg-open detached (double fork, so no child is left to reap) and reports
// whether exec succeeded through a close-on-exec pipe.
#ifdef __EMSCRIPTEN__
// In a page the browser is already there: a new tab, never leaving the game's own.
EM_JS(int, vizbo_open_window, (const char* url), {
    if (typeof window === "undefined") return 0;
    return window.open(UTF8ToString(url), "_blank", "noopener") !== undefined ? 1 : 0;
});

bool launchBrowser(const std::string& url) {
    return vizbo_open_window(url.c_str()) != 0;
}
#else
bool launchBrowser(const std::string& url) {
    std::string prog = "xdg-open";
    std::vector<char*> argv{prog.data(), const_cast<char*>(url.c_str()), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
            }
            ::execvp(argv[0], argv.data());
            int err = errno;
            ssize_t ignored = ::write(fds[1], &err, sizeof err);
            (void)ignored;
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = ::read(fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0;
}
#endif

// Refused addresses may hold line breaks; they must not split the log line.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

// ---- Digests ------------------------------------------------------------------------

std::string md5(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr) != 1 || len != 16) {
        log("MD5 failed");
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(out), len);
}

std::optional<std::string> hmacHex(const std::string& algorithm, std::string_view key,
                                   std::string_view data) {
    if (algorithm.empty()) return std::nullopt;
    // The digest must exist before we ask HMAC for it, or OpenSSL only fails at init.
    EVP_MD* md = EVP_MD_fetch(nullptr, algorithm.c_str(), nullptr);
    if (!md) return std::nullopt;
    bool xof = (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0;
    EVP_MD_free(md);
    if (xof) return std::nullopt;

    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac) return std::nullopt;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    std::optional<std::string> result;
    if (ctx) {
        std::string digestName = algorithm;
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName.data(), 0),
                               OSSL_PARAM_construct_end()};
        // An empty key is legal for HMAC, but OpenSSL wants a non-null pointer for it.
        static const unsigned char emptyKey[1] = {0};
        const unsigned char* keyPtr =
            key.empty() ? emptyKey : reinterpret_cast<const unsigned char*>(key.data());
        unsigned char out[EVP_MAX_MD_SIZE];
        size_t outLen = 0;
        if (EVP_MAC_init(ctx, keyPtr, key.size(), params) == 1 &&
            EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
            EVP_MAC_final(ctx, out, &outLen, sizeof out) == 1) {
            result = toHex(out, outLen);
        }
        EVP_MAC_CTX_free(ctx);
    }
    EVP_MAC_free(mac);
    return result;
}

// ---- General-purpose random ------------------------------------------------------------

void seedRandom(uint64_t seed) {
    generator().seed(seed);
}

int randomInt(int lo, int hi) {
    if (lo > hi) std::swap(lo, hi);
    // The generator's own output mapped to the range, not uniform_int_distribution: each
    // standard library maps that one its own way, and one seed must give the same game
    // in every build. Draws from the last, partial round of the range are taken again so
    // that every value keeps the same chance.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    const uint64_t partial = (UINT64_MAX % span + 1) % span;
    uint64_t v = generator()();
    while (v > UINT64_MAX - partial) v = generator()();
    return static_cast<int>(lo + static_cast<int64_t>(v % span));
}

double randomUnit() {
    // 53 random bits scaled by 2^-53: strictly below 1 and the same on every platform,
    // which uniform_real_distribution does not promise.
    return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

// ---- Native interface ------------------------------------------------------------------

bool openUrl(const std::string& url) {
    if (!acceptableUrl(url)) {
        log("Refused to open address " + printable(url));
        return false;
    }
    if (detail::servicesHeadless()) {
        log("Open address: " + url);
        return true;
    }
    if (!launchBrowser(url)) {
        log("Could not open address " + url);
        return false;
    }
    return true;
}

void showRatingPopup(const std::string& storeUrl) {
    if (storeUrl.empty()) {
        log("Rating popup");
        return;
    }
    openUrl(storeUrl);
}

// ---- Log -------------------------------------------------------------------------------

void log(const std::string& line) {
    // One call, one plain line: control bytes that reach a message from a file or the
    // network (a NUL, a newline, an escape) are shown as \xNN instead of written raw.
    std::string out;
    out.reserve(line.size() + 1);
    for (unsigned char c : line) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('\n');
    std::lock_guard<std::mutex> lock(logMutex);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

// ---- Unhandled errors ------------------------------------------------------------------

void setUnhandledErrorListener(std::function<bool(const std::string& message)> fn) {
    unhandledListener() = std::move(fn);
}

namespace detail {
bool reportUnhandled(const std::string& message) {
    auto& fn = unhandledListener();
    if (!fn) return false;
    // The listener runs where errors are already being caught; one that throws
    // itself must not take the loop down.
    auto copy = fn;
    try {
        return copy(message);
    } catch (const std::exception& e) {
        log(std::string("Unhandled-error listener failed: ") + e.what());
    } catch (...) {
        log("Unhandled-error listener failed");
    }
    return false;
}
}  // namespace detail

}  // namespace eng
