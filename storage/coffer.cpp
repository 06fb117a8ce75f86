#include "storage/coffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "engine/platform.h"
#include "storage/coffer_json.h"
#include "storage/coffer_saves.h"

namespace storage {
namespace {

constexpr const char* kDefaultPath = "gzaboxes";
// The deepest box the game writes nests three levels; the parser and the destructor of
// a JSON value recurse, so a pathological file must not reach them.
constexpr int kMaxDepth = 256;

// Fields that belong to the integrity machinery and are not hashed themselves.
bool isIntegrityField(const std::string& name) {
    return name == "integrityControlEnabled" || name == "integrityAlgorithm" || name == "integrityKey" ||
           name == "hash";
}

// Whether the text nests arrays and objects deeper than `limit` (strings skipped).
bool nestsDeeperThan(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Whole numbers stored as floating point (150.0) are written as JSON integers. Walks
// the containers directly: json iterators cost more than the work done per element.
void normalizeNumbers(Value& v) {
    switch (v.type()) {
        case Value::value_t::number_float: {
            double d = v.get<double>();
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
                v = static_cast<long long>(d);
            break;
        }
        case Value::value_t::array:
            for (auto& item : v.get_ref<Value::array_t&>())
                if (item.is_structured() || item.is_number_float()) normalizeNumbers(item);
            break;
        case Value::value_t::object:
            for (auto& [name, item] : v.get_ref<Value::object_t&>())
                if (item.is_structured() || item.is_number_float()) normalizeNumbers(item);
            break;
        default:
            break;
    }
}

// Box files larger than these are set aside unread. Each is several times what the box
// can legally hold at 1000 entries (answers about 82 KB, levels about 100 KB, a download
// list of 1000 full level records well under 1 MB), so no real box comes near it, while a
// stray or hostile file cannot cost more than a few tens of MB of memory when parsed.
std::uintmax_t maxBoxBytes(const std::string& id) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    if (id == "settings" || id == "order") return MiB / 4;
    if (id == "levels" || id == "answers") return 1 * MiB;
    return 4 * MiB;
}

// A box saved with at most this many values besides a typed list is kept in memory as
// saved, at the cost of a copy on the saving thread; larger ones are parsed by the writer.
constexpr int kSavedCopyBudget = 256;

// How many set-aside copies of one box are kept: <id>.box.bad, .bad.2 ... .bad.5.
constexpr int kKeptBadCopies = 5;

// A relative folder that stays inside the documents directory, else the default.
std::string safeFolder(const std::string& p) {
    if (p.empty() || p.find('\0') != std::string::npos) return kDefaultPath;
    std::filesystem::path fp(p);
    if (fp.is_absolute()) return kDefaultPath;
    for (const auto& part : fp)
        if (part == "..") return kDefaultPath;
    return p;
}

bool entryExists(const std::string& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0;
}

enum class ReadOutcome { Missing, Read, TooLarge, Blocked };
struct ReadResult {
    ReadOutcome outcome;
    std::string why;  // for Blocked
};

ReadResult blocked(int err) {
    return {ReadOutcome::Blocked, std::strerror(err)};
}

// The whole box file, without ever blocking: a FIFO or a device is refused before it is
// read. Only a file that is not there at all counts as missing.
ReadResult readBoxFile(const std::string& file, std::uintmax_t limit, std::string& out) {
    struct stat lst {};
    if (::lstat(file.c_str(), &lst) != 0) {
        // A missing file, or a folder on the way that is missing or is a file.
        if (errno == ENOENT || errno == ENOTDIR) return {ReadOutcome::Missing, ""};
        return blocked(errno);
    }
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT && S_ISLNK(lst.st_mode))
            return {ReadOutcome::Blocked, "a link to a missing file"};
        if (errno == ELOOP) return {ReadOutcome::Blocked, "a loop of links"};
        return blocked(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return blocked(errno);
    if (S_ISDIR(st.st_mode)) return {ReadOutcome::Blocked, "a folder, not a file"};
    if (!S_ISREG(st.st_mode)) return {ReadOutcome::Blocked, "not a regular file"};
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return {ReadOutcome::TooLarge, ""};
    // One byte more than the size, to see a file that grew since fstat.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got > limit) return {ReadOutcome::TooLarge, ""};
            out.resize(std::min<std::uintmax_t>(got * 2 + 4096, limit + 1));
        }
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return blocked(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > limit) return {ReadOutcome::TooLarge, ""};
    out.resize(got);
    return {ReadOutcome::Read, ""};
}

// A box file that is a symbolic link is saved at the link's final target, so the link
// stays and points at the new file; `file` becomes that target. False, with the reason,
// when the link leads nowhere a box can be written.
bool followLink(std::string& file, std::string& why) {
    struct stat lst {};
    if (::lstat(file.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return true;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (ec) {
        why = "that leads nowhere (" + ec.message() + ")";
        return false;
    }
    if (!std::filesystem::is_regular_file(target, ec)) {
        why = "to something that is not a file";
        return false;
    }
    file = target.string();
    return true;
}

std::mutex& faultMutex() {
    static std::mutex m;
    return m;
}

std::string& firstFault() {
    static std::string fault;
    return fault;
}

// Number formatting for the text forms: whole numbers as digits, others with up to 14
// significant digits.
std::string numberText(const Value& v) {
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14g", d);
    return buf;
}

// Plain text form: a text unchanged, a number as digits, a list or record by tostring.
std::string hashedText(const Value& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_array() || v.is_object()) return tostring(v);
    return val_to_str(v);
}

bool isIdentifier(const std::string& key) {
    if (key.empty()) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(key[0])) return false;
    for (char c : key)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// Ordering of two values of the same kind; nothing when they cannot be ordered.
std::optional<int> compareValues(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_integer() && b.is_number_integer()) {
            long long x = a.get<long long>(), y = b.get<long long>();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        double x = a.get<double>(), y = b.get<double>();
        if (std::isnan(x) || std::isnan(y)) return std::nullopt;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_string() && b.is_string()) {
        int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return std::nullopt;
}

// The cloud-backup marks; the desktop has no backup service, so they live for the run.
std::map<std::string, bool>& syncMarks() {
    static std::map<std::string, bool> marks;
    return marks;
}

}  // namespace

Coffer::Coffer(const std::string& id, const std::string& path) : id_(id), folder_(safeFolder(path)) {
    fields_["id"] = id;
    fields_["path"] = path.empty() ? std::string(kDefaultPath) : path;
    if (!id.empty()) loadInto(*this, id, folder_, "");
}

Coffer::~Coffer() {
    detail::release(fields_);
}

bool Coffer::loadInto(Coffer& target, const std::string& id, const std::string& folder,
                      const std::string& baseDir) {
    const std::string base = baseDir.empty() ? eng::baseDirPath(eng::BaseDir::Documents) : baseDir;
    const std::string file = base + "/" + folder + "/" + id + ".box";
    std::string text;
    std::uint64_t gen = 0;
    // A save still on its way to the disk is what the file will hold.
    const detail::Pending pending = detail::pendingFor(file, text, gen);
    if (pending == detail::Pending::Removed) return false;
    detail::Decoded decoded;
    detail::FileSig before;
    const std::int64_t readStart = detail::fileClockNs();
    const bool onDisk = pending == detail::Pending::None && detail::fileSig(file, before);
    if (onDisk && detail::cachedMatching(file, before, decoded)) return target.take(decoded);
    if (pending == detail::Pending::Text && detail::cachedPending(file, gen, decoded))
        return target.take(decoded);
    const ReadResult read = pending == detail::Pending::Text ? ReadResult{ReadOutcome::Read, ""}
                                                             : readBoxFile(file, maxBoxBytes(id), text);
    if (read.outcome != ReadOutcome::Read) detail::cacheForget(file);
    switch (read.outcome) {
        case ReadOutcome::Missing:
            return false;
        case ReadOutcome::Blocked:
            // Taken for a missing box it would be rewritten with first-run values, while
            // the file may well be fine once the reason is mended.
            target.markUnreadable("Box " + id + " cannot be read (" + folder + "/" + id +
                                  ".box: " + read.why + "); it is left as it is and will not be saved over");
            return false;
        case ReadOutcome::TooLarge:
            return setAside(target, id, file, "too large");
        case ReadOutcome::Read:
            break;
    }
    if (!detail::parseBoxFast(text, decoded)) {
        if (nestsDeeperThan(text, kMaxDepth)) return setAside(target, id, file, "nested too deeply");
        try {
            decoded.members = Value::parse(text.data(), text.data() + text.size(), nullptr, false);
        } catch (const std::exception&) {
            decoded.members = Value::value_t::discarded;
        }
        if (decoded.members.is_discarded()) return setAside(target, id, file, "not JSON");
        if (!decoded.members.is_object()) return setAside(target, id, file, "not a JSON object");
    }
    // Kept for the next box of this file, unless it changed while it was read.
    detail::FileSig after;
    if (onDisk && detail::fileSig(file, after) && after == before)
        detail::cacheRead(file, decoded, before, readStart);
    return target.take(decoded);
}

bool Coffer::take(detail::Decoded& decoded) {
    auto& members = fields_.get_ref<Value::object_t&>();
    if (decoded.data) {
        members.erase("data");
        packed_ = std::move(decoded.data);
    } else if (decoded.members.contains("data")) {
        packed_.reset();
    }
    for (auto& [name, value] : decoded.members.get_ref<Value::object_t&>()) members[name] = std::move(value);
    detail::release(decoded.members);
    return true;
}

void Coffer::unpack() const {
    if (!packed_) return;
    fields_["data"] = detail::unpacked(*packed_);
    packed_.reset();
}

std::vector<LevelProgress>* Coffer::progressList() {
    return packed_ ? std::get_if<std::vector<LevelProgress>>(&packed_->items) : nullptr;
}

std::vector<RevealedLetters>* Coffer::flagsList() {
    return packed_ ? std::get_if<std::vector<RevealedLetters>>(&packed_->items) : nullptr;
}

const std::vector<LevelProgress>* Coffer::progressList() const {
    return packed_ ? std::get_if<std::vector<LevelProgress>>(&packed_->items) : nullptr;
}

const std::vector<RevealedLetters>* Coffer::flagsList() const {
    return packed_ ? std::get_if<std::vector<RevealedLetters>>(&packed_->items) : nullptr;
}

bool Coffer::setAside(Coffer& target, const std::string& id, const std::string& file,
                      const std::string& why) {
    // Each unreadable file keeps a name of its own, so that a second bad start does not
    // bury the first; after a few, the latest kept copy is the one replaced.
    std::string suffix = ".bad";
    for (int n = 2; n <= kKeptBadCopies && entryExists(file + suffix); ++n)
        suffix = ".bad." + std::to_string(n);
    if (eng::renameFile(file, file + suffix)) {
        eng::log("Box " + id + " unreadable (" + why + "), kept as " + id + ".box" + suffix);
        target.setAsideOnOpen_ = true;
        return false;
    }
    detail::cacheForget(file);
    // Left in place it would be saved over, so it counts as a file that cannot be read.
    target.markUnreadable("Box " + id + " unreadable (" + why +
                          ") and could not be moved aside; it will not be saved over");
    return false;
}

void Coffer::markUnreadable(const std::string& why) {
    readFault_ = why;
    eng::log(why);
    std::lock_guard<std::mutex> lock(faultMutex());
    if (firstFault().empty()) firstFault() = why;
}

std::optional<Coffer> Coffer::load(const std::string& id, const std::string& path,
                                   const std::string& baseDir) {
    const std::string folder = !path.empty() ? safeFolder(path) : folder_;
    if (id.empty()) {
        if (!loadInto(*this, id_, folder, baseDir)) return std::nullopt;
        return *this;
    }
    Coffer fresh;
    fresh.id_ = id;
    fresh.folder_ = folder;
    fresh.fields_ = Value::object();
    if (!loadInto(fresh, id, folder, baseDir)) return std::nullopt;
    return fresh;
}

std::string Coffer::serialize() {
    normalizeNumbers(fields_);
    // Invalid UTF-8 in a text must not stop a save; such bytes become U+FFFD.
    return packed_ ? detail::jsonText(fields_, *packed_) : detail::jsonText(fields_);
}

bool Coffer::save() {
    if (id_.empty()) {
        eng::log("Box without an id not saved");
        return false;
    }
    const std::string shown = folder_ + "/" + id_ + ".box";
    if (!readFault_.empty()) {
        eng::log("Box " + id_ + " not saved: " + shown + " could not be read and is kept as it is");
        return false;
    }
    const std::string folder = eng::baseDirPath(eng::BaseDir::Documents) + "/" + folder_;
    eng::makeDir(folder);
    std::string text;
    try {
        text = serialize();
    } catch (const std::exception& e) {
        eng::log("Box " + id_ + " not saved: " + e.what());
        return false;
    }
    const std::string file = folder + "/" + id_ + ".box";
    std::string target = file;
    std::string why;
    if (!followLink(target, why)) {
        eng::log("Box " + id_ + " not saved: " + shown + " is a link " + why);
        return false;
    }
    const std::uint64_t gen = detail::cacheSaving(file);
    if (detail::backgroundSaves()) {
        detail::queueWrite(file, target, std::move(text), id_, shown, gen);
        // A box opened before the write is done (the next level's scene) then needs no
        // parse of the queued text; a large box is left to the writer to parse.
        detail::Decoded saved;
        int budget = kSavedCopyBudget;
        if (detail::readBackCopy(fields_, saved.members, budget)) {
            saved.data = packed_;
            detail::cacheSaved(file, gen, std::move(saved));
        }
        return true;
    }
    const detail::StepTag step = detail::currentStep();
    if (step.last && detail::stepFailed(step.step)) {
        eng::log("Box " + id_ + " not saved: cannot write " + shown + " (kept with the other boxes of its step)");
        return false;
    }
    if (!eng::writeFileAtomic(target, text)) {
        detail::noteFailedSave(errno, step.step);
        eng::log("Box " + id_ + " not saved: cannot write " + shown);
        return false;
    }
    return true;
}

long long Coffer::num(const std::string& name, long long fallback) const {
    unpackFor(name);
    auto it = fields_.find(name);
    if (it == fields_.end()) return fallback;
    // Unsigned first: is_number_integer() holds for both, and a value above the
    // largest long long would wrap to a negative one.
    if (it->is_number_unsigned()) {
        const unsigned long long u = it->get<unsigned long long>();
        return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
    }
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return fallback;
        return static_cast<long long>(d);
    }
    return fallback;
}

void Coffer::set(const std::string& name, const Value& value) {
    unpackFor(name);
    fields_[name] = value;
    storeIntegrityHash(name);
}

const Value* Coffer::get(const std::string& name) const {
    unpackFor(name);
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &*it;
}

bool Coffer::hasValue(const std::string& name) const {
    unpackFor(name);
    return fields_.contains(name);
}

const Value* Coffer::operand(const Value& other) const {
    if (other.is_string()) return get(other.get_ref<const std::string&>());
    return &other;
}

bool Coffer::isValueHigher(const std::string& name, const Value& other) const {
    const Value* a = get(name);
    const Value* b = operand(other);
    if (!a || !b) return false;
    auto c = compareValues(*a, *b);
    return c && *c > 0;
}

bool Coffer::isValueLower(const std::string& name, const Value& other) const {
    const Value* a = get(name);
    const Value* b = operand(other);
    if (!a || !b) return false;
    auto c = compareValues(*a, *b);
    return c && *c < 0;
}

bool Coffer::isValueEqual(const std::string& name, const Value& other) const {
    const Value* a = get(name);
    const Value* b = operand(other);
    if (!a || !b) return false;
    if (a->is_number() && b->is_number()) return compareValues(*a, *b) == 0;
    return *a == *b;
}

void Coffer::setIfNew(const std::string& name, const Value& value) {
    if (!hasValue(name)) set(name, value);
}

void Coffer::setIfHigher(const std::string& name, const Value& value) {
    const Value* cur = get(name);
    if (!cur) return set(name, value);
    auto c = compareValues(*cur, value);
    if (c && *c < 0) set(name, value);
}

void Coffer::setIfLower(const std::string& name, const Value& value) {
    const Value* cur = get(name);
    if (!cur) return set(name, value);
    auto c = compareValues(value, *cur);
    if (c && *c < 0) set(name, value);
}

void Coffer::increment(const std::string& name, double amount) {
    unpackFor(name);
    auto it = fields_.find(name);
    if (it == fields_.end() || !it->is_number()) return;
    bool wholeAmount = amount == std::floor(amount) && std::fabs(amount) < 9.0e15;
    long long sum = 0;
    // Whole numbers stay whole while the sum fits; past the limits the field goes on as a
    // floating-point number instead of wrapping round.
    if (it->is_number_integer() && !it->is_number_unsigned() && wholeAmount &&
        !__builtin_add_overflow(it->get<long long>(), static_cast<long long>(amount), &sum))
        *it = sum;
    else if (it->is_number_unsigned() && wholeAmount && amount >= 0 &&
             it->get<unsigned long long>() <= ULLONG_MAX - static_cast<unsigned long long>(amount))
        *it = it->get<unsigned long long>() + static_cast<unsigned long long>(amount);
    else
        *it = it->get<double>() + amount;
    storeIntegrityHash(name);
}

void Coffer::decrement(const std::string& name, double amount) {
    increment(name, -amount);
}

void Coffer::clear() {
    packed_.reset();
    Value kept = Value::object();
    for (const char* name : {"id", "path", "integrityControlEnabled", "integrityAlgorithm"}) {
        auto it = fields_.find(name);
        if (it != fields_.end()) kept[name] = *it;
    }
    fields_ = std::move(kept);
}

void Coffer::remove(const std::string& id) {
    const std::string which = id.empty() ? id_ : id;
    const std::string file = eng::baseDirPath(eng::BaseDir::Documents) + "/" + folder_ + "/" + which + ".box";
    detail::cacheForget(file);
    if (detail::backgroundSaves())
        detail::queueRemove(file);
    else
        eng::removeFile(file);
}

std::pair<std::string, std::string> Coffer::getFilename() const {
    std::string relative = path() + "/" + id_ + ".box";
    return {eng::baseDirPath(eng::BaseDir::Documents) + "/" + relative, relative};
}

void Coffer::setSync(bool flag, const std::string& id) {
    const std::string which = id.empty() ? id_ : id;
    syncMarks()[path() + "/" + which + ".box"] = flag;
}

bool Coffer::getSync(const std::string& id) const {
    const std::string which = id.empty() ? id_ : id;
    auto it = syncMarks().find(path() + "/" + which + ".box");
    // Files in the documents folder are backed up unless excluded.
    return it == syncMarks().end() ? true : it->second;
}

bool Coffer::integrityEnabled() const {
    auto it = fields_.find("integrityControlEnabled");
    return it != fields_.end() && it->is_boolean() && it->get<bool>() && integrityKey_.has_value();
}

std::optional<std::string> Coffer::hmacOf(const Value& value) const {
    if (!integrityKey_) return std::nullopt;
    auto alg = fields_.find("integrityAlgorithm");
    if (alg == fields_.end() || !alg->is_string()) return std::nullopt;
    return eng::hmacHex(alg->get<std::string>(), *integrityKey_, hashedText(value));
}

void Coffer::enableIntegrityControl(const std::string& algorithm, const std::string& key) {
    fields_["integrityAlgorithm"] = algorithm;
    integrityKey_ = key;
    auto it = fields_.find("hash");
    if (it == fields_.end() || !it->is_object()) fields_["hash"] = Value::object();
    fields_["integrityControlEnabled"] = true;
}

void Coffer::disableIntegrityControl() {
    fields_.erase("integrityAlgorithm");
    fields_.erase("hash");
    integrityKey_.reset();
    fields_["integrityControlEnabled"] = false;
}

void Coffer::storeIntegrityHash(const std::string& name, const Value* value) {
    if (!integrityEnabled()) return;
    if (!value) value = get(name);
    if (!value) return;
    auto mac = hmacOf(*value);
    if (!mac) return;
    Value& table = fields_["hash"];
    if (!table.is_object()) table = Value::object();
    table[name] = *mac;
}

bool Coffer::verifyItemIntegrity(const std::string& name, const Value& value) const {
    auto table = fields_.find("hash");
    if (table == fields_.end() || !table->is_object()) return false;
    auto entry = table->find(name);
    if (entry == table->end() || !entry->is_string()) return false;
    auto mac = hmacOf(value);
    return mac && *mac == entry->get<std::string>();
}

void Coffer::updateAllIntegrityHashes() {
    if (!integrityEnabled()) return;
    unpack();
    std::vector<std::string> names;
    for (auto& [name, value] : fields_.items())
        if (!isIntegrityField(name) && name != "id") names.push_back(name);
    for (const auto& name : names) storeIntegrityHash(name);
}

std::optional<std::vector<Coffer::Failed>> Coffer::verifyIntegrity() {
    // Without the key nothing can be checked; treating every field as forged would
    // throw the whole box away.
    if (!integrityEnabled()) return std::nullopt;
    unpack();
    std::vector<Failed> failed;
    std::vector<std::string> names;
    for (auto& [name, value] : fields_.items())
        if (!isIntegrityField(name) && name != "id") names.push_back(name);
    for (const auto& name : names) {
        const Value& value = fields_[name];
        if (verifyItemIntegrity(name, value)) continue;
        failed.push_back({name, value});
        fields_.erase(name);
        if (fields_["hash"].is_object()) fields_["hash"].erase(name);
    }
    Value& table = fields_["hash"];
    if (!table.is_object()) table = Value::object();
    std::vector<std::string> orphans;
    for (auto& [name, mac] : table.items())
        if (!fields_.contains(name)) orphans.push_back(name);
    for (const auto& name : orphans) {
        failed.push_back({name, table[name]});
        table.erase(name);
    }
    return failed;
}

std::string unreadableBoxFault() {
    std::lock_guard<std::mutex> lock(faultMutex());
    return firstFault();
}

void clearUnreadableBoxFault() {
    std::lock_guard<std::mutex> lock(faultMutex());
    firstFault().clear();
}

int sweepTemporaryFiles(const std::string& path) {
    flushSaves();  // a temporary file of our own writer is no leftover
    const std::string folder = eng::baseDirPath(eng::BaseDir::Documents) + "/" + path;
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The atomic write names its temporary ".<file>.tmp-XXXXXX" beside the file.
        const std::string name = it->path().filename().string();
        if (name.size() > 1 && name[0] == '.' && name.find(".box.tmp-") != std::string::npos &&
            it->is_regular_file(ec))
            stale.push_back(it->path());
    }
    int removed = 0;
    for (const auto& file : stale) removed += std::filesystem::remove(file, ec) ? 1 : 0;
    if (removed > 0) eng::log("Removed " + std::to_string(removed) + " unfinished box save(s) from " + path);
    return removed;
}

std::string val_to_str(const Value& v) {
    if (v.is_string()) {
        std::string s;
        for (char c : v.get_ref<const std::string&>()) {
            if (c == '\n')
                s += "\\n";
            else
                s += c;
        }
        if (s.find('"') != std::string::npos && s.find('\'') == std::string::npos) return "'" + s + "'";
        std::string out = "\"";
        for (char c : s) {
            if (c == '"') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    if (v.is_array() || v.is_object()) return tostring(v);
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return numberText(v);
    return "nil";
}

std::string key_to_str(const std::string& key) {
    if (isIdentifier(key)) return key;
    std::string out(1, '[');
    out.append(val_to_str(Value(key)));
    out.push_back(']');
    return out;
}

std::string tostring(const Value& listOrRecord) {
    std::string out = "{";
    bool first = true;
    // Items are appended piece by piece: `a + b + c` on temporaries trips a false
    // overlap warning of the optimiser.
    auto add = [&](std::initializer_list<std::string_view> parts) {
        if (!first) out.push_back(',');
        for (auto part : parts) out.append(part);
        first = false;
    };
    if (listOrRecord.is_array()) {
        // A list runs up to its first hole; later elements are keyed members.
        size_t i = 0;
        for (; i < listOrRecord.size() && !listOrRecord[i].is_null(); ++i) add({val_to_str(listOrRecord[i])});
        for (; i < listOrRecord.size(); ++i)
            if (!listOrRecord[i].is_null())
                add({"[", std::to_string(i + 1), "]=", val_to_str(listOrRecord[i])});
    } else if (listOrRecord.is_object()) {
        for (const auto& [key, value] : listOrRecord.items()) add({key_to_str(key), "=", val_to_str(value)});
    } else {
        return val_to_str(listOrRecord);
    }
    out.push_back('}');
    return out;
}

}  // namespace storage
