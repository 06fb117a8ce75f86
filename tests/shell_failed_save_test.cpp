// Saves that cannot be written (here: a file-size limit, as a nearly full disk gives):
// the player is told once, in Turkish, why; and a level's completion never leaves the
// settings a level ahead of the level records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The game with these arguments, standard error into `log`; writes past `fileLimit`
// bytes fail (0: no limit). Gives the exit status, or -1 when a signal ended it.
int runGame(const std::vector<std::string>& args, const std::string& log, rlim_t fileLimit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
        if (fileLimit > 0) {
            const rlimit limit{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(FailedSave, ThePlayerIsToldOnceAndTheLevelIsNotHalfAdvanced) {
    std::string tmpl = (fs::temp_directory_path() / "vizbo-failed-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string root = tmpl, data = root + "/data", boxes = data + "/gzaboxes";

    // A level whose answer the script types directly.
    const Json table = Json::parse(readAll(std::string(VIZBO_ASSETS_DIR) + "/levels.json"));
    int level = 0;
    std::string answer;
    for (size_t i = 0; i < table.size() && level == 0; ++i) {
        const std::string a = table[i][1];
        bool plain = !a.empty();
        for (char ch : a) plain = plain && ch >= 'A' && ch <= 'Z';
        if (plain) level = static_cast<int>(i) + 1, answer = a;
    }
    ASSERT_GT(level, 0);
    ASSERT_EQ(runGame({VIZBO_BINARY, "--headless", "--data-dir", data}, root + "/first.log", 0), 0);
    Json settings = Json::parse(readAll(boxes + "/settings.box"));
    settings["currentLevel"] = level;
    std::ofstream(boxes + "/settings.box", std::ios::trunc) << settings.dump();
    const std::string settingsBefore = readAll(boxes + "/settings.box");
    const std::string levelsBefore = readAll(boxes + "/levels.box");
    // The settings (under 1 KB) and the state dump fit; the level records (84 KB) do not.
    ASSERT_GT(levelsBefore.size(), 60000u);

    const std::string script = root + "/play.txt";
    // The title's level made ahead already saves (and fails); once told, the player
    // solves the level.
    std::ofstream(script) << "wait 1500\ndump " << root << "/told.json\nalert Tamam\nwait 300\n"
                          << "tap-text Oyna\nwait 1500\ntype " << answer << "\nwait 3000\n"
                          << "dump " << root << "/after.json\n";
    const std::string log = root + "/play.log";
    EXPECT_EQ(runGame({VIZBO_BINARY, "--headless", "--data-dir", data, "--script", script}, log, 60000), 0)
        << readAll(log);
    const std::string out = readAll(log);

    EXPECT_NE(out.find("Box levels not saved"), std::string::npos) << out;
    // The level advance waits for the level's records: both stay as they were.
    EXPECT_EQ(readAll(boxes + "/settings.box"), settingsBefore) << out;
    EXPECT_EQ(readAll(boxes + "/levels.box"), levelsBefore);

    const Json told = Json::parse(readAll(root + "/told.json"), nullptr, false);
    ASSERT_TRUE(told.is_object()) << out;
    ASSERT_FALSE(told["alert"].is_null()) << out;
    EXPECT_EQ(told["alert"]["title"], "İlerleme kaydedilemiyor");
    EXPECT_EQ(told["alert"]["message"],
              "Diskte yer kalmadığı için ilerlemeniz kaydedilemiyor. Yer açtığınızda oyun kaydetmeyi sürdürür.");
    EXPECT_EQ(told["alert"]["buttons"], Json::array({"Tamam"}));
    // The completion's saves fail too; they are not told again.
    const Json after = Json::parse(readAll(root + "/after.json"), nullptr, false);
    ASSERT_TRUE(after.is_object()) << out;
    EXPECT_TRUE(after["alert"].is_null()) << out;
    EXPECT_EQ(after["state"]["levelState"], "complete") << out;
    const std::string toldLine = "Progress cannot be saved (the disk is full), the player is told";
    EXPECT_NE(out.find(toldLine), std::string::npos) << out;
    EXPECT_EQ(out.find(toldLine), out.rfind(toldLine)) << out;
    std::error_code ec;
    fs::remove_all(root, ec);
}
