// New levels from a level server: the announced list, the offer, the photo download and
// the way back after a failure, through the real game booted headless and a local
// server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "content/data.h"
#include "content/level_list.h"
#include "engine/http.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "level_flow_fixture.h"
#include "scenes/scenes.h"
#include "shell/addresses.h"
#include "shell/globals.h"
#include "storage/coffer.h"
#include "storage/download_box.h"
#include "util/utf8.h"

namespace {

using namespace std::chrono_literals;
using flowtest::Json;
namespace fs = std::filesystem;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A real 192 by 192 JPEG: a built-in photo's high-resolution file.
const std::string& jpeg() {
    static const std::string bytes = fileBytes(std::string(VIZBO_ASSETS_DIR) + "/photos/7341_1@2x.jpg");
    return bytes;
}

// The answer and clue of built-in levels, reused for the announced ones.
const Json& builtInTable() {
    static const Json table = Json::parse(fileBytes(std::string(VIZBO_ASSETS_DIR) + "/levels.json"));
    return table;
}

// Level n of a pack uses photo set 8000 + n.
Json packLevel(int n) {
    const Json& src = builtInTable()[static_cast<size_t>((n - 1) % 729)];
    const std::string set = std::to_string(8000 + n);
    return Json{{"1", 4},          {"2", src[1]},     {"3", ""},         {"4", set + "_1"},
                {"5", set + "_2"}, {"6", set + "_3"}, {"7", set + "_4"}, {"8", src[7]}};
}

Json packList(int total) {
    Json levels = Json::object();
    for (int n = 730; n <= total; ++n) levels[std::to_string(n)] = packLevel(n);
    return Json{{"total", total}, {"levels", levels}};
}

// What the server answers for one photo; the default is the photo itself.
enum class PhotoFault { None, NotFound, HtmlPage, CutJpeg, Reset };

struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable served;
    std::string listBody;
    int listStatus = 200;
    std::atomic<int> listRequests{0};
    std::vector<std::string> photoRequests;  // in the order they came
    int photosDone = 0;
    std::string faultyPhoto;  // "<set>_<k>" answered with `fault`
    PhotoFault fault = PhotoFault::None;
    int faultAfter = 0;  // the faulty answer waits until this many photos were served
    // Photos that come after the faulty one in level and photo order wait for its answer,
    // so exactly faultAfter photos have arrived when the fault does, however the parallel
    // transfers interleave. (Names are "<4 digits>_<k>", so they compare as text.)
    bool faultAnswered = false;
    std::chrono::milliseconds photoDelay{0};

    Server() {
        http.Get("/levels.cfg", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            ++listRequests;
            res.status = listStatus;
            res.set_content(listBody, "application/json");
        });
        http.Get(R"(/photos/([0-9_]+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            std::chrono::milliseconds delay;
            PhotoFault f = PhotoFault::None;
            {
                std::unique_lock<std::mutex> lock(mutex);
                photoRequests.push_back(name);
                delay = photoDelay;
                if (name == faultyPhoto) {
                    f = fault;
                    served.wait_for(lock, 5s, [&] { return photosDone >= faultAfter; });
                } else if (!faultyPhoto.empty() && fault != PhotoFault::None &&
                           (name > faultyPhoto || photosDone >= faultAfter)) {
                    served.wait_for(lock, 5s, [&] { return faultAnswered; });
                    delay = std::max(delay, std::chrono::milliseconds(900));  // after the fault
                }
            }
            if (f != PhotoFault::None) std::this_thread::sleep_for(400ms);  // the 16 before it arrive first
            std::this_thread::sleep_for(delay);
            switch (f) {
                case PhotoFault::None:
                    res.set_content(jpeg(), "image/jpeg");
                    break;
                case PhotoFault::NotFound:
                    res.status = 404;
                    res.set_content("not here", "text/plain");
                    break;
                case PhotoFault::HtmlPage:
                    res.set_content("<html><body>Please log in to the hotel network</body></html>",
                                    "text/html");
                    break;
                case PhotoFault::CutJpeg:
                    res.set_content(jpeg().substr(0, jpeg().size() / 2), "image/jpeg");
                    break;
                case PhotoFault::Reset:
                    res.set_content_provider(jpeg().size(), "image/jpeg",
                                             [](size_t offset, size_t, httplib::DataSink& sink) {
                                                 if (offset > 0) return false;  // drops the connection
                                                 sink.write(jpeg().data(), 500);
                                                 return true;
                                             });
                    break;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (f != PhotoFault::None) {
                faultAnswered = true;
            } else {
                ++photosDone;
            }
            served.notify_all();
        });
        http.set_keep_alive_timeout(1);  // stopping waits for idle connections
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~Server() {
        http.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    void announce(const Json& list, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        listBody = list.dump();
        listStatus = status;
    }
    void announceText(const std::string& body, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        listBody = body;
        listStatus = status;
    }
    std::vector<std::string> photos() {
        std::lock_guard<std::mutex> lock(mutex);
        return photoRequests;
    }
};

class DownloadTest : public flowtest::LevelFlowFixture {
  protected:
    void SetUp() override {
        LevelFlowFixture::SetUp();
        server = std::make_unique<Server>();
        std::string problem;
        ASSERT_TRUE(shell::setAddress(shell::Address::LevelServer, server->base(), problem));
        ASSERT_TRUE(shell::setAddress(shell::Address::PhotoServer, server->base(), problem));
    }
    void TearDown() override {
        eng::resetWorld();
        server.reset();
        shell::resetAddresses();
        LevelFlowFixture::TearDown();
    }

    // Frames without moving the clock until no transfer is pending, as wait-net does.
    static void waitNet() {
        const auto end = std::chrono::steady_clock::now() + 60s;  // room for a loaded machine
        while (eng::httpPending() > 0 && std::chrono::steady_clock::now() < end) {
            eng::step(0, false);
            std::this_thread::sleep_for(1ms);
        }
        eng::step(0, false);
        ASSERT_EQ(eng::httpPending(), 0);
    }
    // Asks for the list as the title and game-complete scenes do, and waits for it.
    void askForList() {
        scenes::requestLevelList(ctx);
        waitNet();
    }
    static std::string alertTitle() {
        Json d = Json::parse(eng::dumpJson());
        return d["alert"].is_null() ? "" : d["alert"]["title"].get<std::string>();
    }
    // "Evet lütfen!", the scene's delay, every photo, the slide into the level.
    void acceptAndDownload() {
        ASSERT_TRUE(eng::answerAlert("Evet lütfen!"));
        eng::advance(200);
        ASSERT_EQ(eng::currentSceneName(), "downloading");
        eng::advance(1000);
        waitNet();
        eng::advance(700);
    }
    bool photoOnDisk(int level, int k) const {
        return fs::exists(dir + "/" + std::to_string(8000 + level) + "_" + std::to_string(k) + ".jpg");
    }
    std::map<std::string, std::string> boxFiles() const {
        std::map<std::string, std::string> files;
        for (const char* id : {"settings", "levels", "answers", "order", "download"})
            files[id] = readFile(id);
        return files;
    }

    std::unique_ptr<Server> server;
};

TEST_F(DownloadTest, AnnouncedLevelsAreOfferedDownloadedAndPlayable) {
    server->announce(packList(740));
    testing::internal::CaptureStderr();
    boot();  // the title asks for the list once
    waitNet();
    Json d = Json::parse(eng::dumpJson());
    ASSERT_FALSE(d["alert"].is_null());
    EXPECT_EQ(d["alert"]["title"], "Güzel haber!");
    EXPECT_EQ(d["alert"]["message"], "İndirmek için yeni bölümler var! Yeni bölümler indirilsin mi?");
    EXPECT_EQ(d["alert"]["buttons"], Json::array({"Evet lütfen!", "Şimdi değil!"}));
    EXPECT_EQ(setting("totalLevels"), 740);
    EXPECT_EQ(setting("gotLevels"), 729);
    EXPECT_EQ(box("download")["data"][729], Json::array({4, packLevel(730)["2"], "", "8730_1", "8730_2",
                                                         "8730_3", "8730_4", packLevel(730)["8"]}));
    EXPECT_EQ(box("download")["data"][739][3], "8740_1");

    ASSERT_NE(eng::findScene("app"), nullptr);  // loaded ahead by the title
    ASSERT_TRUE(eng::answerAlert("Evet lütfen!"));
    eng::advance(200);
    ASSERT_EQ(eng::currentSceneName(), "downloading");
    // No level scene made for an old level number survives into the new levels.
    EXPECT_EQ(eng::findScene("app"), nullptr);
    EXPECT_EQ(eng::findScene("start"), nullptr);
    EXPECT_TRUE(shows("Yeni bölümler indiriliyor..."));
    EXPECT_TRUE(shows("Fotoğraflar: 0 / 44"));
    eng::advance(750);
    EXPECT_TRUE(server->photos().empty());  // a second passes before the requests
    eng::advance(400);
    waitNet();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shows("Fotoğraflar: 44 / 44"));  // one form from the first count to the last
    eng::advance(700);
    EXPECT_EQ(eng::currentSceneName(), "app");

    // Issued in level order and photo order, each fetched once.
    std::vector<std::string> expected;
    for (int n = 730; n <= 740; ++n)
        for (int k = 1; k <= 4; ++k) expected.push_back(std::to_string(8000 + n) + "_" + std::to_string(k));
    size_t at = 0;
    for (const std::string& name : expected) {
        size_t p = log.find("Requested file: " + name + ".jpg\n", at);
        ASSERT_NE(p, std::string::npos) << name;
        at = p;
    }
    std::vector<std::string> got = server->photos();
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_NE(log.find("Downloaded 1\n"), std::string::npos);
    EXPECT_NE(log.find("Downloaded 44\n"), std::string::npos);
    EXPECT_EQ(log.find("Error"), std::string::npos);
    for (int n = 730; n <= 740; ++n)
        for (int k = 1; k <= 4; ++k) EXPECT_TRUE(photoOnDisk(n, k)) << n << "_" << k;
    EXPECT_EQ(setting("gotLevels"), 740);
    EXPECT_EQ(setting("totalLevels"), 740);
    EXPECT_EQ(setting("complete"), 0);
    auto level = current();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelNumber, 1);  // the player's own level

    // A second announcement fetches only what is new.
    server->announce(packList(760));
    const size_t before = server->photos().size();
    askForList();
    EXPECT_EQ(alertTitle(), "Güzel haber!");
    acceptAndDownload();
    got = server->photos();
    ASSERT_EQ(got.size(), before + 80);
    for (size_t i = before; i < got.size(); ++i) EXPECT_GE(std::stoi(got[i].substr(0, 4)), 8741) << got[i];
    EXPECT_EQ(setting("gotLevels"), 760);
    EXPECT_EQ(eng::currentSceneName(), "app");
}

TEST_F(DownloadTest, ADownloadedLevelShowsItsOwnPhotos) {
    server->announce(packList(740));
    boot();
    waitNet();
    acceptAndDownload();
    ASSERT_EQ(setting("gotLevels"), 740);
    bootReturning([](Json& s) { s["currentLevel"] = 730; });
    auto level = play();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelNumber, 730);
    eng::advance(1500);
    Json d = Json::parse(eng::dumpJson());
    std::set<std::string> shown;
    for (const Json& o : d["objects"]) {
        if (o.value("kind", "") == "image" && o.value("image", "").find("8730_") == 0) {
            shown.insert(o["image"].get<std::string>());
            // 192-pixel files at the photo panel's point size.
            EXPECT_NEAR(o["width"].get<double>(), 96, 1) << o["image"];
        }
    }
    EXPECT_EQ(shown, (std::set<std::string>{"8730_1.jpg", "8730_2.jpg", "8730_3.jpg", "8730_4.jpg"}));
}

TEST_F(DownloadTest, ARecordOfAPlayableLevelIsKept) {
    server->announce(packList(740));
    boot();
    waitNet();
    acceptAndDownload();
    ASSERT_EQ(setting("gotLevels"), 740);
    const Json kept = box("download")["data"][734];

    Json changed = packList(750);
    for (int k = 1; k <= 4; ++k)  // would point at photos that are never fetched
        changed["levels"]["735"][std::to_string(3 + k)] = "9999_" + std::to_string(k);
    server->announce(changed);
    testing::internal::CaptureStderr();
    askForList();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Level 735: the list's record differs from the playable one, kept\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(box("download")["data"][734], kept);
    EXPECT_EQ(box("download")["data"][749][3], "8750_1");
    EXPECT_EQ(setting("totalLevels"), 750);
    EXPECT_EQ(alertTitle(), "Güzel haber!");
    // Declined: the counters stay where they are, the next list offers it again.
    ASSERT_TRUE(eng::answerAlert("Şimdi değil!"));
    EXPECT_EQ(setting("gotLevels"), 740);
    askForList();
    EXPECT_EQ(alertTitle(), "Güzel haber!");
}

TEST_F(DownloadTest, AnUpdateOfTheGameKeepsTheDownloadedLevelsThatAreOnDisk) {
    server->announce(packList(740));
    boot();
    waitNet();
    acceptAndDownload();
    ASSERT_EQ(setting("gotLevels"), 740);
    std::string problem;
    shell::setAddress(shell::Address::LevelServer, "", problem);

    // An earlier build's box, a player inside the downloaded range.
    bootReturning([](Json& s) {
        s["version"] = 16;
        s["currentLevel"] = 735;
    });
    EXPECT_EQ(setting("previousmaxlevel"), 740);
    EXPECT_EQ(setting("gotLevels"), 740);
    EXPECT_EQ(setting("totalLevels"), 740);
    EXPECT_EQ(setting("currentLevel"), 735);
    auto level = play();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelNumber, 735);

    // A photo gone from disk: the levels from there on wait for the next download.
    fs::remove(dir + "/8738_3.jpg");
    bootReturning([](Json& s) {
        s["version"] = 16;
        s["currentLevel"] = 741;
        s["numberofcompletes"] = 1;
    });
    EXPECT_EQ(setting("previousmaxlevel"), 740);
    EXPECT_EQ(setting("gotLevels"), 737);
    EXPECT_EQ(setting("totalLevels"), 737);
    EXPECT_EQ(setting("currentLevel"), 741);
}

TEST_F(DownloadTest, TheListIsAskedForOnceARunByTheTitleAndByTheGameCompleteScene) {
    server->announceText("", 404);
    boot();
    waitNet();
    eng::gotoScene("start");  // the title again: not asked again
    eng::advance(500);
    waitNet();
    EXPECT_EQ(server->listRequests, 1);
    eng::gotoScene("gameover");
    eng::advance(500);
    waitNet();
    EXPECT_EQ(server->listRequests, 2);

    // No level-server address: nothing is asked.
    std::string problem;
    ASSERT_TRUE(shell::setAddress(shell::Address::LevelServer, "", problem));
    boot();
    waitNet();
    eng::gotoScene("gameover");
    eng::advance(500);
    waitNet();
    EXPECT_EQ(server->listRequests, 2);
}

// The binary with a script: wait-net makes a run against a server repeatable.
TEST_F(DownloadTest, AScriptedRunWaitsForTheNetwork) {
    server->announce(packList(740));
    const std::string script = dir + "/journey.txt";
    {
        std::ofstream out(script);
        out << "wait 1500\nwait-net\ndump " << dir << "/offer.json\nalert Evet lütfen!\nwait 1200\n"
            << "wait-net 20000\nwait 1000\ndump " << dir << "/after.json\n";
    }
    const std::string data = dir + "/run";
    const std::string cmd = std::string("'") + VIZBO_BINARY + "' --seed 3 --data-dir '" + data +
                            "' --level-server " + server->base() + " --photo-server " + server->base() +
                            " --script '" + script + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Json offer = Json::parse(fileBytes(dir + "/offer.json"));
    EXPECT_EQ(offer["alert"]["title"], "Güzel haber!");
    Json after = Json::parse(fileBytes(dir + "/after.json"));
    EXPECT_EQ(after["scene"], "app");
    Json settings = Json::parse(fileBytes(data + "/gzaboxes/settings.box"));
    EXPECT_EQ(settings["gotLevels"], 740);
    EXPECT_TRUE(fs::exists(data + "/8740_4.jpg"));
}

struct BadList {
    const char* what;
    int status;
    std::string body;
    const char* logLine;  // the one line that says why
};

Json withLevel(int total, int n, const std::function<void(Json&)>& edit) {
    Json list = packList(total);
    edit(list["levels"][std::to_string(n)]);
    return list;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Every level of the largest list the check accepts, each field at its limit in the
// characters that take the most room in a box file (escaped control characters, four-byte
// letters): the download box that holds them reads back whole, from a copy of the file
// that no cache of this run knows.
TEST_F(DownloadTest, TheLargestListTheCheckAcceptsFitsTheDownloadBox) {
    Json list = packList(content::kMaxLevels);
    for (auto& [key, level] : list["levels"].items()) {
        const std::string set = std::string(62 - key.size(), '9') + key;  // names of 64 characters
        for (int k = 1; k <= 4; ++k) level[std::to_string(k + 3)] = set + "_" + std::to_string(k);
        level["2"] = repeated("Ğ", 14) + " " + repeated("Ş", 14);
        level["3"] = repeated("\x01", content::kMaxSpareLength);
        level["8"] = repeated("\xF0\x9F\x98\x80", content::kMaxClueLength / 2) +
                     repeated("\x1F", content::kMaxClueLength / 2);
    }
    server->announce(list);
    boot();
    waitNet();
    askForList();
    ASSERT_EQ(alertTitle(), "Güzel haber!");

    const std::string copy = dir + "/copy";
    fs::create_directories(copy + "/gzaboxes");
    fs::copy_file(boxPath("download"), copy + "/gzaboxes/download.box");
    testing::internal::CaptureStderr();
    storage::Coffer loaded;
    std::optional<storage::Coffer> read = loaded.load("download", "gzaboxes", copy);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.has_value()) << log;
    EXPECT_EQ(log, "");
    storage::DownloadBox box(*read);
    for (int n = content::kBuiltInLevels + 1; n <= content::kMaxLevels; ++n) {
        content::LevelRecord record;
        std::string fault;
        ASSERT_TRUE(box.at(n, record, fault)) << n << ": " << fault;
        EXPECT_EQ(util::utf8::len(record.clue), content::kMaxClueLength) << n;
    }
}

TEST_F(DownloadTest, ABadListOrOneWithNothingNewChangesNothing) {
    Json missingMember = packList(740);
    missingMember["levels"].erase("735");
    const std::string longAnswer(41, 'A');
    const BadList cases[] = {
        {"404", 404, packList(740).dump(), "Network error!"},
        {"500", 500, packList(740).dump(), "Network error!"},
        {"HTML with 200", 200, "<html><body>Welcome to the hotel network</body></html>", "nil response"},
        {"not JSON", 200, "{\"total\": 740, \"levels\": {", "nil response"},
        {"total as text", 200, Json{{"total", "740"}, {"levels", packList(740)["levels"]}}.dump(),
         "Level list rejected: \"total\" is not a whole number: \"740\""},
        {"total 2000", 200, packList(2000).dump(),
         "Level list rejected: \"total\" 2000 is above 1000 levels"},
        {"total 700", 200, R"({"total":700,"levels":{}})",
         "Level list rejected: \"total\" 700 is below the 729 built-in levels"},
        // A valid list with nothing new changes nothing either, and says so.
        {"nothing new", 200, R"({"total":729,"levels":{}})",
         "Level list: nothing new, 729 levels announced and 729 playable"},
        {"missing member", 200, missingMember.dump(), "Level list rejected: level 735 is missing"},
        {"missing key", 200, withLevel(740, 733, [](Json& l) { l.erase("8"); }).dump(),
         "Level list rejected: level 733: key \"8\" is missing"},
        {"photo count 5", 200, withLevel(740, 731, [](Json& l) { l["1"] = 5; }).dump(),
         "Level list rejected: level 731: photo count is not 4"},
        {"path in a photo name", 200, withLevel(740, 736, [](Json& l) { l["5"] = "../gzaboxes/x"; }).dump(),
         "Level list rejected: level 736: photo 2 has an unsafe name"},
        {"over-long answer", 200, withLevel(740, 740, [&](Json& l) { l["2"] = longAnswer; }).dump(),
         "Level list rejected: level 740: answer longer than 40 characters"},
        {"over-long clue", 200, withLevel(740, 738, [&](Json& l) { l["8"] = repeated("ş", 201); }).dump(),
         "Level list rejected: level 738: clue longer than 200 characters"},
        {"over-long spare", 200, withLevel(740, 739, [&](Json& l) { l["3"] = std::string(201, 'x'); }).dump(),
         "Level list rejected: level 739: spare text longer than 200 characters"},
    };
    boot();
    waitNet();  // nothing announced yet: an empty body
    ASSERT_EQ(alertTitle(), "");
    for (const BadList& c : cases) {
        SCOPED_TRACE(c.what);
        server->announceText(c.body, c.status);
        const auto before = boxFiles();
        testing::internal::CaptureStderr();
        askForList();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(boxFiles(), before);
        EXPECT_EQ(alertTitle(), "");
        EXPECT_NE(log.find(std::string(c.logLine) + "\n"), std::string::npos) << log;
        // The fault that matters comes first; a record may break further limits too.
        const size_t first = log.find("Level list rejected");
        if (std::string(c.logLine).rfind("Level list rejected", 0) == 0) {
            EXPECT_EQ(log.substr(first, std::strlen(c.logLine)), c.logLine) << log;
        } else {
            EXPECT_EQ(first, std::string::npos) << log;
        }
    }
}

struct BadPhoto {
    const char* what;
    PhotoFault fault;
    bool blockedOnDisk;   // the photo's file name is taken by a folder, as a full disk refuses it
    const char* message;  // what the alert tells the player
};

const char* const kServerFault = "Sunucudan gelen dosyalar kullanılamadı. Daha sonra yeniden dene.";

TEST_F(DownloadTest, ABadPhotoStopsTheDownloadAndTheNextAnnouncementCompletes) {
    const BadPhoto cases[] = {
        {"404", PhotoFault::NotFound, false, kServerFault},
        {"HTML with 200", PhotoFault::HtmlPage, false, kServerFault},
        {"cut JPEG", PhotoFault::CutJpeg, false, kServerFault},
        {"connection reset", PhotoFault::Reset, false,
         "İnternete bağlanılamadı. Bağlantını kontrol edip daha sonra yeniden dene."},
        {"cannot be stored", PhotoFault::None, true,
         "Fotoğraflar cihazına kaydedilemedi; cihazında yer kalmamış olabilir. Biraz yer açıp yeniden dene."},
    };
    bool backKey = false;
    for (const BadPhoto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        {
            std::lock_guard<std::mutex> lock(server->mutex);
            server->photoRequests.clear();
            server->photosDone = 0;
            server->faultAnswered = false;
            server->faultyPhoto = "8734_1";  // the 17th photo
            server->fault = c.fault;
            server->faultAfter = 16;
        }
        const fs::path blocker = fs::path(dir) / "8734_1.jpg";
        if (c.blockedOnDisk) fs::create_directories(blocker / "in-the-way");
        // One level past the faulty photo's: seven photos wait for its answer, which is
        // enough to see that late ones change nothing.
        server->announce(packList(735));
        boot();
        waitNet();
        ASSERT_EQ(alertTitle(), "Güzel haber!");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(eng::answerAlert("Evet lütfen!"));
        eng::advance(1200);
        waitNet();
        eng::advance(100);
        const std::string log = testing::internal::GetCapturedStderr();
        Json d = Json::parse(eng::dumpJson());
        ASSERT_FALSE(d["alert"].is_null()) << log;
        EXPECT_EQ(d["alert"]["title"], "İndirme tamamlanamadı");
        EXPECT_EQ(d["alert"]["message"], c.message);
        EXPECT_EQ(d["alert"]["buttons"], Json::array({"Tamam"}));
        // The log keeps the count and the cause.
        if (c.blockedOnDisk) {
            EXPECT_NE(log.find("Download of new levels: 8734_1.jpg: cannot store"), std::string::npos) << log;
            fs::remove_all(blocker);
        } else {
            EXPECT_NE(log.find("Error16\n"), std::string::npos) << log;
        }
        EXPECT_FALSE(photoOnDisk(734, 1));
        // Nothing half-written is left under any name either.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find("8734_1"), std::string::npos) << e.path();
        EXPECT_EQ(setting("gotLevels"), 729);

        // "Tamam" (or the back key) goes to the title; late completions change nothing.
        if (backKey) {
            eng::injectKey("back");
        } else {
            ASSERT_TRUE(eng::answerAlert("Tamam"));
        }
        backKey = !backKey;
        eng::advance(600);
        EXPECT_EQ(eng::currentSceneName(), "start");
        waitNet();
        eng::advance(100);
        EXPECT_EQ(eng::currentSceneName(), "start");
        EXPECT_EQ(alertTitle(), "");
        EXPECT_EQ(setting("gotLevels"), 729);

        // The server is mended; the next announcement offers the download again.
        {
            std::lock_guard<std::mutex> lock(server->mutex);
            server->faultyPhoto.clear();
            server->fault = PhotoFault::None;
        }
        askForList();
        ASSERT_EQ(alertTitle(), "Güzel haber!");
        acceptAndDownload();
        EXPECT_EQ(eng::currentSceneName(), "app");
        EXPECT_EQ(setting("gotLevels"), 735);
        EXPECT_TRUE(photoOnDisk(734, 1));
    }
}

// After a failed visit the photos it stored stay; the next visit checks them again and
// fetches only what is missing or damaged, and the part files a kill left are removed.
TEST_F(DownloadTest, TheNextVisitFetchesOnlyThePhotosThatAreMissing) {
    {
        std::lock_guard<std::mutex> lock(server->mutex);
        server->faultyPhoto = "8734_1";  // the 17th photo
        server->fault = PhotoFault::NotFound;
        server->faultAfter = 16;
    }
    server->announce(packList(735));
    boot();
    waitNet();
    ASSERT_TRUE(eng::answerAlert("Evet lütfen!"));
    eng::advance(1200);
    waitNet();
    eng::advance(100);
    ASSERT_EQ(alertTitle(), "İndirme tamamlanamadı");
    ASSERT_TRUE(eng::answerAlert("Tamam"));
    eng::advance(600);
    waitNet();
    ASSERT_EQ(eng::currentSceneName(), "start");
    for (int level = 730; level <= 735; ++level)
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(photoOnDisk(level, k), !(level == 734 && k == 1)) << level << "_" << k;

    // A kept photo cut short on disk, and part files of downloads a kill ended.
    const std::string damaged = dir + "/8731_2.jpg";
    fs::resize_file(damaged, fs::file_size(damaged) / 2);
    const std::vector<std::string> stale = {dir + "/.8732_1.jpg.part-a1B2c3",
                                            dir + "/.8735_4.jpg.part-ZZZZZZ"};
    for (const std::string& p : stale) std::ofstream(p) << "half a photo";
    std::ofstream(dir + "/.notes.part-of-mine") << "not a download";
    {
        std::lock_guard<std::mutex> lock(server->mutex);
        server->photoRequests.clear();
        server->faultyPhoto.clear();
        server->fault = PhotoFault::None;
    }
    askForList();
    ASSERT_EQ(alertTitle(), "Güzel haber!");
    testing::internal::CaptureStderr();
    acceptAndDownload();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(eng::currentSceneName(), "app") << log;
    EXPECT_EQ(setting("gotLevels"), 735);
    std::vector<std::string> fetched = server->photos();
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"8731_2", "8734_1"}));
    EXPECT_EQ(fileBytes(damaged), jpeg());
    for (const std::string& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(dir + "/.notes.part-of-mine"));
    EXPECT_NE(log.find("Removed 2 part files of earlier downloads"), std::string::npos) << log;
    EXPECT_NE(log.find("Downloaded 24\n"), std::string::npos) << log;
}

TEST_F(DownloadTest, AnAnnouncementDuringTheDownloadIsDropped) {
    server->announce(packList(740));
    server->photoDelay = 100ms;
    boot();
    waitNet();
    ASSERT_TRUE(eng::answerAlert("Evet lütfen!"));
    eng::advance(1200);
    // While the photos come in, a list with more levels arrives.
    ASSERT_EQ(eng::currentSceneName(), "downloading");
    testing::internal::CaptureStderr();
    scenes::levelListener(ctx, eng::HttpResponse{false, 200, packList(760).dump(), ""});
    waitNet();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Level list dropped: new levels are downloading\n"), std::string::npos);
    eng::advance(700);
    EXPECT_EQ(eng::currentSceneName(), "app");
    EXPECT_EQ(setting("gotLevels"), 740);
    EXPECT_EQ(setting("totalLevels"), 740);
    EXPECT_EQ(box("download")["data"][740], Json::array({"", "", "", "", "", "", ""}));
    EXPECT_EQ(server->photos().size(), 44u);
}

TEST_F(DownloadTest, TheOfferTakenFromASolvedLevelLeadsOnLevelByLevel) {
    server->announce(packList(740));
    // A player on the last built-in level; nothing announced yet.
    server->announceText("", 404);
    bootReturning([](Json& s) { s["currentLevel"] = 729; });
    auto level = play();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->levelNumber, 729);
    eng::advance(300);
    solveByTaps(*level);
    ASSERT_EQ(level::stateName(level->levelState()), "complete");
    ASSERT_EQ(setting("currentLevel"), 730);

    // The list arrives over the solved level; the offer is accepted there.
    server->announce(packList(740));
    askForList();
    ASSERT_EQ(alertTitle(), "Güzel haber!");
    acceptAndDownload();
    ASSERT_EQ(eng::currentSceneName(), "app");
    level = current();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelNumber, 730);

    for (int n = 730; n <= 731; ++n) {
        level = current();
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->levelNumber, n);
        eng::advance(300);
        solveByTaps(*level);
        ASSERT_EQ(level::stateName(level->levelState()), "complete");
        EXPECT_EQ(setting("currentLevel"), n + 1);
        eng::advance(2700);
        for (const auto& child : level->completionPanel->children())
            if (child->name == "continueButton") tapAt(child, 400);
    }
    level = current();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelNumber, 732);
}

}  // namespace
