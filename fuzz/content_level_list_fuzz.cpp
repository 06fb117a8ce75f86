// A level list from a server, whatever it holds: the check never crashes, and a list it
// accepts announces at least the built-in levels, at most 1000 in all, each new one a
// record the game can play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/level_list.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const int builtIn = content::kBuiltInLevels;
    const content::LevelList list = content::checkLevelList(body, builtIn);
    if (!list.ok) {
        check(!list.parsed || !list.faults.empty());
        return 0;
    }
    check(list.parsed && list.faults.empty());
    // A total of just the built-in levels is a list with nothing new: no records.
    check(list.total >= builtIn && list.total <= content::kMaxLevels);
    check(list.records.size() == static_cast<size_t>(list.total - builtIn));
    for (const content::LevelRecord& record : list.records)
        check(content::recordFaults(record, true).empty());
    return 0;
}
