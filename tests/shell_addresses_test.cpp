// The server addresses: what the game accepts from the command line and what it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "shell/addresses.h"

namespace {

struct Case {
    const char* url;
    bool accepted;
};

TEST(Addresses, OnlyHttpsExceptLoopback) {
    const Case cases[] = {
        {"", true},
        {"https://levels.example.org/", true},
        {"HTTPS://Levels.Example.org/pack/", true},
        {"https://levels.example.org:8443/pack", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost:9000/levels/", true},
        {"http://LOCALHOST/", true},
        {"http://[::1]:8080/", true},
        {"http://levels.example.org/", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://localhost.example.org/", false},
        {"http://127.0.0.1@levels.example.org/", false},
        {"https://user:secret@levels.example.org/", false},
        {"ftp://levels.example.org/", false},
        {"file:///etc/passwd", false},
        {"levels.example.org/", false},
        {"https:///nohost", false},
        {"https://levels.example.org/a b", false},
        {"https://levels.example.org/\r\nHost: x", false},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(shell::checkAddress(c.url, problem), c.accepted) << c.url;
        if (!c.accepted) {
            EXPECT_FALSE(problem.empty()) << c.url;
        }
    }
}

TEST(Addresses, BaseAddressesEndWithASlashAndEmptyIsOff) {
    shell::resetAddresses();
    std::string problem;
    ASSERT_TRUE(shell::setAddress(shell::Address::LevelServer, "http://127.0.0.1:8080/pack", problem));
    EXPECT_EQ(shell::address(shell::Address::LevelServer), "http://127.0.0.1:8080/pack/");
    ASSERT_TRUE(shell::setAddress(shell::Address::PhotoServer, "https://photos.example.org", problem));
    EXPECT_EQ(shell::address(shell::Address::PhotoServer), "https://photos.example.org/");
    // The configuration address names a document, not a folder.
    ASSERT_TRUE(shell::setAddress(shell::Address::Config, "https://cfg.example.org/vizbo.json", problem));
    EXPECT_EQ(shell::address(shell::Address::Config), "https://cfg.example.org/vizbo.json");

    // A refused address leaves the one in effect as it was.
    EXPECT_FALSE(shell::setAddress(shell::Address::LevelServer, "http://levels.example.org/", problem));
    EXPECT_EQ(shell::address(shell::Address::LevelServer), "http://127.0.0.1:8080/pack/");

    ASSERT_TRUE(shell::setAddress(shell::Address::LevelServer, "", problem));
    EXPECT_EQ(shell::address(shell::Address::LevelServer), "");
    shell::resetAddresses();
    EXPECT_EQ(shell::address(shell::Address::PhotoServer), "");  // this build has no default
}

int runBinary(const std::string& args) {
    const std::string cmd = std::string("'") + VIZBO_BINARY + "' --headless " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Addresses, TheCommandLineRefusesAnUnsafeAddress) {
    const std::string tmp = testing::TempDir();
    const std::string data = " --data-dir '" + tmp + "/vizbo-addresses'";
    EXPECT_EQ(runBinary("--level-server http://levels.example.org/" + data), 2);
    EXPECT_EQ(runBinary("--photo-server ftp://photos.example.org/" + data), 2);
    EXPECT_EQ(runBinary("--config-url https://u:p@cfg.example.org/x.json" + data), 2);
    EXPECT_EQ(runBinary("--level-server" + std::string()), 2);  // no value
    EXPECT_EQ(runBinary("--level-server http://127.0.0.1:1/ --photo-server https://photos.example.org/ "
                        "--config-url ''" +
                        data),
              0);
}

}  // namespace
