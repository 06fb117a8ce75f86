// HTTP on libcurl. Transfers run on a worker thread; completions are queued and
// handled on the main thread with the other events. TLS certificates are verified,
// there are timeouts and a cap on body size, and a status of 400 or more is an error.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {

struct HttpResponse {
    bool isError = false;
    int status = 0;        // 0 when no answer came
    std::string body;      // empty for downloads
    std::string error;     // what went wrong, for the log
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

void httpRequest(const HttpRequest& request, HttpCallback callback);
// GET straight into a file (written to a temporary name, renamed when complete).
void httpDownload(const std::string& url, const std::string& destPath, HttpCallback callback);
// Number of transfers not yet completed and handled.
int httpPending();

}  // namespace eng
