// The game meets a box file that exists but cannot be read: it names the file, stops
// with its own status and leaves every file as it found it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "storage/coffer.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every entry under the folder with its kind and content or link target.
std::map<std::string, std::string> listing(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;  // a link loop cannot be followed; it is listed as a link
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::directory_entry& e = *it;
        auto st = e.symlink_status();
        const std::string name = e.path().lexically_relative(dir).string();
        if (fs::is_symlink(st))
            out[name] = "link:" + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st))
            out[name] = "file:" + readAll(e.path().string());
        else
            out[name] = "kind " + std::to_string(static_cast<int>(st.type()));
    }
    return out;
}

}  // namespace

TEST(UnreadableBox, GameStopsWithItsStatusAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string& boxes)> make;
        const char* named;
    };
    // The boxes of a returning player: a first run made them.
    const auto returning = [](const std::string& boxes) {
        const std::string data = fs::path(boxes).parent_path().string();
        ASSERT_EQ(std::system((std::string(VIZBO_BINARY) + " --headless --data-dir " + data + " 2>/dev/null").c_str()),
                  0);
        ASSERT_TRUE(fs::exists(boxes + "/download.box"));
        fs::remove(boxes + "/download.box");
    };
    const Case cases[] = {
        // Read only when levels arrive or a downloaded level opens, it is checked at the
        // start as well.
        {"download is a folder",
         [&](const std::string& boxes) {
             returning(boxes);
             fs::create_directory(boxes + "/download.box");
         },
         "download.box"},
        {"download is a link loop",
         [&](const std::string& boxes) {
             returning(boxes);
             fs::create_symlink("download.box", boxes + "/download.box");
         },
         "download.box"},
        {"settings is a dangling link",
         [](const std::string& boxes) {
             std::ofstream(boxes + "/levels.box") << R"({"data":[{"score":12}]})";
             fs::create_symlink("moved-away/settings.box", boxes + "/settings.box");
         },
         "settings.box"},
        {"settings is a FIFO",
         [](const std::string& boxes) { ASSERT_EQ(::mkfifo((boxes + "/settings.box").c_str(), 0644), 0); },
         "settings.box"},
        // No settings yet would be a first run, which rewrites every box: not over one
        // that cannot be read.
        {"first run over an unreadable progress box",
         [](const std::string& boxes) {
             std::ofstream(boxes + "/answers.box") << R"({"data":[]})";
             fs::create_symlink("/proc/self/mem", boxes + "/levels.box");
         },
         "levels.box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tmpl = (fs::temp_directory_path() / "unreadable-box-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        const std::string dir = tmpl;
        fs::create_directories(dir + "/data/gzaboxes");
        c.make(dir + "/data/gzaboxes");
        const auto before = listing(dir + "/data/gzaboxes");

        const std::string cmd =
            std::string(VIZBO_BINARY) + " --headless --data-dir " + dir + "/data 2>" + dir + "/log.txt";
        const int rc = std::system(cmd.c_str());
        const std::string log = readAll(dir + "/log.txt");
        ASSERT_TRUE(WIFEXITED(rc)) << log;
        EXPECT_EQ(WEXITSTATUS(rc), storage::kUnreadableBoxStatus) << log;
        EXPECT_THAT(log, HasSubstr(std::string("gzaboxes/") + c.named));
        EXPECT_THAT(log, HasSubstr("cannot be read"));
        EXPECT_EQ(listing(dir + "/data/gzaboxes"), before);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}
