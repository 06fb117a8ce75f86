/*
 * Gives typed access to the settings box, with reads and writes passing through one place each.
 * The named getters go through number() to read(), which takes the stored value or a fallback and
 * cuts it to the field's range. The setters go through setNumber(), which applies just the fixed
 * bounds and changes the box in memory until save() is called. Settings adds ownership: it holds
 * the box on the heap and keeps the view's two pointers aimed at it, including across moves.
 * open() loads the box and corrects its numbers before handing it out.
 */
#include "storage/settings.h"

#include <algorithm>

#include "engine/platform.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"
#include "storage/records.h"

namespace storage {

namespace {

constexpr std::string_view kBox = "settings";

// A key outside the defaults table gives 0. open() also uses this to learn the build's own version
// number.
long long defaultOf(const std::string& key) {
    for (const auto& [k, value] : settingsDefaults())
        if (k == key) return value;
    return 0;
}

// What a field counts as while the box lacks it or holds no number there.
long long fallbackOf(const std::string& key) {
    // A box without a balance holds none; the interstitial rule starts an absent count at 1.
    if (key == "coins") return 0;
    if (key == "interstitialCnt") return 1;
    // Anything but a stored number is no known build: the migration runs.
    if (key == "version") return 0;
    return defaultOf(key);
}

}  // namespace

SettingsView::SettingsView(Coffer& box) : write_(&box), read_(&box) {}
// A null write_ is what marks a view as read-only; setNumber() and save() test it.
SettingsView::SettingsView(const Coffer& box) : write_(nullptr), read_(&box) {}

// Both pointers change together so that reads see what was written. After a null rebind the view
// must not be read, since reads dereference read_ unchecked.
void SettingsView::rebind(Coffer* box) {
    write_ = box;
    read_ = box;
}

// Needs a view made from a writable box, as write_ is null in a read-only one.
Coffer& SettingsView::box() {
    return *write_;
}

bool SettingsView::has(const std::string& key) const {
    return read_->hasValue(key);
}

long long SettingsView::number(const std::string& key) const {
    return read(key, true);
}

long long SettingsView::storedNumber(const std::string& key) const {
    return read(key, false);
}

// Bounds taken from other fields are read through number(), so they are already in range
// themselves. Example for currentLevel: with gotLevels 100 and previousmaxlevel 120 the bound is
// 120, plus offset 1 gives a maximum of 121, so a stored 500 reads as 121. Without
// previousmaxlevel the maximum is 101.
long long SettingsView::read(const std::string& key, bool fieldBounds) const {
    const long long value = storedWhole(read_->get(key)).value_or(fallbackOf(key));
    const FieldRange* range = fieldRange(kBox, key);
    // A key without a row in the table is passed on unclamped.
    if (!range) return value;
    long long min = range->min;
    long long max = range->max;
    if (!fieldBounds) return clampTo(value, min, max);
    if (!range->minField.empty())
        min = std::max(min, saturatingAdd(number(std::string(range->minField)), range->minOffset));
    if (!range->maxField.empty()) {
        long long bound = number(std::string(range->maxField));
        // The second field counts only when the box has it; otherwise its fallback value could
        // widen the bound.
        if (!range->maxAlsoField.empty() && has(std::string(range->maxAlsoField)))
            bound = std::max(bound, number(std::string(range->maxAlsoField)));
        max = std::min(max, saturatingAdd(bound, range->maxOffset));
    }
    // If bounds from other fields cross, the lower one wins.
    return clampTo(value, min, std::max(min, max));
}

// Bounds set by other fields are left to the reads, so related fields can be written in any order.
// A currentLevel of 121 written while gotLevels is 100 is stored whole and merely reads lower
// until gotLevels is raised.
void SettingsView::setNumber(const std::string& key, long long value) {
    if (!write_) return;
    if (const FieldRange* range = fieldRange(kBox, key)) value = clampTo(value, range->min, range->max);
    (*write_)[key] = value;
}

int SettingsView::clampToRanges(bool fieldBounds) {
    int changed = 0;
    for (const FieldRange& range : fieldRanges()) {
        if (range.box != kBox) continue;
        const std::string key(range.key);
        const Value* stored = read_->get(key);
        // Filling in a missing field here would make hasFirst() true on a first run and give
        // previousmaxlevel a value it never had.
        if (!stored) continue;
        const long long value = read(key, fieldBounds);
        const std::optional<long long> whole = storedWhole(stored);
        const bool exact = stored->is_number_integer() || stored->is_number_unsigned();
        // A stored 12.5 passes neither this test nor the next: its whole part equals the value 12,
        // but 12.0 differs from 12.5, so it is replaced by 12 and counted.
        if (exact && whole == value) continue;
        // A whole number held as floating point (150.0) is the same number.
        if (stored->is_number_float() && whole == value &&
            static_cast<double>(value) == stored->get<double>())
            continue;
        // The log line must come before the write, because stored points at the value being
        // replaced.
        eng::log("Box settings: " + key + " held " + stored->dump() + ", now " + std::to_string(value));
        // On a read-only view the field is still logged and counted, but the box keeps its old
        // value.
        if (write_) (*write_)[key] = value;
        ++changed;
    }
    return changed;
}

bool SettingsView::save() {
    return write_ ? write_->save() : false;
}

std::string SettingsView::snapshot() const {
    // The writer's text form needs a box it may touch; a copy serves a read-only view.
    try {
        if (write_) return write_->dumpText();
        // Copies the whole box, so a snapshot through a read-only view costs more than one through
        // a writable view.
        Coffer copy = *read_;
        return copy.dumpText();
    } catch (const std::exception&) {
        return "";  // a text that cannot be made: save reports why
    }
}

bool SettingsView::hasFirst() const {
    return has("first");
}
void SettingsView::setFirst() {
    setNumber("first", 1);
}
long long SettingsView::version() const {
    return number("version");
}
void SettingsView::setVersion(long long v) {
    setNumber("version", v);
}
int SettingsView::currentLevel() const {
    // The cast cannot overflow: the field's fixed maximum, 999,999,999, fits a 32-bit int. The
    // same holds for the other level counts.
    return static_cast<int>(number("currentLevel"));
}
void SettingsView::setCurrentLevel(long long n) {
    setNumber("currentLevel", n);
}
long long SettingsView::coins() const {
    return number("coins");
}
void SettingsView::setCoins(long long n) {
    setNumber("coins", n);
}
// The sum saturates first and setCoins() then cuts it to the range, so taking 80 from 50 leaves 0
// and reports nothing. A caller that must refuse an unaffordable price has to compare with coins()
// beforehand.
void SettingsView::addCoins(long long delta) {
    setCoins(saturatingAdd(coins(), delta));
}
long long SettingsView::totalScore() const {
    return number("totalScore");
}
void SettingsView::setTotalScore(long long n) {
    setNumber("totalScore", n);
}
void SettingsView::addTotalScore(long long delta) {
    setTotalScore(saturatingAdd(totalScore(), delta));
}
bool SettingsView::sound() const {
    return number("sound") > 0;
}
void SettingsView::setSound(bool on) {
    setNumber("sound", on ? 1 : 0);
}
int SettingsView::builtIn() const {
    return static_cast<int>(number("builtIn"));
}
void SettingsView::setBuiltIn(long long n) {
    setNumber("builtIn", n);
}
int SettingsView::totalLevels() const {
    return static_cast<int>(number("totalLevels"));
}
void SettingsView::setTotalLevels(long long n) {
    setNumber("totalLevels", n);
}
int SettingsView::gotLevels() const {
    return static_cast<int>(number("gotLevels"));
}
void SettingsView::setGotLevels(long long n) {
    setNumber("gotLevels", n);
}
long long SettingsView::interstitialCnt() const {
    return number("interstitialCnt");
}
void SettingsView::setInterstitialCnt(long long n) {
    setNumber("interstitialCnt", n);
}
long long SettingsView::mode() const {
    return number("mode");
}
void SettingsView::setMode(long long n) {
    setNumber("mode", n);
}
long long SettingsView::photo() const {
    return number("photo");
}
void SettingsView::setPhoto(long long n) {
    setNumber("photo", n);
}
bool SettingsView::liked() const {
    return number("liked") != 0;
}
void SettingsView::setLiked(bool on) {
    setNumber("liked", on ? 1 : 0);
}
bool SettingsView::rated() const {
    return number("rated") != 0;
}
void SettingsView::setRated(bool on) {
    setNumber("rated", on ? 1 : 0);
}
bool SettingsView::clicked() const {
    return number("clicked") != 0;
}
void SettingsView::setClicked(bool on) {
    setNumber("clicked", on ? 1 : 0);
}
bool SettingsView::complete() const {
    return number("complete") != 0;
}
void SettingsView::setComplete(bool on) {
    setNumber("complete", on ? 1 : 0);
}
long long SettingsView::numberofcompletes() const {
    return number("numberofcompletes");
}
void SettingsView::setNumberofcompletes(long long n) {
    setNumber("numberofcompletes", n);
}
long long SettingsView::gavemoneytouser() const {
    return number("gavemoneytouser");
}
void SettingsView::setGavemoneytouser(long long n) {
    setNumber("gavemoneytouser", n);
}
// Absent and 0 are different answers here, so callers can tell a box that never recorded this
// value.
std::optional<long long> SettingsView::previousmaxlevel() const {
    if (!has("previousmaxlevel")) return std::nullopt;
    return number("previousmaxlevel");
}
void SettingsView::setPreviousmaxlevel(long long n) {
    setNumber("previousmaxlevel", n);
}

// The base view is constructed before owned_ exists, so it starts with null pointers and is bound
// in the body. Holding the box on the heap keeps its address the same when a Settings is moved.
Settings::Settings() : owned_(std::make_unique<Coffer>()) {
    rebind(owned_.get());
}

// Defined here because the header only declares Coffer, and unique_ptr needs the complete type to
// delete it.
Settings::~Settings() = default;

Settings::Settings(Settings&& other) noexcept : owned_(std::move(other.owned_)) {
    rebind(owned_.get());
    // Otherwise the moved-from object's view would still reach the box that now belongs to this
    // one.
    other.rebind(nullptr);
}

Settings& Settings::operator=(Settings&& other) noexcept {
    // Without this check a self-move would end by clearing this object's own pointers.
    if (this != &other) {
        // Destroys the box held until now, so any separate SettingsView onto that box dangles from
        // here on.
        owned_ = std::move(other.owned_);
        rebind(owned_.get());
        other.rebind(nullptr);
    }
    return *this;
}

bool Settings::setAsideOnOpen() const {
    // A moved-from Settings owns no box and answers false.
    return owned_ && owned_->setAsideOnOpen();
}

// The loaded box is assigned into the one the constructor made, so the view's pointers stay valid
// without a rebind.
Settings Settings::open() {
    Settings s;
    *s.owned_ = Coffer("settings");
    // A box an earlier build wrote keeps the level counts of that build until the
    // migration has read them: only the fixed bounds apply before it.
    const bool sameBuild = s.has("version") && s.storedNumber("version") == defaultOf("version");
    // With a box from another version holding builtIn 100 and gotLevels 80, the 80 survives this
    // pass; the full bounds would overwrite it with 100. Corrections stay in memory until save().
    s.clampToRanges(sameBuild);
    return s;
}

}  // namespace storage
