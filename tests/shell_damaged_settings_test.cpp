// A damaged settings file among boxes that read fine: the settings are made again from
// those boxes, no other box is written, and the player is told once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The game headless on the folder with the script; its status, its log in `log`.
int play(const std::string& data, const std::string& script, std::string& log) {
    const std::string logFile = fs::path(data).parent_path().string() + "/run.log";
    const std::string cmd = std::string(VIZBO_BINARY) + " --headless --data-dir " + data +
                            (script.empty() ? "" : " --script " + script) + " 2>" + logFile;
    const int rc = std::system(cmd.c_str());
    log = readAll(logFile);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(DamagedSettings, AreRebuiltFromTheOtherBoxesWhichStayAsTheyWere) {
    const std::map<std::string, std::string> damages = {
        {"truncated", R"({"first":1,"currentLevel":6,"coi)"},
        {"empty", ""},
        {"an array", "[1,2,3]"},
        {"invalid UTF-8", "{\"first\":1,\"name\":\"\xff\xfe\"}"},
        {"a number too large", R"({"first":1,"coins":1e400})"},
        {"too large", std::string(300 * 1024, ' ') + "{}"},
        {"too deep", std::string(300, '[') + std::string(300, ']')},
    };
    for (const auto& [what, damaged] : damages) {
        SCOPED_TRACE(what);
        std::string tmpl = (fs::temp_directory_path() / "vizbo-damaged-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        const std::string root = tmpl, data = root + "/data", boxes = data + "/gzaboxes";
        std::string log;
        ASSERT_EQ(play(data, "", log), 0) << log;
        // Six levels played: the player stands at level 6.
        Json levels = Json::parse(readAll(boxes + "/levels.box"));
        for (int i = 0; i < 6; ++i) {
            levels["data"][i]["score"] = 900 - i;
            levels["data"][i]["time"] = 40 + i;
        }
        writeAll(boxes + "/levels.box", levels.dump());
        std::map<std::string, std::string> before;
        for (const char* id : {"levels", "answers", "order", "download"}) before[id] = readAll(boxes + "/" + id + ".box");
        writeAll(boxes + "/settings.box", damaged);

        const std::string script = root + "/s.txt";
        writeAll(script, "wait 1500\ndump " + root + "/told.json\nalert Tamam\nwait 300\n");
        ASSERT_EQ(play(data, script, log), 0) << log;
        EXPECT_EQ(log.find("REGENERATING"), std::string::npos) << log;
        // The level the title made ahead (level 6, every photo shown) stores its record
        // as in any start; nothing else of any box changed.
        for (const auto& [id, text] : before) {
            Json now = Json::parse(readAll(boxes + "/" + id + ".box"), nullptr, false);
            Json was = Json::parse(text);
            if (id == "levels" && now.is_object()) now["data"][5]["flipped"] = was["data"][5]["flipped"];
            EXPECT_TRUE(now == was) << id;
        }
        EXPECT_EQ(readAll(boxes + "/settings.box.bad"), damaged);
        const Json settings = Json::parse(readAll(boxes + "/settings.box"), nullptr, false);
        ASSERT_TRUE(settings.is_object()) << log;
        EXPECT_EQ(settings["currentLevel"], 6);
        EXPECT_EQ(settings["coins"], 150);
        EXPECT_EQ(settings["gotLevels"], 729);
        EXPECT_EQ(settings["first"], 1);
        const Json told = Json::parse(readAll(root + "/told.json"), nullptr, false);
        ASSERT_TRUE(told.is_object()) << log;
        ASSERT_FALSE(told["alert"].is_null()) << log;
        EXPECT_EQ(told["alert"]["title"], "Ayarlar onarıldı");
        EXPECT_EQ(told["state"]["firstRun"], 0) << "no tutorial for a returning player";

        // Told once: the next start finds the settings whole.
        writeAll(script, "wait 1500\ndump " + root + "/again.json\n");
        ASSERT_EQ(play(data, script, log), 0) << log;
        const Json again = Json::parse(readAll(root + "/again.json"), nullptr, false);
        ASSERT_TRUE(again.is_object()) << log;
        EXPECT_TRUE(again["alert"].is_null()) << log;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

// Without any other box there is nothing to rebuild from: a first run.
TEST(DamagedSettings, AloneMakeAFirstRun) {
    std::string tmpl = (fs::temp_directory_path() / "vizbo-damaged-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string root = tmpl, boxes = root + "/data/gzaboxes";
    fs::create_directories(boxes);
    writeAll(boxes + "/settings.box", "[]");
    std::string log;
    ASSERT_EQ(play(root + "/data", "", log), 0) << log;
    EXPECT_NE(log.find("REGENERATING"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(boxes + "/levels.box"));
    std::error_code ec;
    fs::remove_all(root, ec);
}
