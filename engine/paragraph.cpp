// Paragraph layout: wrap to a width, pick the largest size that fits, centre the lines.
#include <algorithm>

#include "engine/core.h"
#include "engine/platform.h"

namespace eng {

namespace {

// Turns a string into a group of centred text lines fitted to a box. For each candidate size, from
// large to small, the text is wrapped by measuring it in that font, and the stacked height decides
// whether the size is kept. Wrapping fills lines greedily word by word and falls back to UTF-8
// character breaks for a word wider than the line.
float textWidth(const std::string& font, float size, const std::string& s) {
    float w, h;
    detail::measureText(font, size, s, w, h);
    return w;
}

// Byte length of the UTF-8 character starting at s[i].
size_t charLen(const std::string& s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so 3 bytes. A stray byte counts
    // as 1, so the caller's loop still advances.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return std::min(n, s.size() - i);
}

// Splits a word wider than the line at character boundaries.
void breakWord(const std::string& font, float size, float width, const std::string& word,
               std::vector<std::string>& lines, std::string& line) {
    for (size_t i = 0; i < word.size();) {
        size_t n = charLen(word, i);
        std::string next = line + word.substr(i, n);
        // A character wider than the whole line still gets placed; without the empty check a blank
        // line would be pushed before it.
        if (!line.empty() && textWidth(font, size, next) > width) {
            lines.push_back(line);
            line = word.substr(i, n);
        } else {
            line = next;
        }
        i += n;
    }
}

std::vector<std::string> wrap(const std::string& text, const std::string& font, float size, float width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <=, empty text or a trailing newline still yields an empty line, so the result has at
    // least one entry and newParagraph's size() - 1 cannot wrap around.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t sp = para.find(' ', i);
            std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
            i = sp == std::string::npos ? para.size() : sp + 1;
            // Runs of spaces collapse to one, and leading spaces vanish.
            if (word.empty()) continue;
            std::string cand = line.empty() ? word : line + " " + word;
            // A width of 0 or less turns wrapping off; only newlines then split.
            if (width <= 0 || textWidth(font, size, cand) <= width) {
                line = cand;
            } else if (textWidth(font, size, word) <= width) {
                if (!line.empty()) lines.push_back(line);
                line = word;
            } else {
                // The long word starts in the room left on the current line.
                if (!line.empty()) line += " ";
                breakWord(font, size, width, word, lines, line);
            }
        }
        lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::shared_ptr<Group> newParagraph(Group* parent, const ParagraphParams& params) {
    std::vector<float> sizes = params.sizes;
    if (sizes.empty()) sizes.push_back(14);
    std::sort(sizes.begin(), sizes.end(), std::greater<float>());
    std::vector<std::string> lines;
    float size = sizes.back(), lineH = 0;
    for (float s : sizes) {
        // lines, lineH and size all keep the last size tried, which the placement below relies on.
        lines = wrap(params.text, params.font, s, params.width);
        float w;
        detail::measureText(params.font, s, "", w, lineH);
        float total = lines.size() * lineH + (lines.size() - 1) * params.lineSpacing;
        size = s;
        // The smallest size is used when none fits.
        if (params.height <= 0 || total <= params.height) break;
    }
    auto g = newGroup(parent);
    float total = lines.size() * lineH + (lines.size() - 1) * params.lineSpacing;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Three lines of height 20 with spacing 5 total 70, giving y = -25, 0 and 25.
        float y = -total / 2 + lineH / 2 + static_cast<float>(i) * (lineH + params.lineSpacing);
        auto t = newText(g.get(), lines[i], 0, y, params.font, size);
        t->color = params.color;
    }
    return g;
}

}  // namespace eng
