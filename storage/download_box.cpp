/*
 * Converts level records to lists of eight values and back, and keeps those lists in the box's
 * "data" array, where id n sits at index n - 1. toValue and fromValue share one fixed order of
 * positions, so a change to either needs the same change in the other. Lookups pass through holds
 * before they index the array; put creates or extends it and leaves saving to the caller.
 */
#include "storage/download_box.h"

#include <cmath>
#include <utility>

#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace storage {

Value toValue(const LevelRecord& r) {
    return Value::array({r.photoCount, r.answer, r.spare, r.photoNames[0], r.photoNames[1], r.photoNames[2],
                         r.photoNames[3], r.clue});
}

bool fromValue(const Value& v, LevelRecord& out, std::string& fault) {
    if (!v.is_array() || v.size() != 8) {
        fault = "not a list of eight values";
        return false;
    }
    // Whole numbers may arrive as floating point from a JSON writer; the range is checked
    // before the conversion, which is undefined for a value no int can hold.
    const double count = v[0].is_number() ? v[0].get<double>() : 0.5;
    // A non-number arrives here as 0.5, which is in range but differs from its truncation, 0. The
    // negated range test also refuses NaN.
    if (!(count >= -1000 && count <= 1000) || count != std::trunc(count)) {
        fault = "photo count is not a whole number";
        return false;
    }
    for (size_t i = 1; i < 8; i++) {
        if (i == 2) continue;  // the spare text is read by nothing
        if (!v[i].is_string()) {
            fault = "position " + std::to_string(i + 1) + " is not a text";
            return false;
        }
    }
    LevelRecord r;
    r.photoCount = static_cast<int>(count);
    r.answer = v[1].get<std::string>();
    r.spare = v[2].is_string() ? v[2].get<std::string>() : "";
    for (size_t k = 0; k < 4; k++) r.photoNames[k] = v[3 + k].get<std::string>();
    r.clue = v[7].get<std::string>();
    out = std::move(r);
    return true;
}

DownloadBox DownloadBox::none() {
    return DownloadBox(NoFile{});
}

bool DownloadBox::holds(int levelId) const {
    const Value* list = box().get("data");
    // The test for 1 comes before the cast, which would turn a negative id into a huge size.
    return list && list->is_array() && levelId >= 1 && static_cast<size_t>(levelId) <= list->size();
}

bool DownloadBox::at(int levelId, LevelRecord& out, std::string& fault) const {
    if (!holds(levelId)) {
        fault = "no downloaded record";
        return false;
    }
    // A placeholder passes holds but fails here, as it has no numeric photo count.
    return fromValue((*box().get("data"))[static_cast<size_t>(levelId - 1)], out, fault);
}

void DownloadBox::put(int levelId, const LevelRecord& record) {
    if (levelId < 1) return;
    Value& list = box()["data"];
    // A missing "data" member arrives as null and becomes an empty list.
    if (!list.is_array()) list = buildDownloadList(0);
    const Value placeholder(std::vector<std::string>(kDownloadFields, ""));
    while (list.size() < static_cast<size_t>(levelId)) list.push_back(placeholder);
    // With 3 entries and id 6, three placeholders are added and the last, index 5, is replaced.
    list[static_cast<size_t>(levelId - 1)] = toValue(record);
}

}  // namespace storage
