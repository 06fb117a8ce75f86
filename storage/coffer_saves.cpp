#include "storage/coffer_saves.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include <cerrno>

#include "engine/platform.h"
#include "storage/coffer.h"
#include "storage/coffer_json.h"

namespace storage {
namespace detail {
namespace {

struct Op {
    std::string file, target;
    std::string text;
    bool remove = false;
    std::string failed;  // the line logged should the write fail
    bool box = false;    // a box file, whose kept copy the write refreshes
    std::uint64_t gen = 0;
    StepTag step;
};

std::atomic<int> g_failure{0};              // a SaveFailure not yet taken
std::uint64_t g_step = 0, g_steps = 0;      // main thread only
bool g_stepLast = false;
std::atomic<std::uint64_t> g_failedStep{0};  // the newest step with a failed write

SaveFailure failureOf(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return SaveFailure::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return SaveFailure::NoPermission;
        default:
            return SaveFailure::Other;
    }
}

// More queued saves than this and the next one waits: the disk is the limit then, and
// memory must not grow without end.
constexpr size_t kMaxQueued = 32;

class Writer {
  public:
    Writer() {
        // What the writer thread uses is made before the writer, so that it is destroyed
        // after it (statics go in the reverse order of their making): the thread may still
        // be writing while the process ends.
        Decoded warm;
        parseBoxFast(R"({"data":[{}]})", warm);
        // A forked child has no writer thread; it starts its own on its first save and
        // leaves the parent's queued saves to the parent.
        ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                         [] {
                             Writer& w = instance();
                             w.queue_.clear();
                             // That thread lives on in the parent only; its handle stays
                             // known, so the child never frees or joins it.
                             w.abandoned_ = w.thread_;
                             w.thread_ = nullptr;
                             w.stop_ = false;
                             // The parent's thread may have been waiting on these; in the
                             // child nobody is, so they start afresh (never destroyed, as
                             // their state names waiters that do not exist here).
                             new (&w.wake_) std::condition_variable();
                             new (&w.done_) std::condition_variable();
                             w.mutex_.unlock();
                         });
    }
    ~Writer() { stop(); }

    // Ends the writer thread once it has written everything queued; the next save
    // starts a new one.
    void stop() {
        std::thread* t = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            stop_ = true;
            t = thread_;
            thread_ = nullptr;
        }
        wake_.notify_all();
        if (t) {
            t->join();  // the worker empties the queue before it ends
            delete t;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        stop_ = false;
    }

    static Writer& instance() {
        static Writer w;
        return w;
    }

    void push(Op op) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!thread_) thread_ = new std::thread([this] { run(); });
        done_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
        queue_.push_back(std::move(op));
        wake_.notify_one();
    }

    void flush() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return queue_.empty(); });
    }

    Pending pending(const std::string& file, std::string& text, std::uint64_t& gen) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (it->file != file) continue;
            if (it->remove) return Pending::Removed;
            text = it->text;
            gen = it->gen;
            return Pending::Text;
        }
        return Pending::None;
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and everything is written
            // The operation stays queued while it runs, so a box opened meanwhile still
            // reads the text being written.
            const Op& op = queue_.front();
            lock.unlock();
            if (op.remove) {
                eng::removeFile(op.file);
            } else if (op.step.last && op.step.step == g_failedStep.load()) {
                // An earlier box of its step was not written: this one stays as it was too.
                eng::log(op.failed + " (kept with the other boxes of its step)");
                if (op.box) cacheWritten(op.file, op.gen, false, op.text);
            } else {
                const bool ok = eng::writeFileAtomic(op.target, op.text);
                if (!ok) {
                    noteFailedSave(errno, op.step.step);
                    eng::log(op.failed);
                }
                if (op.box) cacheWritten(op.file, op.gen, ok, op.text);
            }
            lock.lock();
            queue_.pop_front();
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Op> queue_;
    std::thread* thread_ = nullptr;
    std::thread* abandoned_ = nullptr;
    bool stop_ = false;
};

std::atomic<bool> background{false};

}  // namespace

bool backgroundSaves() {
    return background.load();
}

void queueWrite(const std::string& file, const std::string& target, std::string text, const std::string& id,
                const std::string& shown, std::uint64_t gen) {
    Writer::instance().push({file, target, std::move(text), false,
                             "Box " + id + " not saved: cannot write " + shown, true, gen, currentStep()});
}

StepTag currentStep() {
    return {g_step, g_stepLast};
}

void noteFailedSave(int err, std::uint64_t step) {
    int none = static_cast<int>(SaveFailure::None);
    g_failure.compare_exchange_strong(none, static_cast<int>(failureOf(err)));
    if (step != 0) g_failedStep.store(step);
}

bool stepFailed(std::uint64_t step) {
    return step != 0 && g_failedStep.load() == step;
}

void queueRemove(const std::string& file) {
    Writer::instance().push({file, file, "", true, "", true, 0});
}

Pending pendingFor(const std::string& file, std::string& text, std::uint64_t& gen) {
    if (!background.load()) return Pending::None;
    return Writer::instance().pending(file, text, gen);
}

namespace {

struct CacheEntry {
    Decoded value;
    std::uint64_t gen = 0;
    bool valueKnown = false;  // value is that of generation gen
    bool sigKnown = false;    // ... and of the file with this identity
    FileSig sig;
};

struct Cache {
    std::mutex mutex;
    std::map<std::string, CacheEntry> entries;
    std::uint64_t lastGen = 0;
};

Cache& cache() {
    // Never destroyed: the writer thread may still report a write while the process
    // ends.
    static Cache* c = new Cache;
    return *c;
}

}  // namespace

// The clock the kernel stamps files with. A file changed again within the tick of its
// last change keeps its times, so an entry is only trusted for a file whose last change
// lies in an earlier tick than the read; any later change then shows in ctime.
std::int64_t fileClockNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool fileSig(const std::string& file, FileSig& sig) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    sig.dev = static_cast<std::uint64_t>(st.st_dev);
    sig.ino = static_cast<std::uint64_t>(st.st_ino);
    sig.size = static_cast<std::uint64_t>(st.st_size);
    sig.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    sig.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool cachedMatching(const std::string& file, const FileSig& sig, Decoded& out) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.entries.find(file);
    if (it == c.entries.end() || !it->second.sigKnown || !(it->second.sig == sig)) return false;
    out = it->second.value;
    return true;
}

void cacheRead(const std::string& file, const Decoded& value, const FileSig& sig, std::int64_t readStartNs) {
    // Changed in the tick the read began: a change after the read could keep the times.
    if (readStartNs <= sig.ctimeNs) return;
    Decoded copy = value;
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    CacheEntry& e = c.entries[file];
    std::swap(e.value, copy);
    e.gen = ++c.lastGen;
    e.valueKnown = true;
    e.sigKnown = true;
    e.sig = sig;
}

std::uint64_t cacheSaving(const std::string& file) {
    Decoded old;
    std::uint64_t gen = 0;
    {
        Cache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        CacheEntry& e = c.entries[file];
        std::swap(e.value, old);
        gen = e.gen = ++c.lastGen;
        e.valueKnown = false;
        e.sigKnown = false;
    }
    release(old.members);
    return gen;
}

void cacheSaved(const std::string& file, std::uint64_t gen, Decoded value) {
    Cache& c = cache();
    std::unique_lock<std::mutex> lock(c.mutex);
    auto it = c.entries.find(file);
    if (it == c.entries.end() || it->second.gen != gen) return;
    std::swap(it->second.value, value);
    it->second.valueKnown = true;
}

bool cachedPending(const std::string& file, std::uint64_t gen, Decoded& out) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.entries.find(file);
    if (it == c.entries.end() || it->second.gen != gen || !it->second.valueKnown) return false;
    out = it->second.value;
    return true;
}

void cacheWritten(const std::string& file, std::uint64_t gen, bool ok, const std::string& text) {
    // A change by someone else within the very tick of this write would keep the file's
    // times; every later one shows.
    FileSig sig;
    const bool written = ok && fileSig(file, sig);
    Cache& c = cache();
    std::unique_lock<std::mutex> lock(c.mutex);
    auto it = c.entries.find(file);
    if (it == c.entries.end() || it->second.gen != gen) return;  // a later save or read took over
    if (written && it->second.valueKnown) {
        it->second.sigKnown = true;
        it->second.sig = sig;
        return;
    }
    lock.unlock();
    // What a later load would make of the bytes now on disk, made here, off the thread
    // that draws the frames.
    Decoded parsed;
    const bool known = written && parseBoxFast(text, parsed);
    lock.lock();
    it = c.entries.find(file);
    if (it == c.entries.end() || it->second.gen != gen) return;
    if (!known) {
        c.entries.erase(it);
        return;
    }
    std::swap(it->second.value, parsed);
    it->second.valueKnown = true;
    it->second.sigKnown = true;
    it->second.sig = sig;
    lock.unlock();
    release(parsed.members);
}

void cacheForget(const std::string& file) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.entries.erase(file);
}

}  // namespace detail

SaveFailure takeSaveFailure() {
    return static_cast<SaveFailure>(detail::g_failure.exchange(static_cast<int>(SaveFailure::None)));
}

SaveStep::SaveStep() {
    detail::g_step = ++detail::g_steps;
    detail::g_stepLast = false;
}

SaveStep::~SaveStep() {
    detail::g_step = 0;
    detail::g_stepLast = false;
}

void SaveStep::last() {
    detail::g_stepLast = true;
}

void setBackgroundSaves(bool on) {
    if (!on) detail::Writer::instance().stop();  // writes whatever is queued first
    detail::background.store(on);
}

void flushSaves() {
    detail::Writer::instance().flush();
}

bool writeInOrder(const std::string& path, std::string text, const std::string& failed) {
    if (detail::backgroundSaves()) {
        detail::Writer::instance().push({path, path, std::move(text), false, failed, false, 0});
        return true;
    }
    if (eng::writeFileAtomic(path, text)) return true;
    eng::log(failed);
    return false;
}

}  // namespace storage
