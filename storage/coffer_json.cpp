#include "storage/coffer_json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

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
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

void appendString(std::string_view s, std::string& out) {
    if (!wellFormedUtf8(s)) {
        // Broken bytes become U+FFFD by the dump's own rules.
        out += Value(std::string(s)).dump(-1, ' ', false, Value::error_handler_t::replace);
        return;
    }
    out.push_back('"');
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

void releaseAt(Value& v, int depth) {
    // Deeper than any box goes, the general destructor takes over (it needs no stack).
    if (depth > 64) return;
    if (v.is_array()) {
        auto& items = v.get_ref<Value::array_t&>();
        for (auto& x : items)
            if (x.is_structured()) releaseAt(x, depth + 1);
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
    explicit Sink(std::string& s) : s_(s), n_(s.size()) {}
    ~Sink() { s_.resize(n_); }
    char* room(size_t k) {
        if (n_ + k > s_.size()) s_.resize(std::max(s_.size() * 2, n_ + k + 4096));
        return s_.data() + n_;
    }
    void put(char c) { *room(1) = c, ++n_; }
    void put(const char* p, size_t k) {
        std::memcpy(room(k), p, k);
        n_ += k;
    }
    void put(std::string_view t) { put(t.data(), t.size()); }
    template <typename Int>
    void putInt(Int v) {
        if (static_cast<std::uint64_t>(v) <= 9) return put(static_cast<char>('0' + v));
        char* p = room(24);
        n_ = static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - s_.data());
    }
    // The string form of a text, `"` and escapes included.
    void putString(const std::string& t) {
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

  private:
    std::string& s_;
    size_t n_;
};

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

}  // namespace

void appendJson(const Value& v, std::string& out) {
    Sink sink(out);
    sink.value(v);
}

std::string jsonText(const Value& v) {
    // One buffer per thread keeps its size from save to save.
    thread_local std::string buffer;
    buffer.clear();
    appendJson(v, buffer);
    return std::string(buffer);
}

bool parseObjectFast(const std::string& text, Value& out) {
    // "-0" is a signed integer to the careful parser, which simdjson cannot tell from 0.
    for (size_t i = text.find("-0"); i != std::string::npos; i = text.find("-0", i + 1)) {
        const char next = i + 2 < text.size() ? text[i + 2] : '\0';
        if (next != '.' && next != 'e' && next != 'E') return false;
    }
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) return false;
    if (root.type() != simdjson::dom::element_type::OBJECT) return false;
    out = fromDom(root);
    return true;
}

void release(Value& v) {
    releaseAt(v, 0);
}

}  // namespace storage::detail
