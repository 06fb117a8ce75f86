/*
 * Reads and writes game progress as typed records over a Coffer that a handle either owns or
 * borrows. Level and letter calls turn away an index outside the list, then use the Coffer's typed
 * list when it holds one of their kind, and otherwise go through the JSON "data" array. A put
 * changes only the box in memory; save() must follow for it to reach the file.
 */
#include "storage/boxes.h"

#include "storage/coffer.h"
#include "storage/packed_list.h"
#include "storage/progress_json.h"

namespace storage {

BoxHandle::BoxHandle(const std::string& id) : owned_(std::make_unique<Coffer>(id)), box_(owned_.get()) {}
BoxHandle::BoxHandle(Coffer& box) : box_(&box) {}
BoxHandle::BoxHandle(NoFile) : owned_(std::make_unique<Coffer>()), box_(owned_.get()) {}
BoxHandle BoxHandle::empty() {
    return BoxHandle(NoFile{});
}
// Defined here because the header only declares Coffer, and unique_ptr needs the full type to
// delete it.
BoxHandle::~BoxHandle() = default;
// An owned Coffer stays at its heap address, so the copied pointer remains good. The moved-from
// handle holds null and must not be used for box() or save().
BoxHandle::BoxHandle(BoxHandle&& other) noexcept : owned_(std::move(other.owned_)), box_(other.box_) {
    other.box_ = nullptr;
}
BoxHandle& BoxHandle::operator=(BoxHandle&& other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        box_ = other.box_;
        other.box_ = nullptr;
    }
    return *this;
}

bool BoxHandle::save() {
    return box_->save();
}

namespace {

bool inList(int index) {
    return index >= 1 && index <= kProgressEntries;
}

// Entry `index` (1-based) of the box's data list, or nullptr.
const Value* entryOf(const Coffer& box, int index) {
    const Value* data = box.get("data");
    if (!inList(index) || !data || !data->is_array() || static_cast<size_t>(index) > data->size())
        return nullptr;
    return &(*data)[static_cast<size_t>(index - 1)];
}

// Makes the data list long enough for entry `index`, filling with `fresh`.
Value& slotOf(Coffer& box, int index, const Value& fresh) {
    Value& data = box["data"];
    if (!data.is_array()) data = Value::array();
    while (data.size() < static_cast<size_t>(index)) data.push_back(fresh);
    return data[static_cast<size_t>(index - 1)];
}

// A box loaded from a well-formed file holds its list as typed entries (see Coffer);
// these read and write them directly, exactly as the JSON paths below would.
template <typename Entry>
Entry packedAt(const std::vector<Entry>& list, int index) {
    // The index must be at least 1: 0 would pass the size test and then read far out of bounds.
    return static_cast<size_t>(index) <= list.size() ? list[static_cast<size_t>(index - 1)] : Entry{};
}

template <typename Entry>
void packedPut(std::vector<Entry>& list, int index, const Entry& entry) {
    // With 3 entries, a put at 6 grows the list to 6: entries 4 and 5 are first-run, 6 is
    // overwritten next.
    if (list.size() < static_cast<size_t>(index)) list.resize(static_cast<size_t>(index), Entry{});
    list[static_cast<size_t>(index - 1)] = entry;
}

}  // namespace

LevelProgress LevelsBox::at(int levelNumber) const {
    if (!inList(levelNumber)) return LevelProgress{};
    if (const auto* list = box().progressList()) return packedAt(*list, levelNumber);
    const Value* entry = entryOf(box(), levelNumber);
    return entry ? levelProgressFrom(*entry) : LevelProgress{};
}

void LevelsBox::put(int levelNumber, const LevelProgress& progress) {
    if (!inList(levelNumber)) return;
    // A record out of range is stored as given, which only the JSON form can hold.
    if (auto* list = box().progressList(); list && detail::packable(progress))
        return packedPut(*list, levelNumber, progress);
    static const Value fresh = toValue(LevelProgress{});
    Value& entry = slotOf(box(), levelNumber, fresh);
    // Indexing a number or text by key would throw, so such an entry gives way to an empty object.
    if (!entry.is_object()) entry = Value::object();
    const Value fields = toValue(progress);
    for (auto it = fields.begin(); it != fields.end(); ++it) entry[it.key()] = *it;
}

RevealedLetters AnswersBox::at(int levelId) const {
    if (!inList(levelId)) return RevealedLetters{};
    if (const auto* list = box().flagsList()) return packedAt(*list, levelId);
    const Value* entry = entryOf(box(), levelId);
    return entry ? revealedLettersFrom(*entry) : RevealedLetters{};
}

void AnswersBox::put(int levelId, const RevealedLetters& flags) {
    if (!inList(levelId)) return;
    if (auto* list = box().flagsList()) return packedPut(*list, levelId, flags);
    static const Value fresh = toValue(RevealedLetters{});
    // Replaces the whole entry, unlike LevelsBox::put, which merges field by field.
    slotOf(box(), levelId, fresh) = toValue(flags);
}

int OrderBox::levelIdAt(int levelNumber) const {
    // The qualifier is needed: unqualified, the name would find this one-argument member and hide
    // the free function.
    return storage::levelIdAt(box(), levelNumber);
}

}  // namespace storage
