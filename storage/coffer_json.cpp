/*
 * Turns box files into values and values back into JSON text, taking quick routes that must give
 * the same result as the careful parser and the JSON library's own dump. Reading tries scanBox
 * first, then a simdjson parse whose tree is copied into members, with a "data" list of a known
 * form kept as typed entries. A false result from the parsing functions means only that the quick
 * route does not apply, so the text may still be valid JSON. Writing goes through Sink, which
 * appends to one string, and the packed list is written straight from its entries without becoming
 * JSON values first. The parser and the text buffers are kept per thread and reused from call to
 * call.
 */
#include "storage/coffer_json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "storage/box_scan.h"

namespace storage::detail {
namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): exactly
// the texts that the dump copies through unchanged.
bool wellFormedUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the length, and lo and hi bound the second byte alone, which is
        // where the special cases show. E0 80 is refused because 80 is below A0 (an overlong
        // form), ED A0 because A0 is above 9F (a surrogate), and F4 90 because 90 is above 8F
        // (beyond U+10FFFF).
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            len = 3;
        } else if (c == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (c == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            len = 4;
        } else if (c == 0xF4) {
            len = 4;
            hi = 0x8F;
        } else {
            return false;
        }
        // This must come before any read past p[i]: a sequence cut off by the end of the text is
        // malformed, and the reads below would leave the buffer.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        // Bytes after the second have no special ranges; each is a plain continuation byte, 80 to
        // BF.
        for (size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

// Appends the quoted and escaped form of s to what out already holds. Runs of ordinary bytes are
// copied whole and only the bytes that need an escape break a run.
void appendString(std::string_view s, std::string& out) {
    if (!wellFormedUtf8(s)) {
        // Broken bytes become U+FFFD by the dump's own rules.
        out += Value(std::string(s)).dump(-1, ' ', false, Value::error_handler_t::replace);
        return;
    }
    out.push_back('"');
    // start is the first byte not yet copied. For a"b the quote at index 1 flushes "a", start
    // becomes 2, the escape is added, and the append after the loop adds "b".
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(esc, 6);
            }
        }
    }
    out.append(s.data() + start, s.size() - start);
    out.push_back('"');
}

// Copies a simdjson element into a Value of its own, recursing once per nesting level, which the
// depth limit of the parser in parseRoot keeps small. The result no longer depends on the parser's
// memory.
Value fromDom(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::ARRAY: {
            simdjson::dom::array a;
            if (e.get_array().get(a) != simdjson::SUCCESS) return Value(nullptr);
            Value j = Value::array();
            auto& items = j.get_ref<Value::array_t&>();
            items.reserve(a.size());
            for (simdjson::dom::element x : a) {
                // Numbers, the bulk of a progress box, are made in place.
                switch (x.type()) {
                    case T::INT64: {
                        const std::int64_t n = x.get_int64().value_unsafe();
                        // The same sign rule as in the INT64 case further down: 5 becomes unsigned
                        // and -5 stays signed. Both places have to agree, or a number's type would
                        // depend on whether it stood in an array.
                        if (n >= 0)
                            items.emplace_back(static_cast<std::uint64_t>(n));
                        else
                            items.emplace_back(n);
                        break;
                    }
                    case T::UINT64:
                        items.emplace_back(static_cast<std::uint64_t>(x.get_uint64().value_unsafe()));
                        break;
                    default:
                        items.push_back(fromDom(x));
                }
            }
            return j;
        }
        case T::OBJECT: {
            simdjson::dom::object o;
            if (e.get_object().get(o) != simdjson::SUCCESS) return Value(nullptr);
            Value j = Value::object();
            auto& members = j.get_ref<Value::object_t&>();
            // Files are written in key order, so the end is the right place nearly always;
            // a repeated key keeps the last value, as the careful parser does.
            for (simdjson::dom::key_value_pair f : o) {
                // With a key that is already present, emplace_hint returns the existing member,
                // and the assignment on the next line then replaces its value. A key that arrives
                // out of order only makes the hint useless; it still lands in its sorted place.
                auto it = members.emplace_hint(members.end(), std::string(f.key), nullptr);
                it->second = fromDom(f.value);
            }
            return j;
        }
        case T::INT64: {
            // The careful parser keeps every number without a sign as unsigned.
            const std::int64_t n = e.get_int64().value_unsafe();
            if (n >= 0) return Value(static_cast<std::uint64_t>(n));
            return Value(n);
        }
        case T::UINT64:
            return Value(static_cast<std::uint64_t>(e.get_uint64().value_unsafe()));
        case T::DOUBLE:
            return Value(e.get_double().value_unsafe());
        case T::STRING:
            return Value(std::string(e.get_string().value_unsafe()));
        case T::BOOL:
            return Value(e.get_bool().value_unsafe());
        case T::NULL_VALUE:
            return Value(nullptr);
    }
    return Value(nullptr);
}

constexpr std::string_view kDataKey = "data";

// An entry of a levels list as a record: exactly the seven fields, each a whole number
// in its range (a number beyond 64 bits, a fraction or "1.0" is not whole here).
bool packProgress(simdjson::dom::element e, LevelProgress& out) {
    simdjson::dom::object o;
    if (e.get_object().get(o) != simdjson::SUCCESS) return false;
    const auto& fields = progressFields();
    // One bit per field of progressFields(), set when that field has been read.
    unsigned seen = 0;
    for (simdjson::dom::key_value_pair f : o) {
        size_t k = 0;
        while (k < fields.size() && fields[k].key != f.key) ++k;
        // An unknown or repeated key makes the entry unfit for the typed form. The whole list then
        // stays JSON, so an extra member is not lost.
        if (k == fields.size() || (seen & (1u << k)) != 0) return false;
        seen |= 1u << k;
        if (f.value.type() != simdjson::dom::element_type::INT64) return false;
        const std::int64_t n = f.value.get_int64().value_unsafe();
        if (n < fields[k].min || n > fields[k].max) return false;
        out.*fields[k].member = n;
    }
    // With seven fields the full mask is (1 << 7) - 1 = 127; an entry that lacks one has a zero
    // bit and is refused.
    return seen == (1u << fields.size()) - 1;
}

// An entry of an answers list: exactly kRevealedFlags whole numbers, each 0 or 1.
bool packFlags(simdjson::dom::element e, RevealedLetters& out) {
    simdjson::dom::array a;
    if (e.get_array().get(a) != simdjson::SUCCESS) return false;
    size_t k = 0;
    for (simdjson::dom::element x : a) {
        // Only a signed integer of the tape gives an int64 here: not a double, not a
        // number above the int64 range.
        std::int64_t n = 0;
        // The length is tested first, so an entry with too many items is refused before out[k]
        // could be written past its end.
        if (k == out.size() || x.get_int64().get(n) != simdjson::SUCCESS || (n != 0 && n != 1)) return false;
        out[k++] = n == 1;
    }
    // Refuses an entry with too few flags.
    return k == out.size();
}

// Packs every element or nothing: entries is local, so one unfit element leaves out untouched,
// along with whatever the pack function had half filled.
template <typename Entry, typename Pack>
bool packAll(simdjson::dom::array a, Pack pack, PackedList& out) {
    std::vector<Entry> entries;
    entries.reserve(std::max<size_t>(a.size(), kProgressEntries));
    for (simdjson::dom::element x : a) {
        Entry& entry = entries.emplace_back();
        if (!pack(x, entry)) return false;
    }
    if (entries.empty()) return false;
    out.items = std::move(entries);
    return true;
}

// A "data" list whose entries all have one of the two forms the game writes.
bool packList(simdjson::dom::element e, PackedList& out) {
    simdjson::dom::array a;
    if (e.get_array().get(a) != simdjson::SUCCESS) return false;
    simdjson::dom::element first;
    // Fails on an empty array, so "data":[] has no packed form and is kept as a JSON array.
    if (a.at(0).get(first) != simdjson::SUCCESS) return false;
    // The first element alone picks the form. A mixed list is still refused, because the chosen
    // pack function fails on the first element of another type.
    if (first.type() == simdjson::dom::element_type::OBJECT)
        return packAll<LevelProgress>(a, packProgress, out);
    if (first.type() == simdjson::dom::element_type::ARRAY)
        return packAll<RevealedLetters>(a, packFlags, out);
    return false;
}

// Empties nested containers from the innermost outwards, so that each one is destroyed with
// nothing nested left inside it.
void releaseAt(Value& v, int depth) {
    // Deeper than any box goes, the general destructor takes over (it needs no stack).
    if (depth > 64) return;
    if (v.is_array()) {
        auto& items = v.get_ref<Value::array_t&>();
        for (auto& x : items)
            if (x.is_structured()) releaseAt(x, depth + 1);
        // Swapping with a temporary frees the array's storage at once, whereas clear() would keep
        // the capacity.
        Value::array_t().swap(items);
    } else if (v.is_object()) {
        auto& members = v.get_ref<Value::object_t&>();
        for (auto& [key, x] : members)
            if (x.is_structured()) releaseAt(x, depth + 1);
        members.clear();
    }
}

}  // namespace

namespace {

// Appends to a string through a cursor, growing it in big steps: the dump of a box is
// tens of thousands of tiny pieces, and a bounds check per piece is most of its cost.
class Sink {
  public:
    // Writing starts after the text already in the string. From here until the destructor runs,
    // the string's size is only room to write in and n_ is the real length, so nobody may read or
    // change the string while the Sink lives.
    explicit Sink(std::string& s) : s_(s), n_(s.size()) {}
    // Cuts off the unused room. The text is complete only after this has run.
    ~Sink() { s_.resize(n_); }
    // Makes space for k more bytes and returns where they go, without counting them: the caller
    // must add what it wrote to n_. The pointer holds only until the next call, since growing may
    // move the string. A Sink on an empty string grows to 4097 bytes at the first character.
    char* room(size_t k) {
        if (n_ + k > s_.size()) s_.resize(std::max(s_.size() * 2, n_ + k + 4096));
        return s_.data() + n_;
    }
    void put(char c) { *room(1) = c, ++n_; }
    void put(const char* p, size_t k) {
        // p must not point into the string being written, because room may move it before the
        // copy.
        std::memcpy(room(k), p, k);
        n_ += k;
    }
    void put(std::string_view t) { put(t.data(), t.size()); }
    template <typename Int>
    void putInt(Int v) {
        // A negative number turns into a huge unsigned one here and so fails the test, which
        // leaves only 0 to 9 for the single-digit path.
        if (static_cast<std::uint64_t>(v) <= 9) return put(static_cast<char>('0' + v));
        // The longest 64-bit number takes 20 characters, sign included, so to_chars cannot run out
        // of space and its error code needs no check.
        char* p = room(24);
        // The end pointer is measured from the start of the string, so this is the new total
        // length and is assigned, not added.
        n_ = static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - s_.data());
    }
    // The string form of a text, `"` and escapes included.
    void putString(const std::string& t) {
        // Malformed text goes through appendString into a separate string, since that function
        // appends at the string's real end, which is not n_ while this Sink is at work.
        if (!wellFormedUtf8(t)) {
            std::string tmp;
            appendString(t, tmp);
            return put(tmp);
        }
        // Plain texts (the common case) go in one copy.
        bool plain = true;
        for (unsigned char c : t)
            if (c < 0x20 || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        if (plain) {
            char* p = room(t.size() + 2);
            p[0] = '"';
            std::memcpy(p + 1, t.data(), t.size());
            p[t.size() + 1] = '"';
            n_ += t.size() + 2;
            return;
        }
        std::string tmp;
        appendString(t, tmp);
        put(tmp);
    }
    void value(const Value& v);
    void packed(const PackedList& list);

  private:
    std::string& s_;
    size_t n_;
};

// Writes v without spaces, calling itself for each item or member. Each type is read through a
// pointer to its stored form, so nothing is copied on the way.
void Sink::value(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return put("null", 4);
        case Value::value_t::boolean:
            return *v.get_ptr<const Value::boolean_t*>() ? put("true", 4) : put("false", 5);
        case Value::value_t::number_integer:
            return putInt(*v.get_ptr<const Value::number_integer_t*>());
        case Value::value_t::number_unsigned:
            return putInt(*v.get_ptr<const Value::number_unsigned_t*>());
        case Value::value_t::string:
            return putString(*v.get_ptr<const Value::string_t*>());
        case Value::value_t::array: {
            const auto& items = *v.get_ptr<const Value::array_t*>();
            put('[');
            bool first = true;
            for (const auto& x : items) {
                if (!first) put(',');
                first = false;
                value(x);
            }
            return put(']');
        }
        case Value::value_t::object: {
            const auto& members = *v.get_ptr<const Value::object_t*>();
            put('{');
            bool first = true;
            for (const auto& [key, x] : members) {
                if (!first) put(',');
                first = false;
                putString(key);
                put(':');
                value(x);
            }
            return put('}');
        }
        default:
            // Floating point (shortest round-trip digits) and the rest: the dump's own form.
            return put(v.dump(-1, ' ', false, Value::error_handler_t::replace));
    }
}

// Writes the list as the array it stands for, in the same text form that value() gives.
void Sink::packed(const PackedList& list) {
    put('[');
    if (const auto* records = std::get_if<std::vector<LevelProgress>>(&list.items)) {
        const auto& fields = progressFields();
        bool first = true;
        for (const LevelProgress& p : *records) {
            put(first ? "{\"" : ",{\"");
            first = false;
            for (size_t k = 0; k < fields.size(); ++k) {
                if (k > 0) put(",\"");
                // Keys go out without escaping, so progressFields() may hold only names that need
                // none. Fields appear in the order of that table, and this decides the key order
                // in the file.
                put(fields[k].key);
                put("\":");
                putInt(p.*fields[k].member);
            }
            put('}');
        }
    } else {
        const auto& flagLists = std::get<std::vector<RevealedLetters>>(list.items);
        bool first = true;
        for (const RevealedLetters& flags : flagLists) {
            if (!first) put(',');
            first = false;
            // "[0,0,...,0]": each flag one digit, with the comma after it.
            char* p = room(2 * flags.size() + 1);
            p[0] = '[';
            for (size_t k = 0; k < flags.size(); ++k) {
                p[2 * k + 1] = flags[k] ? '1' : '0';
                p[2 * k + 2] = ',';
            }
            // The loop leaves a comma after the last flag and the bracket overwrites it. Flags
            // 1,0,1 fill indexes 0 to 6: "[1,0,1," becomes "[1,0,1]", which is 2 * 3 + 1 = 7
            // bytes.
            p[2 * flags.size()] = ']';
            n_ += 2 * flags.size() + 1;
        }
    }
    put(']');
}

}  // namespace

// Adds to the end of out and keeps what was there. The Sink trims the string as the function
// returns.
void appendJson(const Value& v, std::string& out) {
    Sink sink(out);
    sink.value(v);
}

std::string jsonText(const Value& v) {
    // One buffer per thread keeps its size from save to save.
    thread_local std::string buffer;
    buffer.clear();
    appendJson(v, buffer);
    // Returns a copy on purpose: moving the buffer out would give away the capacity it is kept
    // for.
    return std::string(buffer);
}

// Writes an object whose "data" member comes from the packed list instead of from members.
std::string jsonText(const Value& members, const PackedList& data) {
    thread_local std::string buffer;
    buffer.clear();
    {
        // The inner block ends the Sink's life before the buffer is copied; without it the copy
        // would include the unused room at the end.
        Sink sink(buffer);
        sink.put('{');
        bool first = true, placed = false;
        auto putData = [&] {
            if (!first) sink.put(',');
            first = false;
            sink.put("\"data\":");
            sink.packed(data);
            placed = true;
        };
        // Members in the order of their names, as the dump writes them.
        for (const auto& [key, x] : members.get_ref<const Value::object_t&>()) {
            // The packed list takes the place of any "data" among the members, so the key is never
            // written twice.
            if (key == kDataKey) continue;
            // The list goes in just before the first name that sorts after "data". With members
            // "a" and "id" the order is a, data, id.
            if (!placed && std::string_view(key) > kDataKey) putData();
            if (!first) sink.put(',');
            first = false;
            sink.putString(key);
            sink.put(':');
            sink.value(x);
        }
        // Reached when no name sorts after "data", which includes an object with no members.
        if (!placed) putData();
        sink.put('}');
    }
    return std::string(buffer);
}

namespace {

// Parses text and gives its root object. root points into this thread's parser, so it is valid
// only until the next parse on the same thread and must be copied out before then.
bool parseRoot(const std::string& text, simdjson::dom::object& root) {
    // "-0" is a signed integer to the careful parser, which simdjson cannot tell from 0.
    for (size_t i = text.find("-0"); i != std::string::npos; i = text.find("-0", i + 1)) {
        // The search looks at raw text, so it also stops at "-0" inside a string such as "2024-01"
        // or an exponent such as 1e-05. That costs only the quick route. "-0.5" passes, because a
        // fraction or an exponent makes it floating point either way.
        const char next = i + 2 < text.size() ? text[i + 2] : '\0';
        if (next != '.' && next != 'e' && next != 'E') return false;
    }
    // Boxes nest three levels; anything much deeper goes the careful way, which also
    // decides whether it is too deep to keep.
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser p;
        // If the memory cannot be had now, a default parser takes its place and allocates when it
        // parses.
        if (p.allocate(64 * 1024, 32) != simdjson::SUCCESS) return simdjson::dom::parser();
        return p;
    }();
    simdjson::dom::element e;
    if (parser.parse(text).get(e) != simdjson::SUCCESS) return false;
    return e.get_object().get(root) == simdjson::SUCCESS;
}

// Decodes the root's members into a local result and moves it to out only at the end, so a failure
// leaves out as it was. With pack set, a suitable "data" list goes to d.data; otherwise it is an
// ordinary member.
bool parseMembers(const std::string& text, Decoded& out, bool pack) {
    simdjson::dom::object root;
    if (!parseRoot(text, root)) return false;
    Decoded d;
    auto& members = d.members.get_ref<Value::object_t&>();
    for (simdjson::dom::key_value_pair f : root) {
        if (pack && f.key == kDataKey) {
            // A repeated key keeps the last value, as the careful parser does.
            members.erase(std::string(kDataKey));
            d.data.reset();
            PackedList list;
            if (packList(f.value, list)) {
                d.data = std::move(list);
                continue;
            }
        }
        auto it = members.emplace_hint(members.end(), std::string(f.key), nullptr);
        it->second = fromDom(f.value);
    }
    out = std::move(d);
    return true;
}

}  // namespace

// Parses without packing, so "data" is a plain JSON member of out. On false, out is unchanged.
bool parseObjectFast(const std::string& text, Value& out) {
    Decoded d;
    if (!parseMembers(text, d, false)) return false;
    out = std::move(d.members);
    return true;
}

// The scanner goes first and the simdjson route runs only if it declines. A successful second
// attempt replaces out as a whole, so nothing from the first can remain in it.
bool parseBoxFast(const std::string& text, Decoded& out) {
    return scanBox(text, out) || parseMembers(text, out, true);
}

// Builds in out the value that writing v and parsing it again would give, without making the text.
// It returns false when the round trip would change the content or when the budget runs out; out
// may then be partly filled and must not be used.
bool readBackCopy(const Value& v, Value& out, int& budget) {
    // The budget counts values and is shared by the whole recursion: {"a":[1,2]} uses four, for
    // the object, the array and two numbers.
    if (--budget < 0) return false;
    switch (v.type()) {
        case Value::value_t::number_integer: {
            const auto n = v.get<std::int64_t>();
            out = n >= 0 ? Value(static_cast<std::uint64_t>(n)) : Value(n);
            return true;
        }
        case Value::value_t::number_float:
            // JSON has no form for infinity or NaN, so such a number would not come back as
            // itself.
            if (!std::isfinite(v.get<double>())) return false;
            out = v;
            return true;
        case Value::value_t::string:
            // The dump would replace malformed bytes with U+FFFD, so the text read back would
            // differ.
            if (!wellFormedUtf8(v.get_ref<const std::string&>())) return false;
            out = v;
            return true;
        case Value::value_t::array: {
            out = Value::array();
            auto& items = out.get_ref<Value::array_t&>();
            items.reserve(v.size());
            for (const Value& x : v.get_ref<const Value::array_t&>())
                if (!readBackCopy(x, items.emplace_back(), budget)) return false;
            return true;
        }
        case Value::value_t::object: {
            out = Value::object();
            auto& members = out.get_ref<Value::object_t&>();
            for (const auto& [key, x] : v.get_ref<const Value::object_t&>()) {
                if (!wellFormedUtf8(key)) return false;
                if (!readBackCopy(x, members.emplace_hint(members.end(), key, nullptr)->second, budget))
                    return false;
            }
            return true;
        }
        case Value::value_t::null:
        case Value::value_t::boolean:
        case Value::value_t::number_unsigned:
            out = v;
            return true;
        default:
            return false;  // binary and discarded values never come from a parse
    }
}

// Builds the JSON array that the packed list stands for, with the same number types that parsing
// its text gives. The list itself is left as it is.
Value unpacked(const PackedList& list) {
    Value v = Value::array();
    auto& items = v.get_ref<Value::array_t&>();
    if (const auto* records = std::get_if<std::vector<LevelProgress>>(&list.items)) {
        items.reserve(records->size());
        const auto& fields = progressFields();
        for (const LevelProgress& p : *records) {
            Value entry = Value::object();
            auto& members = entry.get_ref<Value::object_t&>();
            // Every field is in its range, so never negative: unsigned, as parsed.
            for (const ProgressField& f : fields)
                members.emplace_hint(members.end(), std::string(f.key),
                                     static_cast<std::uint64_t>(p.*f.member));
            items.push_back(std::move(entry));
        }
    } else {
        const auto& flagLists = std::get<std::vector<RevealedLetters>>(list.items);
        items.reserve(flagLists.size());
        for (const RevealedLetters& flags : flagLists) {
            Value entry = Value::array();
            auto& bits = entry.get_ref<Value::array_t&>();
            bits.reserve(flags.size());
            // Flags become the numbers 1 and 0, not booleans, because that is how they stand in
            // the file.
            for (bool flag : flags) bits.emplace_back(static_cast<std::uint64_t>(flag ? 1 : 0));
            items.push_back(std::move(entry));
        }
    }
    return v;
}

// Leaves v an empty array or object of the same kind; any other value is not touched.
void release(Value& v) {
    releaseAt(v, 0);
}

}  // namespace storage::detail
