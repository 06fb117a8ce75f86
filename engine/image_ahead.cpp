// Pictures decoded on a worker thread ahead of their first draw, so that building the
// next level's view leaves the main thread free. The main thread takes the pixels at
// the first draw: it waits for a decode under way, or does one the worker has not begun
// itself. Without threads (a web build without them) nothing is decoded ahead and the
// first draw decodes.
#include "engine/image_ahead.h"

#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace eng::detail {

struct AheadDecode {
    std::string path;
    float cornerX = 0, cornerY = 0;
    bool outside = false;
    enum class State { Queued, Decoding, Done } state = State::Queued;
    SDL_Surface* surface = nullptr;  // when Done; null: the file does not decode
    std::mutex mutex;
    std::condition_variable done;
    ~AheadDecode() {
        if (surface) SDL_FreeSurface(surface);
    }
};

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)

std::shared_ptr<AheadDecode> decodeAhead(const std::string&, float, float, bool) {
    return nullptr;
}

void stopDecodingAhead() {}

#else

namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    // Weak: a picture dropped before its turn is not decoded at all.
    std::deque<std::weak_ptr<AheadDecode>> queue;
    std::thread thread;
    bool stopping = false;

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            queue.clear();
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
    // A program may end without shutting the engine down.
    ~Worker() { stop(); }

    void run() {
        for (;;) {
            std::shared_ptr<AheadDecode> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) {
                    // A failed decode left SDL's error text in this thread's storage,
                    // which SDL frees by itself only for threads it made.
                    SDL_TLSCleanup();
                    return;
                }
                job = queue.front().lock();
                queue.pop_front();
            }
            if (!job) continue;
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                if (job->state != AheadDecode::State::Queued) continue;
                job->state = AheadDecode::State::Decoding;
            }
            SDL_Surface* s = decodeSurface(job->path, job->cornerX, job->cornerY, job->outside);
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->surface = s;
                job->state = AheadDecode::State::Done;
            }
            job->done.notify_all();
        }
    }
};

Worker g_worker;

}  // namespace

std::shared_ptr<AheadDecode> decodeAhead(const std::string& path, float cornerX, float cornerY,
                                         bool outside) {
    auto job = std::make_shared<AheadDecode>();
    job->path = path;
    job->outside = outside;
    job->cornerX = cornerX;
    job->cornerY = cornerY;
    {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        g_worker.stopping = false;
        g_worker.queue.push_back(job);
        if (!g_worker.thread.joinable()) g_worker.thread = std::thread([] { g_worker.run(); });
    }
    g_worker.wake.notify_one();
    return job;
}

void stopDecodingAhead() {
    g_worker.stop();
}

#endif

SDL_Surface* takeDecoded(AheadDecode& job) {
    std::unique_lock<std::mutex> lock(job.mutex);
    if (job.state == AheadDecode::State::Queued) {
        // Not begun: decoded here, and the worker skips it.
        job.state = AheadDecode::State::Decoding;
        lock.unlock();
        return decodeSurface(job.path, job.cornerX, job.cornerY, job.outside);
    }
    job.done.wait(lock, [&] { return job.state == AheadDecode::State::Done; });
    SDL_Surface* s = job.surface;
    job.surface = nullptr;
    return s;
}

}  // namespace eng::detail
