// Downloading 1084 photos (about 5 MB) over loopback from an in-process server, the way
// the download scene does (JPEG check, one flush at the end), against the curl tool
// fetching the same files with --parallel --parallel-max 6 in the same run. The server
// keeps its connections open and answers at once, so that neither figure is the
// server's. Target: within 1.5 times curl's time (target_held says whether it was).
// Also reported: the main thread's frame time while the photos arrive and the peak
// memory of the process.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/http.h"
#include "engine/platform.h"
#include "engine/runtime.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPhotos = 1084;

struct World {
    World() {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-dl-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir = tmpl;
        eng::Options o;
        o.headless = true;
        o.dataDir = dir + "/game";
        fs::create_directories(o.dataDir);
        o.resourceDir = VIZBO_ASSETS_DIR;
        ready = eng::init(o);
        eng::readFile(std::string(VIZBO_ASSETS_DIR) + "/photos/7341_1@2x.jpg", photo);
        server.Get(R"(/photos/(\d+)\.jpg)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(photo, "image/jpeg");
        });
        // The library's defaults close a connection after five requests and let small
        // answers wait for the peer's delayed acknowledgement: the server would set the
        // pace for both clients.
        server.set_keep_alive_max_count(100000);
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~World() {
        server.stop();
        thread.join();
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string url(int i) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/photos/" + std::to_string(i) + ".jpg";
    }
    std::string dir, photo;
    bool ready = false;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The game's way: all requests at once, frames of the loop until every one is handled.
double gameDownload(World& w, int round, double& worstFrameMs, double& meanFrameMs) {
    const std::string folder = w.dir + "/game/r" + std::to_string(round);
    fs::create_directories(folder);
    eng::DownloadOptions o;
    o.maxBodyBytes = 2 * 1024 * 1024;
    o.jpegOnly = true;
    o.syncEach = false;
    int done = 0, failed = 0;
    std::vector<std::string> paths;
    const auto start = Clock::now();
    for (int i = 0; i < kPhotos; ++i) {
        paths.push_back(folder + "/" + std::to_string(i) + ".jpg");
        eng::httpDownload(
            w.url(i), paths.back(),
            [&](const eng::HttpResponse& r) {
                ++done;
                if (r.isError) ++failed;
            },
            o);
    }
    bool synced = false;
    bool asked = false;
    double worst = 0, sum = 0;
    int frames = 0;
    while (!synced) {
        const auto f0 = Clock::now();
        eng::step(1000.0 / 60.0, false);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - f0).count();
        worst = std::max(worst, ms);
        sum += ms;
        ++frames;
        if (done == kPhotos && !asked) {
            asked = true;
            eng::syncFiles(paths, [&](bool) { synced = true; });
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worstFrameMs = worst;
    meanFrameMs = frames ? sum / frames : 0;
    if (failed) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double curlDownload(World& w, int round) {
    const std::string folder = w.dir + "/curl/r" + std::to_string(round);
    fs::create_directories(folder);
    const std::string cfg = folder + "/urls.txt";
    {
        std::ofstream out(cfg);
        for (int i = 0; i < kPhotos; ++i)
            out << "url = \"" << w.url(i) << "\"\noutput = \"" << folder << "/" << i << ".jpg\"\n";
    }
    // Its parallel progress meter would run into the benchmark's own lines.
    const std::string cmd =
        "curl --silent --fail --parallel --parallel-max 6 --config '" + cfg + "' 2>/dev/null";
    const auto start = Clock::now();
    const int status = std::system(cmd.c_str());
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? s : -1;
}

void BM_Download1084Photos(benchmark::State& state) {
    World w;
    if (!w.ready || w.port <= 0 || w.photo.empty()) {
        state.SkipWithError("no engine or server");
        return;
    }
    int round = 0;
    double game = 0, curl = 0, worst = 0, mean = 0;
    const long rssBefore = peakRssKb();
    for (auto _ : state) {
        double frameWorst = 0, frameMean = 0;
        const double g = gameDownload(w, round, frameWorst, frameMean);
        state.PauseTiming();
        const double c = curlDownload(w, round);
        state.ResumeTiming();
        ++round;
        if (g < 0 || c < 0) {
            state.SkipWithError("a download failed");
            return;
        }
        game += g;
        curl += c;
        worst = std::max(worst, frameWorst);
        mean += frameMean;
    }
    state.counters["game_s"] = game / round;
    state.counters["curl_parallel6_s"] = curl / round;
    state.counters["game_over_curl"] = curl > 0 ? game / curl : 0;
    state.counters["target_held"] = curl > 0 && game / curl <= 1.5 ? 1 : 0;
    state.counters["frame_worst_ms"] = worst;
    state.counters["frame_mean_ms"] = mean / round;
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peakRssKb() - rssBefore) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(round) * kPhotos * static_cast<int64_t>(w.photo.size()));
}
BENCHMARK(BM_Download1084Photos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
