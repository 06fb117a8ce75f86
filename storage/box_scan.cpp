#include "storage/box_scan.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace storage::detail {
namespace {

class Scan {
  public:
    explicit Scan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return p_ == end_; }
    bool next(char c) const { return p_ != end_ && *p_ == c; }

    bool literal(std::string_view s) {
        if (static_cast<size_t>(end_ - p_) < s.size() || std::memcmp(p_, s.data(), s.size()) != 0) return false;
        p_ += s.size();
        return true;
    }

    // A whole number as the writer gives it: a minus only before a digit other than 0, no
    // leading zero, at most 18 digits. What follows it (a fraction, an exponent) is not
    // what the caller's next literal expects, so such a number ends the scan there.
    bool integer(long long& n) {
        const bool negative = next('-');
        if (negative) ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
        if (*p_ == '0') {
            ++p_;
            n = 0;
            return !negative && (p_ == end_ || *p_ < '0' || *p_ > '9');
        }
        long long v = 0;
        int digits = 0;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
            if (++digits > 18) return false;
            v = v * 10 + (*p_++ - '0');
        }
        n = negative ? -v : v;
        return true;
    }

    // A string of printable ASCII without quotes or escapes, after its opening quote; the
    // closing quote is taken.
    bool plainString(std::string_view& s) {
        const char* start = p_;
        while (p_ != end_ && *p_ != '"') {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c < 0x20 || c > 0x7E || c == '\\') return false;
            ++p_;
        }
        if (p_ == end_) return false;
        s = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
    }

  private:
    const char* p_;
    const char* end_;
};

bool record(Scan& s, LevelProgress& out) {
    bool first = true;
    for (const ProgressField& f : progressFields()) {
        if (!s.literal(first ? "{\"" : ",\"") || !s.literal(f.key) || !s.literal("\":")) return false;
        first = false;
        long long n = 0;
        if (!s.integer(n) || n < f.min || n > f.max) return false;
        out.*f.member = n;
    }
    return s.literal("}");
}

bool flags(Scan& s, RevealedLetters& out) {
    if (!s.literal("[")) return false;
    for (size_t k = 0; k < out.size(); ++k) {
        if (k > 0 && !s.literal(",")) return false;
        if (s.literal("0")) {
            out[k] = false;
        } else if (s.literal("1")) {
            out[k] = true;
        } else {
            return false;
        }
    }
    return s.literal("]");
}

template <typename Entry, typename Read>
bool entries(Scan& s, Read read, PackedList& out) {
    std::vector<Entry> list;
    list.reserve(kProgressEntries);
    do {
        if (!read(s, list.emplace_back())) return false;
    } while (s.literal(","));
    if (!s.literal("]")) return false;
    out.items = std::move(list);
    return true;
}

}  // namespace

bool scanBox(std::string_view text, Decoded& out) {
    Scan s(text);
    if (!s.literal("{\"data\":[")) return false;
    Decoded d;
    PackedList list;
    if (s.next('{')) {
        if (!entries<LevelProgress>(s, record, list)) return false;
    } else if (s.next('[')) {
        if (!entries<RevealedLetters>(s, flags, list)) return false;
    } else {
        return false;
    }
    d.data = std::move(list);
    auto& members = d.members.get_ref<Value::object_t&>();
    std::string_view previous = "data";
    while (s.literal(",\"")) {
        std::string_view key, value;
        // Keys come sorted and once each, as the writer gives them.
        if (!s.plainString(key) || key <= previous || !s.literal(":\"") || !s.plainString(value)) return false;
        members.emplace_hint(members.end(), std::string(key), Value(std::string(value)));
        previous = key;
    }
    if (!s.literal("}") || !s.atEnd()) return false;
    out = std::move(d);
    return true;
}

}  // namespace storage::detail
