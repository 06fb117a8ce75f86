// HTTP on libcurl. Transfers run on a worker thread; completions are queued and
// handled on the main thread with the other events. TLS certificates are verified,
// there are timeouts and a cap on body size, and a status of 400 or more is an error.
// Every address a transfer visits, the first and each of at most 3 redirects, is https
// or plain http to 127.0.0.1 or localhost, and holds no user name or password.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {

// What kind of fault failed a transfer, in the terms a player can act on.
enum class HttpFailure {
    Other,    // none, or one of the caller's own (no address, a bad request)
    Network,  // no connection, no answer, the link broke or timed out
    Server,   // an answer came but is not usable (an error status, a wrong or cut body)
    Disk,     // the body could not be written or stored here (a full disk, for one)
};

struct HttpResponse {
    bool isError = false;
    int status = 0;     // 0 when no answer came
    std::string body;   // empty for downloads
    std::string error;  // what went wrong, for the log
    HttpFailure failure = HttpFailure::Other;
    bool kept = false;  // a download whose whole photo was on disk already: nothing fetched
};
using HttpCallback = std::function<void(const HttpResponse&)>;

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    long timeoutMs = 20000;
    size_t maxBodyBytes = 8 * 1024 * 1024;
};

// At most this many transfers run at once; the others wait in line, and a transfer's
// time limits count from when it really starts.
constexpr int kMaxTransfersInFlight = 6;

struct DownloadOptions {
    size_t maxBodyBytes = size_t{32} * 1024 * 1024;
    // The body must be a whole JPEG picture of at most 1024 pixels a side that decodes
    // without a fault; anything else (an error page sent with 200, a cut file, a header
    // that announces a huge picture) is an error and never reaches the destination name.
    bool jpegOnly = false;
    // With jpegOnly: a photo already at the destination that passes the same check is
    // kept and nothing is fetched (a visit after a failed one fetches only what is
    // missing); one that fails it is fetched again.
    bool keepWholePhoto = false;
    // Flush the file to disk before it gets its name. A caller that stores many files
    // turns this off and flushes them together with syncFiles.
    bool syncEach = true;
    long connectTimeoutMs = 10000;
    // No fixed total: a transfer slower than lowSpeedBytes a second for lowSpeedSeconds
    // is given up, so a large file on a slow but steady link still arrives.
    long lowSpeedBytes = 512;
    long lowSpeedSeconds = 30;
};

void httpRequest(const HttpRequest& request, HttpCallback callback);
// GET straight into a file (written to a temporary name, renamed when complete). Only a
// 2xx answer counts as success.
void httpDownload(const std::string& url, const std::string& destPath, HttpCallback callback,
                  const DownloadOptions& options = {});
// Flushes the files, then the folders that hold them, to disk on the worker thread; the
// callback gets false when any of them could not be flushed. Counts as pending.
void syncFiles(std::vector<std::string> paths, std::function<void(bool ok)> callback);
// Removes the part files that downloads into this folder left behind (a kill, a crash),
// but not those of transfers still running. Returns how many were removed.
int removeStaleDownloads(const std::string& folder);
// Number of transfers (and flushes) not yet completed and handled.
int httpPending();

}  // namespace eng
