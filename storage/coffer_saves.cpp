#include "storage/coffer_saves.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "engine/platform.h"
#include "storage/coffer.h"

namespace storage {
namespace detail {
namespace {

struct Op {
    std::string file;
    std::string text;
    bool remove = false;
    std::string id, shown;
};

// More queued saves than this and the next one waits: the disk is the limit then, and
// memory must not grow without end.
constexpr size_t kMaxQueued = 32;

class Writer {
  public:
    Writer() {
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
    ~Writer() {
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

    Pending pending(const std::string& file, std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (it->file != file) continue;
            if (it->remove) return Pending::Removed;
            text = it->text;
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
            } else if (!eng::writeFileAtomic(op.file, op.text)) {
                eng::log("Box " + op.id + " not saved: cannot write " + op.shown);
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

void queueWrite(const std::string& file, std::string text, const std::string& id, const std::string& shown) {
    Writer::instance().push({file, std::move(text), false, id, shown});
}

void queueRemove(const std::string& file) {
    Writer::instance().push({file, "", true, "", ""});
}

Pending pendingFor(const std::string& file, std::string& text) {
    if (!background.load()) return Pending::None;
    return Writer::instance().pending(file, text);
}

}  // namespace detail

void setBackgroundSaves(bool on) {
    if (!on) flushSaves();
    detail::background.store(on);
}

void flushSaves() {
    detail::Writer::instance().flush();
}

}  // namespace storage
