/*
 * Walks UTF-8 text character by character, with widthAt setting the step for each loop. The width
 * comes from the lead byte, clipped to the bytes left, so a walk always advances and stops exactly
 * at the end. Continuation bytes are not checked.
 */
#include "util/utf8.h"

namespace util::utf8 {
namespace {

// 192 and 193 could only start overlong forms, and nothing above 244 starts a valid character.
// Byte 0 also reaches the last return.
int leadWidth(unsigned char b) {
    if (b >= 1 && b <= 127) return 1;
    if (b >= 194 && b <= 223) return 2;
    if (b >= 224 && b <= 239) return 3;
    if (b >= 240 && b <= 244) return 4;
    return 1;  // not a lead byte: taken alone, so the walk always moves on
}

// Width of the character at 0-based offset i, never beyond the end.
size_t widthAt(std::string_view text, size_t i) {
    size_t w = static_cast<size_t>(leadWidth(static_cast<unsigned char>(text[i])));
    return w <= text.size() - i ? w : text.size() - i;
}

}  // namespace

int charbytes(std::string_view text, long long pos) {
    if (pos < 1 || static_cast<unsigned long long>(pos) > text.size()) return 1;
    return static_cast<int>(widthAt(text, static_cast<size_t>(pos - 1)));
}

long long len(std::string_view text) {
    long long n = 0;
    for (size_t i = 0; i < text.size(); i += widthAt(text, i)) ++n;
    return n;
}

std::string sub(std::string_view text, std::optional<long long> first, long long last) {
    if (!first) return "";
    long long i = *first, j = last;
    // Counting takes a full walk, so it is done only for negative positions: in "abcd", -2 becomes
    // 4 - 2 + 1 = 3.
    if (i < 0 || j < 0) {
        long long n = len(text);
        if (i < 0) i = n + i + 1;
        if (j < 0) j = n + j + 1;
    }
    if (j < i || j < 1) return "";
    if (i < 1) i = 1;
    size_t start = std::string_view::npos;
    // Stays at the text's size when last lies past the final character, so 2..9 of "abc" gives
    // "bc".
    size_t end = text.size();
    long long c = 0;
    for (size_t p = 0; p < text.size();) {
        size_t w = widthAt(text, p);
        ++c;
        if (c == i) start = p;
        if (c == j) {
            end = p + w;
            break;
        }
        p += w;
    }
    if (start == std::string_view::npos) return "";
    return std::string(text.substr(start, end - start));
}

std::string replace(std::string_view text, const std::map<std::string, std::string>& map) {
    std::string out;
    out.reserve(text.size());
    for (size_t p = 0; p < text.size();) {
        size_t w = widthAt(text, p);
        std::string c(text.substr(p, w));
        // Looks up one character at a time, so a key of several characters never matches, and
        // replacements are not scanned again.
        auto it = map.find(c);
        out += it == map.end() ? c : it->second;
        p += w;
    }
    return out;
}

std::vector<std::string> chars(std::string_view text) {
    std::vector<std::string> out;
    for (size_t p = 0; p < text.size();) {
        size_t w = widthAt(text, p);
        out.emplace_back(text.substr(p, w));
        p += w;
    }
    return out;
}

}  // namespace util::utf8
