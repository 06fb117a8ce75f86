#include "storage/boxes.h"

#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace storage {

BoxHandle::BoxHandle(const std::string& id) : owned_(std::make_unique<Coffer>(id)), box_(owned_.get()) {}
BoxHandle::BoxHandle(Coffer& box) : box_(&box) {}
BoxHandle BoxHandle::empty() {
    BoxHandle h;
    h.owned_ = std::make_unique<Coffer>();
    h.box_ = h.owned_.get();
    return h;
}
BoxHandle::~BoxHandle() = default;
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

}  // namespace

LevelProgress LevelsBox::at(int levelNumber) const {
    const Value* entry = entryOf(box(), levelNumber);
    return entry ? levelProgressFrom(*entry) : LevelProgress{};
}

void LevelsBox::put(int levelNumber, const LevelProgress& progress) {
    if (!inList(levelNumber)) return;
    static const Value fresh = toValue(LevelProgress{});
    Value& entry = slotOf(box(), levelNumber, fresh);
    if (!entry.is_object()) entry = Value::object();
    const Value fields = toValue(progress);
    for (auto it = fields.begin(); it != fields.end(); ++it) entry[it.key()] = *it;
}

RevealedLetters AnswersBox::at(int levelId) const {
    const Value* entry = entryOf(box(), levelId);
    return entry ? revealedLettersFrom(*entry) : RevealedLetters{};
}

void AnswersBox::put(int levelId, const RevealedLetters& flags) {
    if (!inList(levelId)) return;
    static const Value fresh = toValue(RevealedLetters{});
    slotOf(box(), levelId, fresh) = toValue(flags);
}

int OrderBox::levelIdAt(int levelNumber) const {
    return storage::levelIdAt(box(), levelNumber);
}

}  // namespace storage
