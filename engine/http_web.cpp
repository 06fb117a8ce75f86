// HTTP in the browser, on emscripten_fetch: the same line of at most six transfers, the
// same caps, time limits and address rule as the desktop, completions handled on the main
// thread with the other events. The browser follows redirects itself; the address a
// transfer ends at is checked against the rule when its headers arrive.
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/http.h"
#include "engine/internal.h"
#include "engine/platform.h"

// The browser's own address parser: 0 allowed, else why not (the caller frees it). The
// rule: https, or plain http to this machine only, and never a user name or password.
// Relative addresses are read against the page.
EM_JS(char*, vizbo_address_problem, (const char* address), {
    var why = "";
    var text = UTF8ToString(address);
    // Even an empty user name ("https://@host/") counts: the parser drops it quietly.
    var authority = text.replace(/^[a-zA-Z][a-zA-Z0-9+.-]*:[/][/]/, "").split(/[/?#]/)[0];
    try {
        var u = new URL(text, typeof location !== "undefined" ? location.href : undefined);
        var host = u.hostname.toLowerCase();
        if (u.username !== "" || u.password !== "" || authority.indexOf("@") >= 0)
            why = "the address holds a user name or password";
        else if (u.protocol !== "https:" && u.protocol !== "http:")
            why = "not http or https: " + u.protocol.replace(":", "");
        else if (host === "")
            why = "the address names no host";
        else if (u.protocol === "http:" && host !== "127.0.0.1" && host !== "localhost" && host !== "[::1]")
            why = "plain http to " + host;
    } catch (e) {
        why = "not an address";
    }
    if (why === "") return 0;
    var n = lengthBytesUTF8(why) + 1;
    var p = _malloc(n);
    stringToUTF8(why, p, n);
    return p;
});

// Where the transfer ended after the browser's redirects ("" before the headers came).
EM_JS(char*, vizbo_fetch_final_url, (int id), {
    var x = (typeof Fetch !== "undefined" && Fetch.xhrs) ? Fetch.xhrs[id - 1] : null;
    var url = x && x.responseURL ? x.responseURL : "";
    var n = lengthBytesUTF8(url) + 1;
    var p = _malloc(n);
    stringToUTF8(url, p, n);
    return p;
});

// Stops a transfer for good. Closing the fetch alone would leave the request running and
// calling back into freed memory.
EM_JS(void, vizbo_fetch_abort, (int id), {
    var x = (typeof Fetch !== "undefined" && Fetch.xhrs) ? Fetch.xhrs[id - 1] : null;
    if (x) x.abort();
});

EM_JS(int, vizbo_can_fetch, (), { return typeof XMLHttpRequest !== "undefined" ? 1 : 0; });

namespace eng {
namespace {

constexpr long kConnectTimeoutMs = 10000;
// A body is written whole under ".<name>.web-part" and renamed at once; only a page
// closed in between leaves one.
constexpr const char* kPartMark = ".web-part";

std::string takeString(char* p) {
    if (!p) return "";
    std::string s(p);
    std::free(p);
    return s;
}

struct Job {
    HttpRequest request;
    HttpCallback callback;
    bool download = false;
    DownloadOptions options;
    std::string destPath;
    std::vector<std::string> syncPaths;
    std::function<void(bool)> syncCallback;

    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headerStore;  // name, value, name, value ...
    std::vector<const char*> headerPtrs;
    bool finished = false;
    bool headersChecked = false;
    std::string failure;  // set when the transfer is given up on our side
    uint64_t generation = 0;
    // The time limits of a download: no headers within the connect time, or fewer than
    // lowSpeedBytes a second over lowSpeedSeconds.
    long watchdog = 0;
    double startedMs = 0, windowStartMs = 0;
    uint64_t windowStartBytes = 0, bytes = 0;

    size_t cap() const { return download ? options.maxBodyBytes : request.maxBodyBytes; }
};

struct Http {
    std::list<std::unique_ptr<Job>> active;
    std::deque<std::unique_ptr<Job>> waiting;
    uint64_t generation = 0;
    int pending = 0;
};

Http& http() {
    static Http h;
    return h;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void startWaiting();

bool validMethod(const std::string& m) {
    if (m.empty() || m.size() > 16) return false;
    for (char c : m)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n", 0) != std::string::npos || s.find('\0') != std::string::npos;
}

void post(const Job& job, HttpCallback cb, HttpResponse res) {
    const uint64_t gen = job.generation;
    auto callback = std::make_shared<HttpCallback>(std::move(cb));
    auto response = std::make_shared<HttpResponse>(std::move(res));
    detail::postEvent([gen, callback, response]() {
        Http& h = http();
        if (h.generation != gen) return;
        h.pending = std::max(0, h.pending - 1);
        if (*callback) (*callback)(*response);
    });
}

// A whole body into the destination: a temporary name beside it first, so that only a
// complete (and, when asked, decodable) file ever has the real name.
std::string store(const Job& job, const char* data, size_t n) {
    if (job.options.jpegOnly) {
        const detail::PhotoCheck check = detail::checkPhotoBytes(data, n, detail::kMaxPhotoSide);
        if (check != detail::PhotoCheck::Whole) return detail::photoProblem(check);
    }
    std::filesystem::path dest(job.destPath);
    std::string temp = (dest.has_parent_path() ? dest.parent_path().string() : std::string(".")) + "/." +
                       dest.filename().string() + kPartMark;
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return "cannot create a file next to " + job.destPath;
    const bool written = n == 0 || std::fwrite(data, 1, n, f) == n;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(temp.c_str());
        return "cannot write " + job.destPath;
    }
    if (std::rename(temp.c_str(), job.destPath.c_str()) != 0) {
        std::remove(temp.c_str());
        return "cannot store " + job.destPath;
    }
    return "";
}

std::unique_ptr<Job> detach(Job* job) {
    Http& h = http();
    for (auto it = h.active.begin(); it != h.active.end(); ++it) {
        if (it->get() != job) continue;
        std::unique_ptr<Job> owned = std::move(*it);
        h.active.erase(it);
        return owned;
    }
    return nullptr;
}

// Ends a transfer once: its completion is posted, its place goes to the next in line.
void finish(Job* raw, HttpResponse res) {
    if (raw->finished) return;
    raw->finished = true;
    if (raw->watchdog) emscripten_clear_interval(raw->watchdog);
    raw->watchdog = 0;
    std::unique_ptr<Job> job = detach(raw);
    emscripten_fetch_t* fetch = raw->fetch;
    raw->fetch = nullptr;
    if (fetch) {
        if (fetch->readyState != 4) vizbo_fetch_abort(static_cast<int>(fetch->id));
        emscripten_fetch_close(fetch);
    }
    if (job) post(*job, std::move(job->callback), std::move(res));
    startWaiting();
}

void giveUp(Job* job, const std::string& why) {
    HttpResponse res;
    res.isError = true;
    res.status = job->fetch ? job->fetch->status : 0;
    res.error = why;
    job->failure = why;
    finish(job, std::move(res));
}

// The answer's address, once its headers are in: the browser may have been sent on.
bool finalAddressAllowed(Job* job) {
    if (job->headersChecked || !job->fetch) return true;
    std::string final = takeString(vizbo_fetch_final_url(static_cast<int>(job->fetch->id)));
    if (final.empty()) return true;
    job->headersChecked = true;
    if (final == job->request.url) return true;
    std::string why = takeString(vizbo_address_problem(final.c_str()));
    if (why.empty()) return true;
    giveUp(job, "redirect refused (" + why + ")");
    return false;
}

void onSuccess(emscripten_fetch_t* fetch) {
    Job* job = static_cast<Job*>(fetch->userData);
    if (!job || job->finished) return;
    if (!finalAddressAllowed(job)) return;
    HttpResponse res;
    res.status = fetch->status;
    const size_t n = static_cast<size_t>(fetch->numBytes);
    if (n > job->cap()) {
        giveUp(job, "body larger than " + std::to_string(job->cap()) + " bytes");
        return;
    }
    if (job->download) {
        std::string problem = store(*job, fetch->data, n);
        if (!problem.empty()) {
            res.isError = true;
            res.error = problem;
        }
    } else {
        res.body.assign(fetch->data, n);
    }
    finish(job, std::move(res));
}

void onError(emscripten_fetch_t* fetch) {
    Job* job = static_cast<Job*>(fetch->userData);
    if (!job || job->finished) return;
    if (!finalAddressAllowed(job)) return;
    HttpResponse res;
    const int status = fetch->status == 0xffff ? 0 : fetch->status;
    res.status = status;
    const size_t n = static_cast<size_t>(fetch->numBytes);
    if (!job->download && status >= 200 && status < 400 && n <= job->cap()) {
        // Not a 2xx, but not a failure either: the desktop hands such a body on as well.
        res.body.assign(fetch->data, n);
        finish(job, std::move(res));
        return;
    }
    res.isError = true;
    if (status >= 300)
        res.error = "HTTP status " + std::to_string(status);
    else if (status == 0 && fetch->readyState == 4 && !job->download && job->request.timeoutMs > 0 &&
             nowMs() - job->startedMs >= static_cast<double>(job->request.timeoutMs) - 50)
        res.error = "timed out after " + std::to_string(job->request.timeoutMs) + " ms";
    else
        // The browser says no more than this: refused, unreachable, or another origin that
        // does not allow the page (Access-Control-Allow-Origin).
        res.error = "no answer";
    finish(job, std::move(res));
}

void onProgress(emscripten_fetch_t* fetch) {
    Job* job = static_cast<Job*>(fetch->userData);
    if (!job || job->finished) return;
    if (!finalAddressAllowed(job)) return;
    job->bytes = fetch->dataOffset + fetch->numBytes;
    // The cap holds while the body arrives: an announced or a received size over it ends
    // the transfer there.
    if (fetch->totalBytes > job->cap() || job->bytes > job->cap())
        giveUp(job, "body larger than " + std::to_string(job->cap()) + " bytes");
}

void onReadyState(emscripten_fetch_t* fetch) {
    Job* job = static_cast<Job*>(fetch->userData);
    if (!job || job->finished) return;
    if (fetch->readyState >= 2) finalAddressAllowed(job);
}

void watch(void* user) {
    Job* job = static_cast<Job*>(user);
    if (job->finished || !job->fetch) return;
    const double now = nowMs();
    const DownloadOptions& o = job->options;
    const long connectMs = o.connectTimeoutMs > 0 ? o.connectTimeoutMs : kConnectTimeoutMs;
    if (job->fetch->readyState < 2) {
        if (now - job->startedMs > static_cast<double>(connectMs))
            giveUp(job, "no answer within " + std::to_string(connectMs) + " ms");
        return;
    }
    const double window = static_cast<double>(std::max(1L, o.lowSpeedSeconds)) * 1000;
    if (now - job->windowStartMs < window) return;
    const double rate = static_cast<double>(job->bytes - job->windowStartBytes) * 1000 / (now - job->windowStartMs);
    if (rate < static_cast<double>(std::max(1L, o.lowSpeedBytes))) {
        giveUp(job, "slower than " + std::to_string(o.lowSpeedBytes) + " bytes a second for " +
                        std::to_string(o.lowSpeedSeconds) + " s");
        return;
    }
    job->windowStartMs = now;
    job->windowStartBytes = job->bytes;
}

// Checks and starts one transfer; a request that cannot start completes with its reason.
void begin(std::unique_ptr<Job> owned) {
    Http& h = http();
    Job* job = owned.get();
    h.active.push_back(std::move(owned));
    const HttpRequest& r = job->request;
    std::string problem;
    if (r.url.empty())
        problem = "no address";
    else if (hasLineBreak(r.url))
        problem = "address holds a line break";
    else if (std::string why = takeString(vizbo_address_problem(r.url.c_str())); !why.empty())
        problem = "address refused (" + why + ")";
    else if (!validMethod(r.method))
        problem = "bad method " + r.method;
    else if (job->download && job->destPath.empty())
        problem = "no file to download into";
    else if (!vizbo_can_fetch())
        problem = "no network in this build";
    for (const auto& hd : r.headers)
        if (problem.empty() && hasLineBreak(hd)) problem = "header holds a line break";
    if (!problem.empty()) {
        giveUp(job, problem);
        return;
    }
    const DownloadOptions& o = job->options;
    if (job->download && o.jpegOnly && o.keepWholePhoto &&
        detail::checkPhotoFile(job->destPath, detail::kMaxPhotoSide, true) == detail::PhotoCheck::Whole) {
        // A whole photo from an earlier visit stays; nothing is fetched.
        HttpResponse kept;
        kept.status = 200;
        finish(job, std::move(kept));
        return;
    }

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", r.method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = onSuccess;
    attr.onerror = onError;
    attr.onprogress = onProgress;
    attr.onreadystatechange = onReadyState;
    attr.userData = job;
    attr.timeoutMSecs = job->download ? 0 : static_cast<unsigned long>(r.timeoutMs > 0 ? r.timeoutMs : 20000);
    for (const auto& hd : r.headers) {
        auto colon = hd.find(':');
        if (colon == std::string::npos) continue;
        std::string value = hd.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        job->headerStore.push_back(hd.substr(0, colon));
        job->headerStore.push_back(value);
    }
    for (const auto& s : job->headerStore) job->headerPtrs.push_back(s.c_str());
    job->headerPtrs.push_back(nullptr);
    if (job->headerStore.size() > 0) attr.requestHeaders = job->headerPtrs.data();
    if (r.method != "GET" && r.method != "HEAD") {
        attr.requestData = r.body.data();
        attr.requestDataSize = r.body.size();
    }
    job->startedMs = job->windowStartMs = nowMs();
    job->fetch = emscripten_fetch(&attr, r.url.c_str());
    if (!job->fetch) {
        giveUp(job, "cannot start the transfer");
        return;
    }
    if (job->download && !job->finished) job->watchdog = emscripten_set_interval(watch, 1000, job);
}

void startWaiting() {
    Http& h = http();
    while (!h.waiting.empty() && (h.active.size() < static_cast<size_t>(kMaxTransfersInFlight) ||
                                  h.waiting.front()->syncCallback)) {
        std::unique_ptr<Job> job = std::move(h.waiting.front());
        h.waiting.pop_front();
        if (job->syncCallback) {
            // Files in the page's memory need no flush of their own; the page stores the
            // data folder in IndexedDB after each change.
            bool ok = true;
            for (const auto& p : job->syncPaths) ok = fileExists(p) && ok;
            const uint64_t gen = job->generation;
            auto cb = std::make_shared<std::function<void(bool)>>(std::move(job->syncCallback));
            detail::postEvent([gen, cb, ok]() {
                Http& hh = http();
                if (hh.generation != gen) return;
                hh.pending = std::max(0, hh.pending - 1);
                (*cb)(ok);
            });
            continue;
        }
        begin(std::move(job));
    }
}

void submit(std::unique_ptr<Job> job) {
    Http& h = http();
    job->generation = h.generation;
    ++h.pending;
    h.waiting.push_back(std::move(job));
    startWaiting();
}

void stopAll() {
    Http& h = http();
    h.waiting.clear();
    while (!h.active.empty()) {
        Job* job = h.active.front().get();
        job->callback = nullptr;
        giveUp(job, "stopped");
    }
}

}  // namespace

namespace detail {

void initHttp() {}

void shutdownHttp() {
    Http& h = http();
    ++h.generation;
    stopAll();
    h.pending = 0;
}

void resetHttp() {
    Http& h = http();
    // Transfers already running finish; their completions no longer match.
    ++h.generation;
    h.pending = 0;
}

}  // namespace detail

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
    int removed = 0;
    const std::string mark = kPartMark;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > mark.size() + 1 && name[0] == '.' &&
            name.compare(name.size() - mark.size(), mark.size(), mark) == 0 && it->is_regular_file(ec) &&
            std::remove(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

int httpPending() {
    return http().pending;
}

}  // namespace eng
