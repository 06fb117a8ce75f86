// The three saves of a level's progress ("answers", "levels", "settings", first-run
// content) against writing the same bytes straight through the atomic file write, and
// loading a box of 1000 entries against reading its file. Targets (target_held): a save
// within 1.3 times the bare write; a 1000-entry answers box new to the run loaded
// (teardown included) within 0.2 ms, any 1000-entry box within 0.6 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/internal.h"
#include "engine/platform.h"
#include "storage/boxes.h"
#include "storage/coffer.h"
#include "storage/progress_json.h"

namespace fs = std::filesystem;
using storage::Coffer;

namespace {

// A documents folder of its own for the whole run, removed at exit (its name is never
// destroyed, so the exit handler can still read it).
const std::string& benchDir() {
    static const std::string& dir = *new std::string([] {
        std::string tmpl = (fs::temp_directory_path() / "storage-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        eng::detail::configurePaths("", tmpl);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(benchDir(), ec);
        });
        return tmpl;
    }());
    return dir;
}

// The three boxes with first-run content. Loaded: saved and opened again first, so that
// they are held as a level scene holds the boxes it opened (progress lists typed);
// otherwise as built in memory (every field a JSON value).
enum class Held { Built, Loaded };
struct ProgressBoxes {
    Coffer answers{"answers"};
    Coffer levels{"levels"};
    Coffer settings{"settings"};
    explicit ProgressBoxes(Held held = Held::Built) {
        answers["data"] = storage::buildAnswersList();
        levels["data"] = storage::buildLevelsList();
        for (const auto& [key, value] : storage::settingsDefaults()) settings[key] = value;
        if (held == Held::Loaded) {
            for (Coffer* box : {&answers, &levels, &settings}) {
                box->save();
                *box = Coffer(box->id());
            }
        }
    }
    void saveAll() {
        answers.save();
        levels.save();
        settings.save();
    }
};

Held heldBy(const benchmark::State& state) {
    return state.range(0) == 1 ? Held::Loaded : Held::Built;
}

void BM_SaveProgressThreeBoxes(benchmark::State& state) {
    benchDir();
    ProgressBoxes boxes;
    for (auto _ : state) {
        boxes.saveAll();
    }
}
BENCHMARK(BM_SaveProgressThreeBoxes)->Unit(benchmark::kMicrosecond);

using Clock = std::chrono::steady_clock;

double usBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// The same bytes as the three boxes' saves, written straight through the atomic write.
struct BareWrite {
    std::string answers, levels, settings;
    explicit BareWrite(ProgressBoxes& boxes)
        : answers(boxes.answers.dumpText()),
          levels(boxes.levels.dumpText()),
          settings(boxes.settings.dumpText()) {}
    // The time it took, in us.
    double operator()(const std::string& dir) const {
        auto t0 = Clock::now();
        eng::writeFileAtomic(dir + "/gzaboxes/answers.box", answers);
        eng::writeFileAtomic(dir + "/gzaboxes/levels.box", levels);
        eng::writeFileAtomic(dir + "/gzaboxes/settings.box", settings);
        return usBetween(t0, Clock::now());
    }
};

void BM_BareAtomicWriteSameBytes(benchmark::State& state) {
    const std::string& dir = benchDir();
    ProgressBoxes boxes;
    const BareWrite bare(boxes);
    fs::create_directories(dir + "/gzaboxes");
    state.counters["bytes"] = static_cast<double>(bare.answers.size() + bare.levels.size() + bare.settings.size());
    for (auto _ : state) bare(dir);
}
BENCHMARK(BM_BareAtomicWriteSameBytes)->Unit(benchmark::kMicrosecond);

// Both, the one that went second last time going first: the second finds the disk busy
// with the first one's flush.
template <typename A, typename B>
void inTurn(bool& aFirst, A a, B b) {
    if (aFirst) {
        a();
        b();
    } else {
        b();
        a();
    }
    aFirst = !aFirst;
}

// Both in turn within each iteration, so that the disk's changing mood (other writers,
// the flush of earlier data) hits both alike; the ratio is the figure to watch.
void BM_SaveAgainstBareWriteInTurn(benchmark::State& state) {
    const std::string& dir = benchDir();
    ProgressBoxes boxes(heldBy(state));
    const BareWrite bare(boxes);
    double saveUs = 0, bareUs = 0;
    bool saveFirst = true;
    for (auto _ : state) {
        inTurn(
            saveFirst,
            [&] {
                auto t0 = Clock::now();
                boxes.saveAll();
                saveUs += usBetween(t0, Clock::now());
            },
            [&] { bareUs += bare(dir); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_us"] = saveUs / n;
    state.counters["bare_us"] = bareUs / n;
    state.counters["ratio"] = bareUs > 0 ? saveUs / bareUs : 0;
    state.counters["target_held"] = bareUs > 0 && saveUs / bareUs <= 1.3 ? 1 : 0;
}
BENCHMARK(BM_SaveAgainstBareWriteInTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a save adds to the write: turning the fields into text.
void BM_DumpThreeBoxes(benchmark::State& state) {
    benchDir();
    ProgressBoxes boxes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(boxes.answers.dumpText());
        benchmark::DoNotOptimize(boxes.levels.dumpText());
        benchmark::DoNotOptimize(boxes.settings.dumpText());
    }
}
BENCHMARK(BM_DumpThreeBoxes)->Unit(benchmark::kMicrosecond);

// The saves handed to the writer thread: what the caller waits for (the frame's share)
// and the whole save until it is on disk, each against the bare atomic write of the same
// bytes in the same iteration.
void BM_BackgroundSaveAgainstBareWriteInTurn(benchmark::State& state) {
    const std::string& dir = benchDir();
    ProgressBoxes boxes(heldBy(state));
    const BareWrite bare(boxes);
    storage::setBackgroundSaves(true);
    double callUs = 0, wholeUs = 0, bareUs = 0;
    bool saveFirst = true;
    for (auto _ : state) {
        inTurn(
            saveFirst,
            [&] {
                auto t0 = Clock::now();
                boxes.saveAll();
                auto t1 = Clock::now();
                storage::flushSaves();
                callUs += usBetween(t0, t1);
                wholeUs += usBetween(t0, Clock::now());
            },
            [&] { bareUs += bare(dir); });
    }
    storage::setBackgroundSaves(false);
    const double n = static_cast<double>(state.iterations());
    state.counters["call_us"] = callUs / n;
    state.counters["save_us"] = wholeUs / n;
    state.counters["bare_us"] = bareUs / n;
    state.counters["ratio"] = bareUs > 0 ? wholeUs / bareUs : 0;
    state.counters["call_ratio"] = bareUs > 0 ? callUs / bareUs : 0;
}
BENCHMARK(BM_BackgroundSaveAgainstBareWriteInTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The box writer against nlohmann's dump of the same fields (the bytes are the same).
void BM_DumpAgainstNlohmannInTurn(benchmark::State& state) {
    benchDir();
    ProgressBoxes boxes(heldBy(state));
    // The reference dumps JSON values of the same content; reading a box's fields as JSON
    // would turn its typed lists into JSON, so copies give them.
    std::vector<storage::Value> plain;
    for (Coffer* b : {&boxes.answers, &boxes.levels, &boxes.settings}) plain.push_back(Coffer(*b).fields());
    using Clock = std::chrono::steady_clock;
    double oursUs = 0, theirsUs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (Coffer* b : {&boxes.answers, &boxes.levels, &boxes.settings})
            benchmark::DoNotOptimize(b->dumpText());
        auto t1 = Clock::now();
        for (const storage::Value& v : plain)
            benchmark::DoNotOptimize(v.dump(-1, ' ', false, storage::Value::error_handler_t::replace));
        auto t2 = Clock::now();
        oursUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        theirsUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = oursUs / n;
    state.counters["nlohmann_us"] = theirsUs / n;
    state.counters["ratio"] = theirsUs > 0 ? oursUs / theirsUs : 0;
}
BENCHMARK(BM_DumpAgainstNlohmannInTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The file's bytes by one open and read() into a buffer made once, nothing else.
size_t bareRead(const std::string& file, std::string& buffer) {
    if (buffer.size() < 512 * 1024) buffer.assign(512 * 1024, '\0');
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? ::read(fd, buffer.data(), buffer.size()) : -1;
    if (fd >= 0) ::close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Loading a box of 1000 entries (made and dropped, as a scene does) next to, in the same
// iteration, a bare read() of its file and nlohmann's parse and teardown of those bytes
// (what a load cost before). Fresh: the file is written anew (untimed) before each load,
// as after a save by another run, so no parsed copy kept in memory can serve it.
enum class Kept { Fresh, Unchanged };
template <typename Read>
void loadAgainstReferences(benchmark::State& state, const std::string& id, const storage::Value& data,
                           Kept kept, Read readEntry) {
    const std::string& dir = benchDir();
    std::string bytes;
    {
        Coffer box(id);
        box["data"] = data;
        box.save();
        bytes = box.dumpText();
    }
    const std::string file = dir + "/gzaboxes/" + id + ".box";
    double loadUs = 0, readUs = 0, nlohmannUs = 0;
    std::string buffer;
    for (auto _ : state) {
        if (kept == Kept::Fresh) {
            state.PauseTiming();
            eng::writeFileAtomic(file, bytes);
            state.ResumeTiming();
        }
        auto t0 = Clock::now();
        {
            // Opened and read as the level scene does, through the typed records.
            Coffer box(id);
            benchmark::DoNotOptimize(readEntry(box, 12));
        }
        auto t1 = Clock::now();
        const size_t read = bareRead(file, buffer);
        auto t2 = Clock::now();
        {
            storage::Value v = storage::Value::parse(buffer.data(), buffer.data() + read, nullptr, false);
            benchmark::DoNotOptimize(v);
        }
        auto t3 = Clock::now();
        loadUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        readUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
        nlohmannUs += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_us"] = loadUs / n;
    state.counters["bare_read_us"] = readUs / n;
    state.counters["nlohmann_us"] = nlohmannUs / n;
    state.counters["vs_nlohmann"] = nlohmannUs > 0 ? loadUs / nlohmannUs : 0;
    const double target = id == "answers" && kept == Kept::Fresh ? 200 : 600;
    state.counters["target_held"] = loadUs / n <= target ? 1 : 0;
}

// Arg 0: the file is new to the run; 1: unchanged since the last load.
void BM_LoadLevelsBox1000Entries(benchmark::State& state) {
    loadAgainstReferences(state, "levels", storage::buildLevelsList(),
                          state.range(0) == 0 ? Kept::Fresh : Kept::Unchanged,
                          [](Coffer& box, int n) { return storage::LevelsBox(box).at(n).score; });
}
BENCHMARK(BM_LoadLevelsBox1000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadAnswersBox1000Entries(benchmark::State& state) {
    loadAgainstReferences(state, "answers", storage::buildAnswersList(),
                          state.range(0) == 0 ? Kept::Fresh : Kept::Unchanged,
                          [](Coffer& box, int n) { return storage::AnswersBox(box).at(n)[0]; });
}
BENCHMARK(BM_LoadAnswersBox1000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadOrderBox1000Entries(benchmark::State& state) {
    loadAgainstReferences(state, "order", storage::Value(storage::buildLevelOrder(1000, true)),
                          state.range(0) == 0 ? Kept::Fresh : Kept::Unchanged,
                          [](Coffer& box, int n) { return storage::OrderBox(box).levelIdAt(n); });
}
BENCHMARK(BM_LoadOrderBox1000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
