// Counting and cutting UTF-8 text by character. Positions are 1-based; negative ones
// count from the end (-1 is the last character). A character's width comes from its
// lead byte alone; a byte that cannot start a character counts as a character of one
// byte, and no function reads past the end of the text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util::utf8 {

// Width in bytes (1 to 4) of the character whose lead byte is at byte position pos,
// cut short where the text ends; 1 for a position outside the text.
int charbytes(std::string_view text, long long pos = 1);
// Number of characters.
long long len(std::string_view text);
// Characters first..last, both included; "" without a first position or for an empty
// range.
std::string sub(std::string_view text, std::optional<long long> first, long long last = -1);
inline std::string sub(std::string_view text, long long first, long long last = -1) {
    return sub(text, std::optional<long long>(first), last);
}
// Every character found in the map is replaced by its entry; the rest is copied.
std::string replace(std::string_view text, const std::map<std::string, std::string>& map);
// The characters one by one, in a single walk.
std::vector<std::string> chars(std::string_view text);

}  // namespace util::utf8
