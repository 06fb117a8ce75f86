// What the atomic save costs next to a plain write, for a box-sized file (100 KB,
// about a progress box of 1000 entries). The atomic one pays for two fsyncs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-io-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

std::string payload() {
    return std::string(100 * 1024, '7');
}

void BM_WriteFile(benchmark::State& state) {
    Folder dir;
    std::string data = payload();
    std::string file = dir.path + "/levels.box";
    for (auto _ : state)
        if (!eng::writeFile(file, data)) state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_WriteFile)->Unit(benchmark::kMicrosecond);

void BM_WriteFileAtomic(benchmark::State& state) {
    Folder dir;
    std::string data = payload();
    std::string file = dir.path + "/levels.box";
    for (auto _ : state)
        if (!eng::writeFileAtomic(file, data)) state.SkipWithError("atomic write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_WriteFileAtomic)->Unit(benchmark::kMicrosecond);

}  // namespace
