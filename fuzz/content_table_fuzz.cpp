// The level-table parser and the record check on arbitrary text: no crash, and every
// record it calls usable keeps every limit and survives the trip to its stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "content/data.h"
#include "storage/download_box.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> faults;
    const content::LevelTable table = content::parseLevelTable(text, &faults);
    check(table.usable.size() == table.levels.size());
    for (size_t i = 0; i < table.levels.size(); ++i) {
        const content::LevelRecord& record = table.levels[i];
        const content::LevelRecord* found = table.find(static_cast<int>(i) + 1);
        check((found != nullptr) == static_cast<bool>(table.usable[i]));
        if (!table.usable[i]) continue;
        check(content::recordFaults(record, true).empty());
        content::LevelRecord back;
        std::string fault;
        check(storage::fromValue(storage::toValue(record), back, fault));
        check(back.answer == record.answer && back.clue == record.clue &&
              back.photoNames == record.photoNames && back.photoCount == record.photoCount);
    }
    check(table.find(0) == nullptr && table.find(-1) == nullptr);
    return 0;
}
