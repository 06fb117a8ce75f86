// The level-pack tool: a CSV with good and bad lines, then its pack served to the real
// game from a local server, downloaded and played.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/http.h"
#include "engine/platform.h"
#include "level_flow_fixture.h"
#include "scenes/scenes.h"
#include "shell/addresses.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using flowtest::Json;

// status stays -1 unless the command exits normally, and output holds its stdout and stderr
// together.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool through the shell and blocks until it ends. Both streams go to tool.log in `work`,
// which must exist already and is overwritten by each run. args is pasted in as it stands, so the
// caller quotes its paths.
ToolRun runTool(const std::string& args, const std::string& work) {
    const std::string log = work + "/tool.log";
    const std::string cmd = std::string("'") + VIZBO_LEVELPACK + "' " + args + " > '" + log + "' 2>&1";
    ToolRun r;
    const int s = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it is unpacked here; an end by
    // signal or a failed start gives -1, which no expected status matches.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    return r;
}

// Binary mode keeps the UTF-8 bytes and newlines as given. The stream closes on return, so the
// file is complete before the tool reads it.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class LevelPackTest : public flowtest::LevelFlowFixture {
  protected:
    void SetUp() override {
        LevelFlowFixture::SetUp();
        // Next to dir, not inside it, so the tool's files do not mix with those in dir.
        work = dir + "-tool";
        fs::create_directories(work + "/pics");
        const std::string photos = std::string(VIZBO_ASSETS_DIR) + "/photos/";
        for (int k = 1; k <= 4; ++k)
            fs::copy_file(photos + "7341_" + std::to_string(k) + "@2x.jpg",
                          work + "/pics/p" + std::to_string(k) + ".jpg");
        // A PNG is a picture too; it is turned into a JPEG.
        fs::copy_file(std::string(VIZBO_ASSETS_DIR) + "/images/coin@2x.png", work + "/pics/coin.png");
        // PNGs as other programs write them: a palette with a transparent part, grey of 16
        // and of 8 bits.
        for (const char* png : {"palette-alpha.png", "grey16.png", "grey8.png"})
            fs::copy_file(std::string(VIZBO_TEST_DATA) + "/" + png, work + "/pics/" + png);
        // The name looks like a picture, so only decoding the contents can refuse it.
        writeText(work + "/pics/broken.jpg", "<html>not a picture</html>");
    }
    // The server addresses are reset because a test may have pointed them at a local port that is
    // gone afterwards. The error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        eng::resetWorld();
        shell::resetAddresses();
        std::error_code ec;
        fs::remove_all(work, ec);
        LevelFlowFixture::TearDown();
    }
    // SetUp does not create the pack folder, so whatever is found there was written by the tool.
    std::string tool(const std::string& csv) const {
        return "--csv '" + csv + "' --pictures '" + work + "/pics' --out '" + work + "/pack'";
    }
    std::string work;
};

TEST_F(LevelPackTest, BadLinesAreNamedAndNothingIsWritten) {
    writeText(work + "/mixed.csv",
              "answer,clue,photo1,photo2,photo3,photo4\n"
              "KİTAP,\"Okunur, 5 harf\",p1.jpg,p2.jpg,p3.jpg,coin.png\n"
              "kitap,küçük harf,p1.jpg,p2.jpg,p3.jpg,p4.jpg\n"
              "KALEM,Yazar,p1.jpg,broken.jpg,p3.jpg,p4.jpg\n"
              "DEFTER,Yazılır,p1.jpg,p2.jpg\n"
              "BU CEVAP DOĞRUSU ÇOK ÇOK ÇOK ÇOK UZUN BİR CEVAP,Uzun,p1.jpg,p2.jpg,p3.jpg,p4.jpg\n"
              "SİLGİ,Siler,p1.jpg,../p2.jpg,p3.jpg,p4.jpg\n");
    const ToolRun r = runTool(tool(work + "/mixed.csv"), work);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string csv = work + "/mixed.csv";
    for (const std::string& line :
         {csv + ":3: answer has a character outside the Turkish upper-case alphabet",
          csv + ":4: picture 2 (broken.jpg) does not decode as a picture",
          csv + ":5: needs 6 fields (answer,clue,4 pictures), has 4",
          csv + ":6: answer longer than 40 characters", csv + ":7: picture 2 is not a file name in "}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
    EXPECT_EQ(r.output.find(":2:"), std::string::npos) << r.output;  // the good line
    EXPECT_FALSE(fs::exists(work + "/pack/levels.cfg"));
    EXPECT_FALSE(fs::exists(work + "/pack/photos"));

    // A CSV of a header alone adds nothing and writes nothing.
    writeText(work + "/empty.csv", "answer,clue,photo1,photo2,photo3,photo4\n\n");
    const ToolRun empty = runTool(tool(work + "/empty.csv"), work);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.output, work + "/empty.csv: no level lines; nothing was written\n");
    EXPECT_FALSE(fs::exists(work + "/pack/levels.cfg"));

    // Over the capacity: 271 levels fit after the 729 built-in ones, not 272.
    std::string many;
    for (int i = 0; i < 272; ++i) many += "KİTAP,Okunur,p1.jpg,p2.jpg,p3.jpg,p4.jpg\n";
    writeText(work + "/many.csv", many);
    const ToolRun full = runTool(tool(work + "/many.csv"), work);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find(work + "/many.csv:272: the game holds at most 1000 levels"), std::string::npos)
        << full.output;
    EXPECT_EQ(full.output.find(":271:"), std::string::npos);
    EXPECT_FALSE(fs::exists(work + "/pack/levels.cfg"));
}

// Two tool runs fill one pack, adding levels 730 and 731 to the 729 built in. The game then starts
// at level 730, fetches the pack over HTTP and solves that level.
TEST_F(LevelPackTest, APackServedToTheGameIsDownloadedAndPlayed) {
    writeText(
        work + "/first.csv",
        "answer,clue,photo1,photo2,photo3,photo4\nKİTAP,\"Okunur, 5 harf\",p1.jpg,p2.jpg,p3.jpg,coin.png\n");
    ToolRun r = runTool(tool(work + "/first.csv"), work);
    ASSERT_EQ(r.status, 0) << r.output;
    writeText(work + "/second.csv", "KALEM,Yazar,palette-alpha.png,grey16.png,grey8.png,p1.jpg\n");
    // The same folders named with a trailing slash; the messages name them once.
    r = runTool("--csv '" + work + "/second.csv' --pictures '" + work + "/pics/' --out '" + work + "/pack/'",
                work);
    ASSERT_EQ(r.status, 0) << r.output;
    // The whole output is compared, so a doubled slash in the path would fail. The total covers
    // both runs, 729 + 1 + 1, while the photo count covers this run only.
    EXPECT_EQ(r.output, work + "/pack/levels.cfg: 731 levels in all, 4 new photos\n");

    std::string cfg;
    ASSERT_TRUE(eng::readFile(work + "/pack/levels.cfg", cfg));
    const Json list = Json::parse(cfg);
    EXPECT_EQ(list["total"], 731);
    // The field starts with the photo set's number, followed by an underscore. std::stoi below
    // stops at the first character that is not a digit, and the photo file names are built from
    // the part before the underscore.
    const std::string set730 = list["levels"]["730"]["4"].get<std::string>();
    const std::string set731 = list["levels"]["731"]["4"].get<std::string>();
    // Numbered after the built-in sets, the second run after the first.
    EXPECT_GT(std::stoi(set730), 9000);
    EXPECT_EQ(std::stoi(set731), std::stoi(set730) + 1);
    int w = 0, h = 0;
    // Level 731 was made from the three unusual PNGs and one JPEG, so this shows that each of them
    // ends up as a 192 by 192 .jpg.
    for (int k = 1; k <= 4; ++k) {
        ASSERT_TRUE(eng::imageFileSize(
            work + "/pack/photos/" + set731.substr(0, set731.find('_')) + "_" + std::to_string(k) + ".jpg", w, h))
            << k;
        EXPECT_EQ(w, 192);
        EXPECT_EQ(h, 192);
    }

    // Any static server serves it; here one on 127.0.0.1.
    httplib::Server server;
    // In seconds. An idle connection keeps a server worker busy until this runs out, so a short
    // time keeps the join at the end short.
    server.set_keep_alive_timeout(1);
    ASSERT_TRUE(server.set_mount_point("/", work + "/pack"));
    // Binding before the thread starts makes the port known here; listen_after_bind then blocks in
    // its own thread until stop().
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::string problem;
    // The pack folder holds both the level list and the photos, so one server stands for both
    // addresses.
    ASSERT_TRUE(shell::setAddress(shell::Address::LevelServer, base, problem));
    ASSERT_TRUE(shell::setAddress(shell::Address::PhotoServer, base, problem));

    // Steps the engine until no request is pending, then once more. On a timeout it returns
    // without failing, and the checks after it show what is missing.
    auto waitNet = [] {
        const auto end = std::chrono::steady_clock::now() + 60s;  // room for a loaded machine
        while (eng::httpPending() > 0 && std::chrono::steady_clock::now() < end) {
            eng::step(0, false);
            std::this_thread::sleep_for(1ms);
        }
        eng::step(0, false);
    };
    // Level 730 is the first one past the built-in 729, so it can only come from the pack.
    bootReturning([](Json& s) { s["currentLevel"] = 730; });
    waitNet();
    ASSERT_TRUE(eng::answerAlert("Evet lütfen!"));
    eng::advance(1200);
    waitNet();
    eng::advance(700);
    ASSERT_EQ(setting("gotLevels"), 731);
    auto level = current();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->levelNumber, 730);
    // The downloaded photo lies directly in dir, named after its set, without the pack's photos
    // folder.
    EXPECT_TRUE(fs::exists(dir + "/" + set730 + ".jpg"));
    eng::advance(300);
    solveByTaps(*level);
    EXPECT_EQ(level::stateName(level->levelState()), "complete");
    EXPECT_EQ(setting("currentLevel"), 731);

    // stop() must come before join(), since the thread ends only when listen_after_bind returns.
    server.stop();
    thread.join();
}

}  // namespace
