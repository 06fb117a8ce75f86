// HTTP on libcurl. One worker thread drives every transfer through a curl multi
// handle, so photo downloads run side by side; each completion is posted to the main
// thread and handled there like any other event. A downloaded photo's full check runs
// on checker threads, off the transfers' way.
#include "engine/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/internal.h"
#include "engine/platform.h"

namespace eng {
namespace {

constexpr long kConnectTimeoutMs = 10000;
// A level list or a photo is at most a hop or two from its address; a longer chain is
// a loop or someone else's doing.
constexpr long kMaxRedirects = 3;

struct Job {
    HttpRequest request;
    HttpCallback callback;
    bool download = false;
    DownloadOptions options;
    std::string destPath;
    // A flush of files instead of a transfer.
    std::vector<std::string> syncPaths;
    std::function<void(bool)> syncCallback;
    std::string tempPath;
    int fd = -1;
    size_t received = 0;
    bool overCap = false;
    bool writeFailed = false;
    int hopStatus = 0;             // of the answer whose header lines arrive now
    std::string redirectRefused;   // why a redirect was not followed
    bool localFileFailed = false;  // the file next to the destination, or the rename onto it
    std::string body;
    std::string setupError;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    CURL* easy = nullptr;
    uint64_t generation = 0;  // of the engine start that asked for it
};

// Downloaded photos whose header passed on the transfer thread, checked scan by scan
// here: a full decode per photo on the one transfer thread would hold every transfer up.
struct Checkers {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::unique_ptr<Job>, HttpResponse>> queue;
    std::vector<std::thread> threads;
    bool stop = false;

    void start();
    void shutdown();
};

struct Http {
    std::mutex mutex;
    std::deque<std::unique_ptr<Job>> incoming;
    std::thread worker;
    CURLM* multi = nullptr;
    bool running = false;
    bool stop = false;
    // Completions posted by an earlier start of the engine are dropped when they run.
    std::atomic<uint64_t> generation{0};
    std::atomic<int> pending{0};
    Checkers checkers;
    // Part files of transfers under way (guarded by mutex): not stale.
    std::set<std::string> liveParts;

    void shutdown();
    ~Http() { shutdown(); }
};

Http& http() {
    static Http h;
    return h;
}

Checkers& checkers() {
    return http().checkers;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t n = size * count;
    size_t cap = job->download ? job->options.maxBodyBytes : job->request.maxBodyBytes;
    if (job->received + n > cap) {
        job->overCap = true;
        return 0;  // makes curl abort the transfer
    }
    job->received += n;
    if (!job->download) {
        job->body.append(data, n);
        return n;
    }
    const char* p = data;
    size_t left = n;
    while (left > 0) {
        ssize_t w = ::write(job->fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            job->writeFailed = true;
            return 0;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    return n;
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

std::string urlPart(CURLU* u, CURLUPart part) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, 0) != CURLUE_OK || !v) return "";
    std::string out(v);
    curl_free(v);
    return out;
}

bool hasPart(CURLU* u, CURLUPart part) {
    char* v = nullptr;
    const bool present = curl_url_get(u, part, &v, 0) == CURLUE_OK;
    curl_free(v);
    return present;
}

// The one rule for every address a transfer visits, the first and each redirect: https,
// or plain http to this machine only, and never a user name or password.
bool urlAllowed(CURLU* u, std::string& why) {
    const std::string scheme = lowerCase(urlPart(u, CURLUPART_SCHEME));
    const std::string host = lowerCase(urlPart(u, CURLUPART_HOST));
    // Even an empty user name ("https://@host/") is refused: curl would send it.
    if (hasPart(u, CURLUPART_USER) || hasPart(u, CURLUPART_PASSWORD)) {
        why = "the address holds a user name or password";
        return false;
    }
    if (scheme != "https" && scheme != "http") {
        why = "not http or https: " + scheme;
        return false;
    }
    if (host.empty()) {
        why = "the address names no host";
        return false;
    }
    // A zone ("[::1%eth0]") names a local network link; no server of the game needs one,
    // and curl writes it back in forms the rule would have to parse a second way.
    if (hasPart(u, CURLUPART_ZONEID)) {
        why = "the address names a network zone";
        return false;
    }
    if (scheme == "https") return true;
    if (scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]")) return true;
    why = "plain http to " + host;
    return false;
}

// A Location header of a redirect answer: resolved against the address it came from and
// refused (the transfer ends) unless it obeys the rule.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        const size_t space = line.find(' ');
        job->hopStatus = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        return n;
    }
    if (job->hopStatus < 300 || job->hopStatus > 399 || lowerCase(line.substr(0, 9)) != "location:") return n;
    std::string target = line.substr(9);
    target.erase(0, target.find_first_not_of(" \t"));
    char* current = nullptr;
    curl_easy_getinfo(job->easy, CURLINFO_EFFECTIVE_URL, &current);
    std::string why;
    if (current && detail::redirectAllowed(current, target, why)) return n;
    job->redirectRefused = "redirect refused (" + why + ")";
    return 0;  // makes curl abort the transfer
}

bool validMethod(const std::string& m) {
    if (m.empty() || m.size() > 16) return false;
    for (char c : m)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n", 0) != std::string::npos || s.find('\0') != std::string::npos;
}

void forgetPart(const std::string& path) {
    Http& h = http();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.liveParts.erase(std::filesystem::path(path).lexically_normal().string());
}

void discardTemp(Job& job) {
    if (job.fd >= 0) {
        ::close(job.fd);
        job.fd = -1;
    }
    if (!job.tempPath.empty()) {
        ::unlink(job.tempPath.c_str());
        forgetPart(job.tempPath);
        job.tempPath.clear();
    }
}

const char* const kPartMark = ".part-";

// ".<name>.part-XXXXXX", as prepare makes them.
bool isPartName(const std::string& name) {
    const size_t mark = name.rfind(kPartMark);
    return name.size() > 1 && name[0] == '.' && mark != std::string::npos && mark > 1 &&
           name.size() - mark - std::strlen(kPartMark) == 6;
}

// Makes the easy handle; on failure leaves the reason in setupError.
bool prepare(Job& job) {
    const HttpRequest& r = job.request;
    if (r.url.empty()) {
        job.setupError = "no address";
        return false;
    }
    if (hasLineBreak(r.url)) {
        job.setupError = "address holds a line break";
        return false;
    }
    if (std::string why; !detail::addressAllowed(r.url, why)) {
        job.setupError = "address refused (" + why + ")";
        return false;
    }
    if (!validMethod(r.method)) {
        job.setupError = "bad method " + r.method;
        return false;
    }
    for (const auto& h : r.headers) {
        if (hasLineBreak(h)) {
            job.setupError = "header holds a line break";
            return false;
        }
    }
    if (job.download) {
        if (job.destPath.empty()) {
            job.setupError = "no file to download into";
            return false;
        }
        std::filesystem::path dest(job.destPath);
        job.tempPath = dest.has_parent_path() ? dest.parent_path().string() : std::string(".");
        job.tempPath.append("/.").append(dest.filename().string()).append(kPartMark).append("XXXXXX");
        {
            // Named live before the file exists, so a sweep never takes it for stale.
            Http& h = http();
            std::lock_guard<std::mutex> lock(h.mutex);
            job.fd = ::mkstemp(job.tempPath.data());
            if (job.fd >= 0) h.liveParts.insert(std::filesystem::path(job.tempPath).lexically_normal().string());
        }
        if (job.fd < 0) {
            job.tempPath.clear();
            job.setupError = "cannot create a file next to " + job.destPath;
            job.localFileFailed = true;
            return false;
        }
        ::fchmod(job.fd, 0644);
    }

    CURL* e = curl_easy_init();
    if (!e) {
        job.setupError = "curl_easy_init failed";
        return false;
    }
    job.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (job.download) {
        const DownloadOptions& o = job.options;
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         o.connectTimeoutMs > 0 ? o.connectTimeoutMs : kConnectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, o.lowSpeedBytes));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, o.lowSpeedSeconds));
    } else {
        long total = r.timeoutMs > 0 ? r.timeoutMs : 20000;
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, kConnectTimeoutMs));
    }
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Vizbo");
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    size_t cap = job.download ? job.options.maxBodyBytes : r.maxBodyBytes;
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &job);

    if (r.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    }
    for (const auto& h : r.headers) job.headers = curl_slist_append(job.headers, h.c_str());
    if (job.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, job.headers);
    return true;
}

// The transfer's handles, and its partial file unless `temp` is false.
void release(Job& job, bool temp = true) {
    if (job.easy) {
        curl_easy_cleanup(job.easy);
        job.easy = nullptr;
    }
    if (job.headers) {
        curl_slist_free_all(job.headers);
        job.headers = nullptr;
    }
    if (temp) discardTemp(job);
}

void post(std::unique_ptr<Job> job, HttpResponse response) {
    uint64_t gen = job->generation;
    auto cb = std::make_shared<HttpCallback>(std::move(job->callback));
    auto res = std::make_shared<HttpResponse>(std::move(response));
    detail::postEvent([gen, cb, res]() {
        Http& hh = http();
        if (hh.generation.load() != gen) return;
        hh.pending.fetch_sub(1);
        if (*cb) (*cb)(*res);
    });
}

HttpFailure failureOf(const Job& job, CURLcode code, long status) {
    // A callback that stops a transfer makes curl report a write error: the flags say why.
    if (job.localFileFailed || job.writeFailed) return HttpFailure::Disk;
    if (!job.setupError.empty()) return HttpFailure::Other;
    if (job.overCap || !job.redirectRefused.empty() || code == CURLE_FILESIZE_EXCEEDED ||
        code == CURLE_TOO_MANY_REDIRECTS)
        return HttpFailure::Server;
    if (code != CURLE_OK || status == 0) return HttpFailure::Network;
    return HttpFailure::Server;  // an error status, or a body that is not what was asked for
}

// A complete body reaches the destination name.
void store(Job& job, HttpResponse& res) {
    if (::rename(job.tempPath.c_str(), job.destPath.c_str()) == 0) {
        forgetPart(job.tempPath);
        job.tempPath.clear();
        return;
    }
    res.isError = true;
    res.error = "cannot store " + job.destPath;
    job.localFileFailed = true;
}

void finish(std::unique_ptr<Job> job, CURLcode code) {
    HttpResponse res;
    long status = 0;
    if (job->easy) curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
    res.status = static_cast<int>(status);
    if (!job->setupError.empty()) {
        res.isError = true;
        res.error = job->setupError;
    } else if (!job->redirectRefused.empty()) {
        res.isError = true;
        res.error = job->redirectRefused;
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        res.isError = true;
        res.error = "more than " + std::to_string(kMaxRedirects) + " redirects";
    } else if (job->overCap || code == CURLE_FILESIZE_EXCEEDED) {
        res.isError = true;
        size_t cap = job->download ? job->options.maxBodyBytes : job->request.maxBodyBytes;
        res.error = "body larger than " + std::to_string(cap) + " bytes";
    } else if (job->writeFailed) {
        res.isError = true;
        res.error = "cannot write " + job->destPath;
    } else if (code != CURLE_OK) {
        res.isError = true;
        res.error = curl_easy_strerror(code);
        if (job->errorBuffer[0]) res.error += std::string(": ") + job->errorBuffer;
    } else if (status >= 400 || (job->download && (status < 200 || status > 299))) {
        res.isError = true;
        res.error = "HTTP status " + std::to_string(status);
    } else if (status == 0) {
        res.isError = true;
        res.error = "no answer";
    }

    if (job->download) {
        if (!res.isError) {
            bool ok = !job->options.syncEach || ::fsync(job->fd) == 0;
            ok = (::close(job->fd) == 0) && ok;
            job->fd = -1;
            // The header (the picture's size) is read here; the scans, when it passes, on
            // a checker.
            const detail::PhotoCheck check = ok && job->options.jpegOnly
                                                 ? detail::checkPhotoFile(job->tempPath, detail::kMaxPhotoSide, false)
                                                 : detail::PhotoCheck::Whole;
            if (check != detail::PhotoCheck::Whole) {
                res.isError = true;
                res.error = detail::photoProblem(check);
            } else if (!ok) {
                res.isError = true;
                res.error = "cannot store " + job->destPath;
                job->localFileFailed = true;
            } else if (job->options.jpegOnly) {
                release(*job, false);
                Checkers& c = checkers();
                {
                    std::lock_guard<std::mutex> lock(c.mutex);
                    c.queue.emplace_back(std::move(job), std::move(res));
                }
                c.wake.notify_one();
                return;
            } else {
                store(*job, res);
            }
        }
    } else {
        res.body = std::move(job->body);
    }
    if (res.isError) res.failure = failureOf(*job, code, status);
    release(*job);
    post(std::move(job), std::move(res));
}

void Checkers::start() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!threads.empty()) return;
    stop = false;
    const unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    for (unsigned i = 0; i < n; ++i)
        threads.emplace_back([this] {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stop || !queue.empty(); });
                if (stop) return;
                auto [job, res] = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                const detail::PhotoCheck check = detail::checkPhotoFile(job->tempPath, detail::kMaxPhotoSide, true);
                if (check != detail::PhotoCheck::Whole) {
                    res.isError = true;
                    res.error = detail::photoProblem(check);
                } else {
                    store(*job, res);
                }
                if (res.isError) res.failure = failureOf(*job, CURLE_OK, res.status);
                discardTemp(*job);
                post(std::move(job), std::move(res));
            }
        });
}

// Ends the checkers; photos still in line are dropped with their files.
void Checkers::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [job, res] : queue) discardTemp(*job);
    queue.clear();
}

// A whole photo already at the destination, when the download may keep it.
bool keptOnDisk(const Job& job) {
    const DownloadOptions& o = job.options;
    if (!job.download || !o.jpegOnly || !o.keepWholePhoto || job.destPath.empty()) return false;
    return detail::checkPhotoFile(job.destPath, detail::kMaxPhotoSide, true) == detail::PhotoCheck::Whole;
}

// Flushes the files and the folders that hold them: on Linux the file system of each
// folder at once (a thousand photos flushed one by one take a third of a second), else
// each file, then each folder.
bool syncAll(const std::vector<std::string>& paths) {
    bool ok = true;
    std::vector<std::string> folders;
    for (const std::string& p : paths) {
#ifdef __linux__
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) ok = false;
#else
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) ok = false;
        if (fd >= 0) ::close(fd);
#endif
        std::filesystem::path parent = std::filesystem::path(p).parent_path();
        std::string folder = parent.empty() ? std::string(".") : parent.string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const std::string& f : folders) {
        int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef __linux__
        if (fd < 0 || ::syncfs(fd) != 0) ok = false;
#else
        if (fd < 0 || ::fsync(fd) != 0) ok = false;
#endif
        if (fd >= 0) ::close(fd);
    }
    return ok;
}

void finishSync(std::unique_ptr<Job> job) {
    bool ok = syncAll(job->syncPaths);
    uint64_t gen = job->generation;
    auto cb = std::make_shared<std::function<void(bool)>>(std::move(job->syncCallback));
    detail::postEvent([gen, cb, ok]() {
        Http& hh = http();
        if (hh.generation.load() != gen) return;
        hh.pending.fetch_sub(1);
        if (*cb) (*cb)(ok);
    });
}

void workerLoop(Http& h) {
    std::deque<std::unique_ptr<Job>> active;   // owned here while curl runs them
    std::deque<std::unique_ptr<Job>> waiting;  // in line for a free place
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(h.mutex);
            if (h.stop) break;
            while (!h.incoming.empty()) {
                waiting.push_back(std::move(h.incoming.front()));
                h.incoming.pop_front();
            }
        }
        // A flush does not take a transfer's place.
        while (!waiting.empty() && (active.size() < static_cast<size_t>(kMaxTransfersInFlight) ||
                                    waiting.front()->syncCallback)) {
            std::unique_ptr<Job> job = std::move(waiting.front());
            waiting.pop_front();
            if (job->syncCallback) {
                finishSync(std::move(job));
                continue;
            }
            if (keptOnDisk(*job)) {
                HttpResponse kept;
                kept.kept = true;
                kept.status = 200;
                post(std::move(job), std::move(kept));
                continue;
            }
            if (!prepare(*job)) {
                finish(std::move(job), CURLE_OK);
                continue;
            }
            if (curl_multi_add_handle(h.multi, job->easy) != CURLM_OK) {
                job->setupError = "cannot start the transfer";
                finish(std::move(job), CURLE_OK);
                continue;
            }
            active.push_back(std::move(job));
        }
        int runningHandles = 0;
        curl_multi_perform(h.multi, &runningHandles);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* e = msg->easy_handle;
            CURLcode code = msg->data.result;
            curl_multi_remove_handle(h.multi, e);
            for (auto it = active.begin(); it != active.end(); ++it) {
                if ((*it)->easy == e) {
                    std::unique_ptr<Job> job = std::move(*it);
                    active.erase(it);
                    finish(std::move(job), code);
                    break;
                }
            }
        }
        // Places freed by finished transfers go to the line at once, not after a wait.
        const bool startMore = !waiting.empty() && active.size() < static_cast<size_t>(kMaxTransfersInFlight);
        if (!startMore) curl_multi_poll(h.multi, nullptr, 0, 1000, nullptr);
    }
    // Stopping: transfers in flight are abandoned, their partial files removed.
    for (auto& job : waiting) release(*job);
    for (auto& job : active) {
        curl_multi_remove_handle(h.multi, job->easy);
        release(*job);
    }
}

void start() {
    Http& h = http();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.running) return;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    h.multi = curl_multi_init();
    curl_multi_setopt(h.multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kMaxTransfersInFlight));
    h.stop = false;
    h.running = true;
    checkers().start();
    h.worker = std::thread(workerLoop, std::ref(h));
}

void submit(std::unique_ptr<Job> job) {
    Http& h = http();
    start();
    job->generation = h.generation.load();
    h.pending.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.incoming.push_back(std::move(job));
    }
    curl_multi_wakeup(h.multi);
}

}  // namespace

namespace detail {

bool addressAllowed(const std::string& url, std::string& why) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "not an address";
        return false;
    }
    return urlAllowed(u.get(), why);
}

bool redirectAllowed(const std::string& from, const std::string& location, std::string& why,
                     std::string* resolved) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        why = "not an address";
        return false;
    }
    const std::string target = urlPart(u.get(), CURLUPART_URL);
    if (resolved) *resolved = target;
    if (!urlAllowed(u.get(), why)) return false;
    // The hop goes to the address as written back, which must parse and pass on its own:
    // a percent-encoded host ("///%7f") decodes to bytes that no address may hold.
    return addressAllowed(target, why);
}

void initHttp() {
    start();
}

void shutdownHttp() {
    http().shutdown();
}

void resetHttp() {
    Http& h = http();
    // Transfers already running finish on the worker; their completions no longer match.
    h.generation.fetch_add(1);
    h.pending.store(0);
}

}  // namespace detail

void Http::shutdown() {
    Http& h = *this;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (!h.running) return;
        h.stop = true;
    }
    curl_multi_wakeup(h.multi);
    h.worker.join();
    h.checkers.shutdown();
    std::deque<std::unique_ptr<Job>> unstarted;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        unstarted.swap(h.incoming);
        h.running = false;
    }
    for (auto& job : unstarted) release(*job);
    curl_multi_cleanup(h.multi);
    h.multi = nullptr;
    curl_global_cleanup();
    h.generation.fetch_add(1);
    h.pending.store(0);
}

void httpRequest(const HttpRequest& request, HttpCallback callback) {
    auto job = std::make_unique<Job>();
    job->request = request;
    job->callback = std::move(callback);
    submit(std::move(job));
}

void httpDownload(const std::string& url, const std::string& destPath, HttpCallback callback,
                  const DownloadOptions& options) {
    auto job = std::make_unique<Job>();
    job->request.url = url;
    job->download = true;
    job->options = options;
    job->destPath = destPath;
    job->callback = std::move(callback);
    submit(std::move(job));
}

void syncFiles(std::vector<std::string> paths, std::function<void(bool ok)> callback) {
    auto job = std::make_unique<Job>();
    job->syncPaths = std::move(paths);
    job->syncCallback = callback ? std::move(callback) : [](bool) {};
    submit(std::move(job));
}

int removeStaleDownloads(const std::string& folder) {
    std::error_code ec;
    std::vector<std::string> parts;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isPartName(name) && it->is_regular_file(ec)) parts.push_back(it->path().lexically_normal().string());
    }
    Http& h = http();
    std::lock_guard<std::mutex> lock(h.mutex);
    int removed = 0;
    for (const std::string& p : parts)
        if (!h.liveParts.count(p) && ::unlink(p.c_str()) == 0) ++removed;
    return removed;
}

int httpPending() {
    return http().pending.load();
}

}  // namespace eng
