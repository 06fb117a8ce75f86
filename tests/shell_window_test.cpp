// The game in a real window on a virtual X display (Xvfb), driven with xdotool and
// looked at through window captures (xwd): resizing, the completion panel in real time,
// Escape, and what a still screen costs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/xvfb_server.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string shq(const std::string& s) {
    return "'" + s + "'";
}

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome run(const std::string& cmd) {
    Outcome r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool onPath(const std::string& tool) {
    return run("command -v " + tool).status == 0;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A process started with an argument list and its own environment additions.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
    std::vector<std::string> envs;
    // The additions replace what the environment already has under their names.
    for (char** e = environ; *e; ++e) {
        std::string have = *e;
        bool replaced = false;
        for (const auto& add : env)
            replaced = replaced || have.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0;
        if (!replaced) envs.push_back(have);
    }
    for (const auto& e : env) envs.push_back(e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// An X window capture: 0xRRGGBB pixels.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reads xwd's output: a big-endian header, a colour map, then the pixels (24 or 32 bits,
// TrueColor, as Xvfb gives them at depth 24).
bool parseXwd(const std::string& data, Shot& out) {
    if (data.size() < 100) return false;
    auto* d = reinterpret_cast<const unsigned char*>(data.data());
    uint32_t headerSize = be32(d), version = be32(d + 4);
    if (version != 7) return false;
    int width = static_cast<int>(be32(d + 16)), height = static_cast<int>(be32(d + 20));
    uint32_t byteOrder = be32(d + 28), bpp = be32(d + 44), bytesPerLine = be32(d + 48);
    uint32_t redMask = be32(d + 56), greenMask = be32(d + 60), blueMask = be32(d + 64);
    uint32_t ncolors = be32(d + 76);
    size_t offset = headerSize + static_cast<size_t>(ncolors) * 12;
    if (bpp != 32 && bpp != 24) return false;
    if (data.size() < offset + static_cast<size_t>(bytesPerLine) * height) return false;
    auto shiftOf = [](uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    int rs = shiftOf(redMask), gs = shiftOf(greenMask), bs = shiftOf(blueMask);
    out.w = width;
    out.h = height;
    out.px.assign(static_cast<size_t>(width) * height, 0);
    size_t bytes = bpp / 8;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = d + offset + static_cast<size_t>(y) * bytesPerLine;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + x * bytes;
            uint32_t v = 0;
            for (size_t i = 0; i < bytes; ++i)
                v |= uint32_t(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i));  // 0: LSBFirst
            uint32_t r = (v & redMask) >> rs, g = (v & greenMask) >> gs, b = (v & blueMask) >> bs;
            out.px[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

int channelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s : {0, 8, 16}) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

bool nearBlack(uint32_t c) {
    return ((c >> 16) & 255) < 12 && ((c >> 8) & 255) < 12 && (c & 255) < 12;
}

// One X display for the whole program, and the game in windows on it.
class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            if (!onPath(tool)) missing_ += std::string(" ") + tool;
        if (!missing_.empty()) return;
        std::string xvfb = run("command -v Xvfb").output;
        display_ = xvfb::start(xvfb.substr(0, xvfb.find('\n')), xvfb_);
    }
    static void TearDownTestSuite() { xvfb::stop(xvfb_); }

    void SetUp() override {
        ASSERT_TRUE(missing_.empty())
            << "the window tests need" << missing_ << " (scripts/install-deps installs them)";
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        std::string tmpl = (fs::temp_directory_path() / "vizbo-window-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        data = root + "/data";
    }
    void TearDown() override {
        stopGame();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string x(const std::string& args) const { return "env DISPLAY=" + display_ + " xdotool " + args; }

    // A returning player standing at `level`: the first run writes the boxes, then the
    // settings are edited on disk.
    void prepareData(int level) {
        Outcome first = run(shq(VIZBO_BINARY) + " --headless --data-dir " + shq(data));
        ASSERT_EQ(first.status, 0) << first.output;
        std::string path = data + "/gzaboxes/settings.box";
        json s = json::parse(std::ifstream(path), nullptr, false);
        ASSERT_TRUE(s.is_object());
        s["currentLevel"] = level;
        std::ofstream(path, std::ios::trunc) << s.dump();
    }

    // The sound device as the machine has it, or none (`quietSound`: no driver at all).
    void startGame(bool quietSound = true) {
        log = root + "/game.log";
        // The desktop session's libraries (D-Bus, X) keep a few allocations until exit; the
        // sanitizer build checks the game's own memory in the headless tests.
        std::vector<std::string> env = {"DISPLAY=" + display_, "ASAN_OPTIONS=detect_leaks=0"};
        if (quietSound) env.push_back("SDL_AUDIODRIVER=dummy");
        game_ = spawn({VIZBO_BINARY, "--data-dir", data, "--screen", "640x960"}, env, log);
        ASSERT_GT(game_, 0);
        ASSERT_TRUE(findWindow()) << "no window: " << readLog();
        run(x("windowfocus --sync " + window));
    }
    // The game's visible window. SDL may replace the first window it maps while it picks a
    // renderer, so a capture that finds its window gone looks for it again.
    bool findWindow() {
        Outcome w = run("timeout 20 " + x("search --sync --onlyvisible --pid " + std::to_string(game_) +
                                          " --name '^Vizbo$'"));
        if (w.status != 0) return false;
        window = w.output.substr(0, w.output.find('\n'));
        return true;
    }
    void signalGame(int sig) const { ASSERT_EQ(::kill(game_, sig), 0); }
    void stopGame() {
        if (game_ <= 0) return;
        ::kill(game_, SIGTERM);
        ::waitpid(game_, nullptr, 0);
        game_ = -1;
    }
    // Waits for the game to end by itself; its exit status, or -1 on a timeout.
    int waitExit(int ms) {
        for (int t = 0; t < ms; t += 50) {
            int st = 0;
            if (::waitpid(game_, &st, WNOHANG) == game_) {
                game_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            pause(50);
        }
        return -1;
    }
    std::string readLog() const {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    Shot capture() {
        Shot s;
        std::string file = root + "/shot.xwd";
        Outcome r = run("DISPLAY=" + display_ + " xwd -silent -id " + window + " -out " + shq(file));
        if (r.status != 0 && game_ > 0 && findWindow())
            r = run("DISPLAY=" + display_ + " xwd -silent -id " + window + " -out " + shq(file));
        EXPECT_EQ(r.status, 0) << r.output;
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_TRUE(parseXwd(ss.str(), s)) << "unreadable capture";
        // VIZBO_WINDOW_SHOTS=DIR keeps every capture for a person to look at.
        if (const char* keep = std::getenv("VIZBO_WINDOW_SHOTS"))
            run("cp " + shq(file) + " " +
                shq(std::string(keep) + "/capture" + std::to_string(++captures_) + ".xwd"));
        return s;
    }
    // A click at a content point of the 640x960 window (2 pixels a point).
    void click(float cx, float cy) {
        run(x("mousemove --window " + window + " " + std::to_string(int(cx * 2)) + " " +
              std::to_string(int(cy * 2)) + " click 1"));
    }
    void key(const std::string& name) { run(x("key --window " + window + " " + name)); }

    // CPU time (user + system) of the game so far, in seconds.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(game_) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto close = all.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(all.substr(close + 2));
        std::string f;
        double ut = 0, st = 0;
        for (int i = 3; fields >> f; ++i) {
            if (i == 14) ut = std::stod(f);
            if (i == 15) {
                st = std::stod(f);
                break;
            }
        }
        return (ut + st) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    std::string root, data, window, log;
    int captures_ = 0;

  private:
    static inline std::string missing_, display_;
    static inline pid_t xvfb_ = -1;
    pid_t game_ = -1;
};

// The centre of a text as a headless run of the same data shows it (content points).
bool headlessTextCentre(const std::string& dataDir, const std::string& scriptBody, const std::string& text,
                        float& cx, float& cy, const std::string& dumpFile) {
    std::string script = dataDir + "/../probe.txt";
    std::ofstream(script) << scriptBody << "dump " << dumpFile << "\n";
    Outcome r = run(shq(VIZBO_BINARY) + " --headless --seed 1 --data-dir " + shq(dataDir) + " --script " +
                    shq(script));
    if (r.status != 0) return false;
    json d = json::parse(std::ifstream(dumpFile), nullptr, false);
    for (const auto& o : d["objects"])
        if (o.value("text", "") == text && o.value("visible", false)) {
            cx = o["x"];
            cy = o["y"];
            return true;
        }
    return false;
}

TEST_F(WindowTest, AfterAResizeOnlyTheStartAreaShowsWithBarsBeyondIt) {
    ASSERT_NO_FATAL_FAILURE(prepareData(1));
    ASSERT_NO_FATAL_FAILURE(startGame());
    pause(2500);  // the title's items have slid in
    Shot before = capture();
    ASSERT_EQ(before.w, 640);
    ASSERT_EQ(before.h, 960);

    struct Case {
        int w, h;
    };
    for (Case c : {Case{1400, 700}, Case{640, 1300}, Case{900, 1350}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // At the screen's corner, so that the whole window is on the screen to be captured.
        run(x("windowmove --sync " + window + " 0 0"));
        run(x("windowsize --sync " + window + " " + std::to_string(c.w) + " " + std::to_string(c.h)));
        double k = std::min(c.w / 640.0, c.h / 960.0);
        double ox = (c.w - 640 * k) / 2, oy = (c.h - 960 * k) / 2;
        long bars = 0, lit = 0, samples = 0, off = 0;
        Shot after;
        // A loaded machine may take a while to redraw at the new size, so look again until
        // the picture settles rather than trusting one fixed wait.
        for (int waited = 0;; waited += 250) {
            pause(250);
            after = capture();
            if (after.w != c.w || after.h != c.h) {
                if (waited < 8000) continue;
                break;
            }
            // Beyond the start-up area: black, so no panel parked there can show.
            bars = lit = 0;
            for (int y = 0; y < after.h; y += 3)
                for (int xx = 0; xx < after.w; xx += 3) {
                    bool outside =
                        xx < ox - 1 || xx >= ox + 640 * k + 1 || y < oy - 1 || y >= oy + 960 * k + 1;
                    if (outside) {
                        ++bars;
                        if (!nearBlack(after.at(xx, y))) ++lit;
                    }
                }
            // Inside: the same picture as before, scaled.
            samples = off = 0;
            for (int sy = 10; sy < 950; sy += 20)
                for (int sx = 10; sx < 630; sx += 20) {
                    int ax = static_cast<int>(ox + sx * k), ay = static_cast<int>(oy + sy * k);
                    ++samples;
                    if (channelDiff(before.at(sx, sy), after.at(ax, ay)) > 60) ++off;
                }
            if ((lit == 0 && off < samples / 12) || waited >= 8000) break;
        }
        ASSERT_EQ(after.w, c.w);
        ASSERT_EQ(after.h, c.h);
        EXPECT_EQ(lit, 0) << "of " << bars << " bar pixels";
        EXPECT_LT(off, samples / 12) << off << " of " << samples
                                     << " samples differ from the start-up picture";
    }
}

TEST_F(WindowTest, TheContinueButtonShowsAloneOnEveryCompletion) {
    // Three levels in a row whose answers a keyboard types directly (no Turkish letters).
    json table = json::parse(std::ifstream(std::string(VIZBO_ASSETS_DIR) + "/levels.json"), nullptr, false);
    ASSERT_TRUE(table.is_array());
    auto plain = [&](size_t i) {
        std::string a = table[i][1];
        bool ok = !a.empty();
        for (char ch : a) ok = ok && ch >= 'A' && ch <= 'Z';
        return ok;
    };
    std::vector<std::pair<int, std::string>> levels;
    for (size_t i = 0; i + 2 < table.size() && levels.empty(); ++i)
        if (plain(i) && plain(i + 1) && plain(i + 2))
            for (size_t k = i; k < i + 3; ++k) levels.emplace_back(static_cast<int>(k) + 1, table[k][1]);
    ASSERT_EQ(levels.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(prepareData(levels[0].first));
    // Where "Devam" and "Yükleniyor..." sit on the completion panel, from a headless run.
    float dx = 0, dy = 0, lx = 0, ly = 0;
    std::string solve = "wait 1500\ntap-text Oyna\nwait 1500\ntype " + levels[0].second + "\nwait 2560\n";
    std::string copy = root + "/probe-data";
    fs::copy(data, copy, fs::copy_options::recursive);
    ASSERT_TRUE(headlessTextCentre(copy, solve, "Yükleniyor...", lx, ly, root + "/loading.json"));
    fs::remove_all(copy);
    fs::copy(data, copy, fs::copy_options::recursive);
    ASSERT_TRUE(headlessTextCentre(copy, solve + "wait 1500\n", "Devam", dx, dy, root + "/done.json"));
    // The strip of the loading label that reaches past "Devam": only the button's face
    // may show there once the panel is ready.
    json done = json::parse(std::ifstream(root + "/done.json"));
    float devamW = 0, loadW = 0;
    json loading = json::parse(std::ifstream(root + "/loading.json"));
    for (const auto& o : done["objects"])
        if (o.value("text", "") == "Devam") devamW = o["width"];
    for (const auto& o : loading["objects"])
        if (o.value("text", "") == "Yükleniyor...") loadW = o["width"];
    ASSERT_GT(loadW, devamW + 10);

    std::string titleCopy = root + "/probe-title";
    fs::copy(data, titleCopy, fs::copy_options::recursive);
    float ox = 0, oy = 0;
    ASSERT_TRUE(headlessTextCentre(titleCopy, "wait 1500\n", "Oyna", ox, oy, root + "/title.json"));

    ASSERT_NO_FATAL_FAILURE(startGame());
    pause(2000);
    click(ox, oy);
    pause(2500);
    auto white = [](uint32_t c) {
        return ((c >> 16) & 255) > 230 && ((c >> 8) & 255) > 230 && (c & 255) > 230;
    };
    // The share of white in the button's label box: its face once the panel is ready.
    auto faceShare = [&](const Shot& s) {
        int face = 0, all = 0;
        for (float cy = dy - 4; cy <= dy + 4; cy += 1)
            for (float cx = dx - devamW / 2 + 2; cx <= dx + devamW / 2 - 2; cx += 1, ++all)
                face += white(s.at(static_cast<int>(cx * 2), static_cast<int>(cy * 2)));
        return all ? static_cast<double>(face) / all : 0;
    };
    // The button itself, green on both sides of its label.
    auto buttonShown = [&](const Shot& s) {
        auto green = [&](float cx) {
            uint32_t c = s.at(static_cast<int>(cx * 2), static_cast<int>(dy * 2));
            int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            return g > r + 40 && g > b + 40;
        };
        return green(dx - devamW / 2 - 12) && green(dx + devamW / 2 + 12);
    };
    auto ready = [&](const Shot& s) { return buttonShown(s) && faceShare(s) > 0.1; };
    for (size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(levels[i].second);
        run(x("type --window " + window + " --delay 60 " + levels[i].second));
        // The coins fly for about 2.6 s; on a busy machine it may take longer.
        Shot s;
        for (int t = 0; t < 20000; t += 250) {
            pause(250);
            s = capture();
            if (ready(s)) break;
        }
        pause(1000);  // every fade is over
        s = capture();
        ASSERT_TRUE(ready(s)) << "no \"Devam\" on the button";
        // Left and right of "Devam", inside the loading label's reach, at the label's height.
        int bright = 0, total = 0;
        for (float cy = ly - 5; cy <= ly + 5; cy += 1)
            for (float cx = lx - loadW / 2 + 2; cx <= lx + loadW / 2 - 2; cx += 1) {
                if (std::abs(cx - dx) < devamW / 2 + 3) continue;
                ++total;
                bright += white(s.at(static_cast<int>(cx * 2), static_cast<int>(cy * 2)));
            }
        EXPECT_LT(bright, total / 50)
            << "white lettering of \"Yükleniyor...\" beside \"Devam\": " << bright << " of " << total;
        click(dx, dy);  // on to the next level
        for (int t = 0; t < 10000 && ready(capture()); t += 250) pause(250);
        pause(1500);
    }
}

TEST_F(WindowTest, EscapeClosesTheShopThenLeavesFromTheTitle) {
    ASSERT_NO_FATAL_FAILURE(prepareData(1));
    std::string copy = root + "/probe-data";
    fs::copy(data, copy, fs::copy_options::recursive);
    float sx = 0, sy = 0;
    ASSERT_TRUE(headlessTextCentre(copy, "wait 1500\n", "Mağaza", sx, sy, root + "/title.json"));
    ASSERT_NO_FATAL_FAILURE(startGame());
    pause(2500);
    Shot title = capture();
    click(sx, sy);
    pause(1500);
    Shot shop = capture();
    auto differing = [](const Shot& a, const Shot& b) {
        long n = 0;
        for (int y = 0; y < a.h; y += 4)
            for (int xx = 0; xx < a.w; xx += 4)
                if (channelDiff(a.at(xx, y), b.at(xx, y)) > 40) ++n;
        return n;
    };
    long all = (640 / 4) * (960 / 4);
    ASSERT_GT(differing(title, shop), all / 10) << "the shop did not open";
    key("Escape");
    pause(1500);
    EXPECT_LT(differing(title, capture()), all / 50) << "Escape did not close the shop";
    EXPECT_EQ(waitExit(300), -1) << "one press closes one panel";
    key("Escape");
    EXPECT_EQ(waitExit(5000), 0) << "Escape on the title leaves the game\n" << readLog();
}

// A terminal closed (SIGHUP) or the game told to stop (SIGTERM) the moment after the
// answer's last key: the key is handled and the solved level saved before the game ends.
TEST_F(WindowTest, AStopSignalRightAfterTheLastKeyKeepsTheSolvedLevel) {
    json table = json::parse(std::ifstream(std::string(VIZBO_ASSETS_DIR) + "/levels.json"), nullptr, false);
    ASSERT_TRUE(table.is_array());
    int level = 0;
    std::string answer;
    for (size_t i = 0; i < table.size() && level == 0; ++i) {
        const std::string a = table[i][1];
        bool plain = a.size() >= 3;
        for (char ch : a) plain = plain && ch >= 'A' && ch <= 'Z';
        if (plain) level = static_cast<int>(i) + 1, answer = a;
    }
    ASSERT_GT(level, 0);
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        fs::remove_all(data);
        ASSERT_NO_FATAL_FAILURE(prepareData(level));
        std::string copy = root + "/probe-data";
        fs::remove_all(copy);
        fs::copy(data, copy, fs::copy_options::recursive);
        float ox = 0, oy = 0;
        ASSERT_TRUE(headlessTextCentre(copy, "wait 1500\n", "Oyna", ox, oy, root + "/title.json"));
        ASSERT_NO_FATAL_FAILURE(startGame());
        pause(2000);
        click(ox, oy);
        pause(2500);
        run(x("type --window " + window + " --delay 60 " + answer.substr(0, answer.size() - 1)));
        pause(300);
        key(answer.substr(answer.size() - 1));
        signalGame(sig);
        EXPECT_EQ(waitExit(10000), 128 + sig) << readLog();
        json settings = json::parse(std::ifstream(data + "/gzaboxes/settings.box"), nullptr, false);
        ASSERT_TRUE(settings.is_object());
        EXPECT_EQ(settings["currentLevel"], level + 1) << readLog();
    }
}

TEST_F(WindowTest, WithoutASoundDeviceOneLineSaysSoundIsOff) {
    ASSERT_NO_FATAL_FAILURE(prepareData(1));
    // No sound server or card here: the drivers' own complaints stay off the console.
    ASSERT_NO_FATAL_FAILURE(startGame(false));
    pause(1500);
    stopGame();
    std::string out = readLog();
    if (out.find("Audio: no device, sound is off") == std::string::npos)
        GTEST_SKIP() << "this machine has sound";
    std::istringstream lines(out);
    std::string line;
    int audioLines = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.find("ALSA"), std::string::npos) << line;
        EXPECT_EQ(line.find("jack"), std::string::npos) << line;
        if (line.find("Audio") != std::string::npos || line.find("audio") != std::string::npos) ++audioLines;
    }
    EXPECT_EQ(audioLines, 1) << out;
}

TEST_F(WindowTest, AStillTitleScreenCostsAlmostNothing) {
    ASSERT_NO_FATAL_FAILURE(prepareData(1));
    ASSERT_NO_FATAL_FAILURE(startGame());
    pause(3000);  // every slide-in is over
    double c0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    pause(4000);
    double c1 = cpuSeconds();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double share = (c1 - c0) / wall * 100;
    RecordProperty("idle_cpu_percent", std::to_string(share));
    std::printf("still title screen: %.1f %% of a core\n", share);
    // Drawing every frame took a whole core here; a still screen only polls and sleeps.
    EXPECT_LT(share, 15.0);
}

}  // namespace
