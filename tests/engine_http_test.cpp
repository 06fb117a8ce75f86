// HTTP against a local server: results, errors, the body cap, downloads into files,
// and completions that arrive only through the main thread's event queue.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/http.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/runtime.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A whole 192 by 192 JPEG from the game's own photos: the tutorial's, whose set number never changes.
const std::string& realJpeg() {
    static const std::string bytes = [] {
        std::string s;
        eng::readFile(std::string(VIZBO_ASSETS_DIR) + "/photos/7341_1@2x.jpg", s);
        return s;
    }();
    return bytes;
}

std::string photoBytes() {
    std::string s;
    for (int i = 0; i < 200000; ++i) s.push_back(static_cast<char>((i * 7) % 256));
    return s;
}

// A port on 127.0.0.1 that nobody listens on.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

class HttpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-http-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dataDir = tmpl;
        eng::Options options;
        options.headless = true;
        options.dataDir = dataDir;
        options.resourceDir = VIZBO_ASSETS_DIR;
        ASSERT_TRUE(eng::init(options));

        server = new httplib::Server;
        server->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello, vizbo", "text/plain");
        });
        server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(64 * 1024, 'x'), "text/plain");
        });
        // No length announced: the cap has to be enforced while the body streams in.
        server->Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string block(4096, 'y');
                for (int i = 0; i < 16; ++i)
                    if (!sink.write(block.data(), block.size())) return false;
                sink.done();
                return true;
            });
        });
        server->Get("/photo.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(photoBytes(), "image/jpeg");
        });
        server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Game") + ":" + req.body, "text/plain");
        });
        server->Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        server->Get("/to-hello",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        server->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(800ms);
            res.set_content("late", "text/plain");
        });
        server->Get("/real.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(realJpeg(), "image/jpeg");
        });
        server->Get("/cut.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(realJpeg().substr(0, realJpeg().size() - 200), "image/jpeg");
        });
        server->Get("/portal.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>Sign in to use this network</body></html>", "text/html");
        });
        server->Get("/empty.jpg", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        // A slow but steady server: every photo takes a while, several are served at once.
        server->Get(R"(/many/(\d+)\.jpg)", [](const httplib::Request&, httplib::Response& res) {
            int now = ++inFlight;
            int seen = maxInFlight.load();
            while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(manyDelay);
            --inFlight;
            res.set_content(realJpeg(), "image/jpeg");
        });
        // Half the body, then nothing for longer than the low-speed limit allows.
        server->Get("/stall.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/jpeg", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(realJpeg().data(), realJpeg().size() / 2);
                    return true;
                }
                std::this_thread::sleep_for(4000ms);
                sink.write(realJpeg().data() + realJpeg().size() / 2,
                           realJpeg().size() - realJpeg().size() / 2);
                sink.done();
                return true;
            });
        });
        // Bodies a test sets up in `served` before it asks for them.
        server->Get(R"(/served/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(servedMutex);
            auto it = served.find(req.matches[1].str());
            if (it == served.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "image/jpeg");
        });
        // Redirects: a chain of hops, and hops the game must not follow. The other host
        // is another loopback address, reached only over plain http.
        server->Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1].str());
            res.set_redirect(left == 0 ? "/hello" : "/hop/" + std::to_string(left - 1));
        });
        server->Get("/to-other-host", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(otherUrl("/secret"));
        });
        server->Get("/to-credentials", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://player:secret@127.0.0.1:" + std::to_string(port) + "/hello");
        });
        server->Get("/to-https-credentials", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://player:secret@127.0.0.1:" + std::to_string(port) + "/hello");
        });
        server->Get("/photo-elsewhere.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(otherUrl("/real.jpg"), 301);
        });
        other = new httplib::Server;
        other->Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            ++otherHits;
            res.set_content(realJpeg(), "image/jpeg");
        });
        otherPort = other->bind_to_any_port("127.0.0.2");
        ASSERT_GT(otherPort, 0);
        otherThread = std::thread([] { other->listen_after_bind(); });
        while (!other->is_running()) std::this_thread::sleep_for(1ms);
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(1ms);
    }

    static void TearDownTestSuite() {
        eng::shutdown();
        server->stop();
        serverThread.join();
        delete server;
        other->stop();
        otherThread.join();
        delete other;
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }

    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Runs frames of the loop until `done` holds (queued events are handled in them).
    static bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            eng::step(1000.0 / 60.0, false);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // One request, waited for; the callback must run once, on this (the main) thread.
    static eng::HttpResponse fetch(const eng::HttpRequest& req) {
        std::optional<eng::HttpResponse> got;
        int calls = 0;
        auto mainThread = std::this_thread::get_id();
        eng::httpRequest(req, [&](const eng::HttpResponse& r) {
            ++calls;
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            got = r;
        });
        EXPECT_TRUE(pump([&] { return got.has_value(); })) << req.url;
        pump([] { return false; }, 50ms);  // a second completion would show up here
        EXPECT_EQ(calls, 1) << req.url;
        return got.value_or(eng::HttpResponse{true, -1, "", "no completion"});
    }
    static eng::HttpResponse get(const std::string& path, size_t cap = 8 * 1024 * 1024) {
        eng::HttpRequest req;
        req.url = url(path);
        req.maxBodyBytes = cap;
        return fetch(req);
    }

    static eng::HttpResponse download(const std::string& u, const std::string& dest) {
        std::optional<eng::HttpResponse> got;
        eng::httpDownload(u, dest, [&](const eng::HttpResponse& r) { got = r; });
        EXPECT_TRUE(pump([&] { return got.has_value(); })) << u;
        return got.value_or(eng::HttpResponse{true, -1, "", "no completion"});
    }

    static std::vector<std::string> entries(const std::string& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static eng::HttpResponse downloadWith(const std::string& u, const std::string& dest,
                                          const eng::DownloadOptions& options) {
        std::optional<eng::HttpResponse> got;
        eng::httpDownload(
            u, dest, [&](const eng::HttpResponse& r) { got = r; }, options);
        EXPECT_TRUE(pump([&] { return got.has_value(); })) << u;
        return got.value_or(eng::HttpResponse{true, -1, "", "no completion"});
    }

    // Serves the cases' bodies; the getter downloads one of them as a photo.
    template <typename Cases>
    static std::function<eng::HttpResponse(const std::string&, const std::string&)> photoGetter(const Cases& cases) {
        for (const auto& c : cases) serve(c.name, c.body);
        return [](const std::string& name, const std::string& dest) {
            eng::DownloadOptions photo;
            photo.jpegOnly = true;
            return downloadWith(url("/served/" + name), dest, photo);
        };
    }

    static void serve(const std::string& name, const std::string& body) {
        std::lock_guard<std::mutex> lock(servedMutex);
        served[name] = body;
    }

    static std::string otherUrl(const std::string& path) {
        return "http://127.0.0.2:" + std::to_string(otherPort) + path;
    }

    static inline httplib::Server* other = nullptr;
    static inline std::thread otherThread;
    static inline int otherPort = 0;
    static inline std::atomic<int> otherHits{0};
    static inline std::mutex servedMutex;
    static inline std::map<std::string, std::string> served;
    static inline std::atomic<int> inFlight{0};
    static inline std::atomic<int> maxInFlight{0};
    static inline std::chrono::milliseconds manyDelay{5};
    static inline httplib::Server* server = nullptr;
    static inline std::thread serverThread;
    static inline int port = 0;
    static inline std::string dataDir;
};

TEST_F(HttpTest, SuccessCarriesStatusAndBody) {
    auto r = get("/hello");
    EXPECT_FALSE(r.isError) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello, vizbo");

    auto redirected = get("/to-hello");  // http to http is followed
    EXPECT_FALSE(redirected.isError) << redirected.error;
    EXPECT_EQ(redirected.body, "hello, vizbo");

    eng::HttpRequest post;
    post.url = url("/echo");
    post.method = "POST";
    post.body = "{\"level\":730}";
    post.headers = {"X-Game: vizbo", "Content-Type: application/json"};
    auto echoed = fetch(post);
    EXPECT_FALSE(echoed.isError) << echoed.error;
    EXPECT_EQ(echoed.body, "vizbo:{\"level\":730}");
}

TEST_F(HttpTest, FailuresAreErrors) {
    auto notFound = get("/missing");
    EXPECT_TRUE(notFound.isError);
    EXPECT_EQ(notFound.status, 404);
    EXPECT_FALSE(notFound.error.empty());

    eng::HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/hello";
    auto r = fetch(refused);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());

    auto toFile = get("/to-file");  // a redirect may not leave http(s)
    EXPECT_TRUE(toFile.isError);
    EXPECT_TRUE(toFile.body.empty() || toFile.body.find("hostname") == std::string::npos);

    eng::HttpRequest slow;
    slow.url = url("/slow");
    slow.timeoutMs = 150;
    auto late = fetch(slow);
    EXPECT_TRUE(late.isError);
    EXPECT_NE(late.body, "late");

    eng::HttpRequest injected;
    injected.url = url("/hello");
    injected.headers = {"X-Game: a\r\nX-Evil: b"};
    EXPECT_TRUE(fetch(injected).isError);

    eng::HttpRequest notWeb;
    notWeb.url = "file:///etc/hostname";
    auto local = fetch(notWeb);
    EXPECT_TRUE(local.isError);
    EXPECT_TRUE(local.body.empty());
}

// Every address a transfer visits obeys the rule of the first: https, or plain http to
// this machine, no user name or password, and only a few hops.
TEST_F(HttpTest, EveryRedirectHopObeysTheAddressRule) {
    auto threeHops = get("/hop/2");
    EXPECT_FALSE(threeHops.isError) << threeHops.error;
    EXPECT_EQ(threeHops.body, "hello, vizbo");
    auto fourHops = get("/hop/3");
    EXPECT_TRUE(fourHops.isError);
    EXPECT_NE(fourHops.error.find("redirects"), std::string::npos) << fourHops.error;

    struct Refused {
        const char* path;
        const char* why;
    };
    const Refused refused[] = {
        {"/to-other-host", "plain http"},
        {"/to-credentials", "user name or password"},
        {"/to-https-credentials", "user name or password"},
        {"/to-file", "not http or https"},
    };
    for (const Refused& r : refused) {
        auto got = get(r.path);
        EXPECT_TRUE(got.isError) << r.path;
        EXPECT_NE(got.error.find(r.why), std::string::npos) << r.path << ": " << got.error;
        EXPECT_EQ(got.body.find("hello"), std::string::npos) << r.path;
    }
    // A photo sent elsewhere over plain http is not fetched from there.
    const std::string dest = eng::baseDirPath(eng::BaseDir::Documents) + "/elsewhere.jpg";
    eng::DownloadOptions photo;
    photo.jpegOnly = true;
    auto moved = downloadWith(url("/photo-elsewhere.jpg"), dest, photo);
    EXPECT_TRUE(moved.isError);
    EXPECT_FALSE(eng::fileExists(dest));
    // The first address obeys the same rule.
    eng::HttpRequest direct;
    direct.url = otherUrl("/secret");
    EXPECT_TRUE(fetch(direct).isError);
    direct.url = "http://player:secret@127.0.0.1:" + std::to_string(port) + "/hello";
    EXPECT_TRUE(fetch(direct).isError);
    EXPECT_EQ(otherHits.load(), 0);
}

TEST_F(HttpTest, BodyOverTheCapIsAnError) {
    for (std::string path : {"/big", "/big-chunked"}) {
        auto r = get(path, 1000);
        EXPECT_TRUE(r.isError) << path;
        EXPECT_LE(r.body.size(), 1000u) << path;
        EXPECT_NE(r.error.find("larger"), std::string::npos) << path << ": " << r.error;
        auto fits = get(path, 64 * 1024);  // exactly at the cap is fine
        EXPECT_FALSE(fits.isError) << path << ": " << fits.error;
        EXPECT_EQ(fits.body.size(), 64u * 1024u) << path;
    }
}

TEST_F(HttpTest, CompletionWaitsForTheMainThreadQueue) {
    bool done = false;
    eng::HttpRequest hello, missing;
    hello.url = url("/hello");
    missing.url = url("/missing");
    eng::httpRequest(hello, [&](const eng::HttpResponse&) { done = true; });
    eng::httpRequest(missing, [&](const eng::HttpResponse&) {});
    EXPECT_EQ(eng::httpPending(), 2);
    // The transfer finishes on the worker, but nothing runs until the loop turns.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(eng::httpPending(), 2);
    EXPECT_TRUE(pump([&] { return eng::httpPending() == 0; }));
    EXPECT_TRUE(done);
}

TEST_F(HttpTest, DownloadLandsInFileOnlyWhenComplete) {
    std::string dir = eng::baseDirPath(eng::BaseDir::Documents) + "/dl";
    ASSERT_TRUE(eng::makeDir(dir));
    std::string dest = dir + "/photo.jpg";

    auto ok = download(url("/photo.jpg"), dest);
    EXPECT_FALSE(ok.isError) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.body.empty());
    std::string stored;
    ASSERT_TRUE(eng::readFile(dest, stored));
    EXPECT_EQ(stored, photoBytes());

    // A failed download neither creates nor touches the destination, and leaves no
    // partial file behind.
    auto missing = download(url("/missing"), dir + "/other.jpg");
    EXPECT_TRUE(missing.isError);
    EXPECT_EQ(missing.status, 404);
    auto refused = download("http://127.0.0.1:" + std::to_string(closedPort()) + "/x.jpg", dest);
    EXPECT_TRUE(refused.isError);
    ASSERT_TRUE(eng::readFile(dest, stored));
    EXPECT_EQ(stored, photoBytes());
    EXPECT_EQ(entries(dir), std::vector<std::string>{"photo.jpg"});

    auto noFolder = download(url("/photo.jpg"), dir + "/none/photo.jpg");
    EXPECT_TRUE(noFolder.isError);
    EXPECT_EQ(eng::httpPending(), 0);
}

TEST_F(HttpTest, ResetDropsCompletionsOfEarlierTransfers) {
    bool called = false;
    eng::HttpRequest slow;
    slow.url = url("/slow");
    eng::httpRequest(slow, [&](const eng::HttpResponse&) { called = true; });
    eng::detail::resetHttp();
    EXPECT_EQ(eng::httpPending(), 0);
    // A request made after the reset is delivered as usual.
    auto r = get("/hello");
    EXPECT_EQ(r.body, "hello, vizbo");
    pump([] { return false; }, 1200ms);
    EXPECT_FALSE(called);
    EXPECT_EQ(eng::httpPending(), 0);
}

TEST_F(HttpTest, APhotoDownloadTakesOnlyAWholeJpegWithA2xxStatus) {
    std::string dir = eng::baseDirPath(eng::BaseDir::Documents) + "/photos-check";
    ASSERT_TRUE(eng::makeDir(dir));
    eng::DownloadOptions photo;
    photo.jpegOnly = true;
    photo.maxBodyBytes = 2 * 1024 * 1024;

    auto ok = downloadWith(url("/real.jpg"), dir + "/real.jpg", photo);
    EXPECT_FALSE(ok.isError) << ok.error;
    struct Bad {
        const char* path;
        size_t cap;
    };
    const Bad bad[] = {
        {"/portal.jpg", photo.maxBodyBytes},  // a captive portal's page sent with 200
        {"/cut.jpg", photo.maxBodyBytes},
        {"/photo.jpg", photo.maxBodyBytes},  // bytes that are not a picture at all
        {"/empty.jpg", photo.maxBodyBytes},  // 204: no body
        {"/missing", photo.maxBodyBytes},
        {"/real.jpg", 1000},  // over the cap
    };
    for (const Bad& b : bad) {
        eng::DownloadOptions o = photo;
        o.maxBodyBytes = b.cap;
        auto r = downloadWith(url(b.path), dir + "/bad.jpg", o);
        EXPECT_TRUE(r.isError) << b.path;
        EXPECT_FALSE(r.error.empty()) << b.path;
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"real.jpg"});
}

// The picture with another size written into its frame header: the scan still holds
// 192 by 192 pixels, so only the header tells the size. Nothing here decodes a picture
// larger than 4000 by 4000 even when the check it tests is missing (48 MB at most).
std::string withHeaderSize(std::string jpeg, int w, int h) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && m >= 0xC0 && m <= 0xC2) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A real JPEG of w by h pixels, made from the game's photo.
std::string madeJpeg(int w, int h) {
    const std::string source = eng::baseDirPath(eng::BaseDir::Documents) + "/source.jpg";
    const std::string dest = eng::baseDirPath(eng::BaseDir::Documents) + "/made.jpg";
    std::string problem, bytes;
    EXPECT_TRUE(eng::writeFile(source, realJpeg()));
    EXPECT_TRUE(eng::writeJpegThumbnail(source, dest, w, h, 80, problem)) << problem;
    EXPECT_TRUE(eng::readFile(dest, bytes));
    eng::removeFile(source);
    eng::removeFile(dest);
    return bytes;
}

struct PhotoCase {
    const char* name;
    std::string body;
    bool accepted;
};

// Serves each body and downloads it as a photo: only the accepted ones arrive, and the
// ones refused name `reason`. The check of the bytes in memory agrees.
void expectPhotoDownloads(const std::string& folder, const std::vector<PhotoCase>& cases, const char* reason,
                          const std::function<eng::HttpResponse(const std::string&, const std::string&)>& get) {
    const std::string dir = eng::baseDirPath(eng::BaseDir::Documents) + "/" + folder;
    ASSERT_TRUE(eng::makeDir(dir));
    for (const PhotoCase& c : cases) {
        const std::string dest = dir + "/" + c.name + ".jpg";
        auto r = get(c.name, dest);
        EXPECT_EQ(!r.isError, c.accepted) << c.name << ": " << r.error;
        EXPECT_EQ(eng::fileExists(dest), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_NE(r.error.find(reason), std::string::npos) << c.name << ": " << r.error;
        }
        EXPECT_EQ(eng::detail::checkPhotoBytes(c.body.data(), c.body.size(), eng::detail::kMaxPhotoSide) ==
                      eng::detail::PhotoCheck::Whole,
                  c.accepted)
            << c.name;
    }
}

TEST_F(HttpTest, APhotoDownloadRefusesAPictureLargerThanTheGamesPhotos) {
    const std::vector<PhotoCase> cases = {
        {"at-limit", madeJpeg(eng::detail::kMaxPhotoSide, eng::detail::kMaxPhotoSide), true},
        {"wide", madeJpeg(eng::detail::kMaxPhotoSide + 1, 16), false},
        {"tall", madeJpeg(16, eng::detail::kMaxPhotoSide + 1), false},
        // A few hundred bytes that announce 4000 by 4000 over a 192 by 192 scan.
        {"bomb", withHeaderSize(realJpeg(), 4000, 4000), false},
        {"thin-bomb", withHeaderSize(realJpeg(), 1, 4000), false},
    };
    expectPhotoDownloads("photo-size", cases, "larger", photoGetter(cases));
    // Far larger announcements are refused from the header alone (nothing decodes).
    const std::string bomb = eng::baseDirPath(eng::BaseDir::Documents) + "/huge.jpg";
    for (int side : {30000, 65500}) {
        ASSERT_TRUE(eng::writeFile(bomb, withHeaderSize(realJpeg(), side, side)));
        EXPECT_EQ(eng::detail::checkPhotoFile(bomb, eng::detail::kMaxPhotoSide, false),
                  eng::detail::PhotoCheck::TooLarge)
            << side;
    }
    eng::removeFile(bomb);
}

TEST_F(HttpTest, APhotoIsWholeWhenTheDecoderReadsEveryScan) {
    const std::string& whole = realJpeg();
    const std::vector<PhotoCase> cases = {
        {"whole", whole, true},
        // The decoder stops at the end marker: what follows it is no part of the picture.
        {"zero-padding", whole + std::string(16, '\0'), true},
        {"text-padding", whole + "PADDING-1234\r\n", true},
        {"half-with-end-marker", whole.substr(0, whole.size() / 2) + "\xFF\xD9", false},
        {"cut", whole.substr(0, whole.size() - 300), false},
        {"header-only", whole.substr(0, 620) + "\xFF\xD9", false},
        {"not-a-picture", "\xFF\xD8\xFF\xE0 not a picture \xFF\xD9", false},
    };
    expectPhotoDownloads("photo-scan", cases, "JPEG", photoGetter(cases));
}

// A bad file already in the documents folder (from an older game, or put there) is never
// decoded for the screen, while the game's own pictures load as before.
TEST_F(HttpTest, ADownloadedPhotoOnDiskIsCheckedBeforeItIsDecoded) {
    const std::string docs = eng::baseDirPath(eng::BaseDir::Documents);
    ASSERT_TRUE(eng::writeFile(docs + "/good_1.jpg", realJpeg()));
    ASSERT_TRUE(eng::writeFile(docs + "/bomb_1.jpg", withHeaderSize(realJpeg(), 4000, 4000)));
    std::string png;
    ASSERT_TRUE(eng::readFile(std::string(VIZBO_ASSETS_DIR) + "/images/title.png", png));
    ASSERT_TRUE(eng::writeFile(docs + "/png_1.jpg", png));
    // The screen takes "@2x" pictures, which a downloaded photo does not have: only the
    // bad files are named as refused, never the missing copies.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(eng::newImage(nullptr, "good_1.jpg", 96, 96, eng::BaseDir::Documents)->loaded());
    EXPECT_FALSE(eng::newImage(nullptr, "bomb_1.jpg", 96, 96, eng::BaseDir::Documents)->loaded());
    EXPECT_FALSE(eng::newImage(nullptr, "png_1.jpg", 96, 96, eng::BaseDir::Documents)->loaded());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("@2x"), std::string::npos) << log;
    EXPECT_NE(log.find("bomb_1.jpg refused: picture larger than the photos of the game"), std::string::npos)
        << log;
    EXPECT_NE(log.find("png_1.jpg refused: not a JPEG picture"), std::string::npos) << log;
    EXPECT_TRUE(eng::newImage(nullptr, "images/title.png", 96, 96)->loaded());
}

TEST_F(HttpTest, ManyDownloadsOnASlowServerAllArriveSixAtATime) {
    std::string dir = eng::baseDirPath(eng::BaseDir::Documents) + "/many";
    ASSERT_TRUE(eng::makeDir(dir));
    // Limits far below the whole batch's time: they must count per transfer, from its
    // own start, or the photos at the end of the line would time out while they wait.
    eng::DownloadOptions o;
    o.jpegOnly = true;
    o.syncEach = false;
    o.connectTimeoutMs = 1000;
    o.lowSpeedSeconds = 1;
    o.lowSpeedBytes = 1000;
    manyDelay = 8ms;
    maxInFlight = 0;
    const int count = 1000;
    int done = 0, failed = 0;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(dir + "/" + std::to_string(i) + ".jpg");
        eng::httpDownload(
            url("/many/" + std::to_string(i) + ".jpg"), paths.back(),
            [&](const eng::HttpResponse& r) {
                ++done;
                if (r.isError) ++failed;
            },
            o);
    }
    EXPECT_TRUE(pump([&] { return done == count; }, 60s));
    EXPECT_EQ(failed, 0);
    EXPECT_LE(maxInFlight.load(), eng::kMaxTransfersInFlight);
    EXPECT_GE(maxInFlight.load(), 2);
    EXPECT_EQ(entries(dir).size(), static_cast<size_t>(count));

    // One flush of the whole batch and its folder.
    std::optional<bool> synced;
    eng::syncFiles(paths, [&](bool ok) { synced = ok; });
    EXPECT_EQ(eng::httpPending(), 1);
    EXPECT_TRUE(pump([&] { return synced.has_value(); }));
    EXPECT_EQ(synced, true);
    std::optional<bool> missing;
    eng::syncFiles({dir + "/no-such.jpg"}, [&](bool ok) { missing = ok; });
    EXPECT_TRUE(pump([&] { return missing.has_value(); }));
    EXPECT_EQ(missing, false);
}

TEST_F(HttpTest, AStalledDownloadIsGivenUpByTheLowSpeedLimit) {
    std::string dir = eng::baseDirPath(eng::BaseDir::Documents) + "/stall";
    ASSERT_TRUE(eng::makeDir(dir));
    eng::DownloadOptions o;
    o.lowSpeedSeconds = 1;
    o.lowSpeedBytes = 20000;  // well above what the first half brings in a second
    auto start = std::chrono::steady_clock::now();
    auto r = downloadWith(url("/stall.jpg"), dir + "/stall.jpg", o);
    EXPECT_TRUE(r.isError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3500ms);
    EXPECT_TRUE(entries(dir).empty());
}

}  // namespace
