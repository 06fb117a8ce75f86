// The remote flags: one GET of the configuration document at start-up, against a local
// server, and what the game makes of good and bad values.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "engine/http.h"
#include "services/services.h"
#include "shell/addresses.h"
#include "tests/level_flow_fixture.h"

namespace {

using flowtest::Json;
using namespace std::chrono_literals;

// One local HTTP server serves the whole suite. The game fetches its configuration through the
// real request path, and each test changes only the body that is served.
class ServicesConfigTest : public flowtest::LevelFlowFixture {
  protected:
    static void SetUpTestSuite() {
        server = new httplib::Server;
        server->Get("/config.json", [](const httplib::Request&, httplib::Response& res) {
            // Handlers run on the server's threads while the test reads the count, so the counter
            // is atomic and the body has a mutex.
            ++requests;
            std::lock_guard<std::mutex> lock(bodyMutex);
            res.set_content(body, "application/json");
        });
        // The system picks a free port, so parallel runs do not collide. Binding comes before the
        // thread starts, so the port is known when an address is built from it.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(1ms);
    }
    static void TearDownTestSuite() {
        // Stopping makes the listen call return. Only then can the join finish, and the server
        // must outlive the thread that uses it.
        server->stop();
        thread.join();
        delete server;
        server = nullptr;
    }
    void TearDown() override {
        // The address outlives a single game, so it is cleared here; otherwise a later test would
        // still send requests.
        shell::resetAddresses();
        LevelFlowFixture::TearDown();
    }

    // Starts a returning player's game with the server answering `doc`, and waits for
    // the answer to be handled.
    void bootWith(const std::string& doc) {
        {
            // The inner block releases the lock before the game starts. Held any longer, it would
            // block the handler and the request would stay pending.
            std::lock_guard<std::mutex> lock(bodyMutex);
            body = doc;
        }
        std::string problem;
        ASSERT_TRUE(shell::setAddress(shell::Address::Config,
                                      "http://127.0.0.1:" + std::to_string(port) + "/config.json", problem))
            << problem;
        bootReturning();
        // The answer arrives in real time but is handled in a game step, so the loop does both: at
        // most 500 rounds of 5 ms, about 2.5 s, each with one 60 Hz frame.
        for (int i = 0; i < 500 && eng::httpPending() > 0; ++i) {
            std::this_thread::sleep_for(5ms);
            eng::step(1000.0 / 60, false);
        }
        ASSERT_EQ(eng::httpPending(), 0);
    }
    static Json state() { return Json::parse(eng::dumpJson())["state"]; }

    static inline httplib::Server* server = nullptr;
    static inline std::thread thread;
    static inline int port = 0;
    static inline std::atomic<int> requests{0};
    static inline std::mutex bodyMutex;
    static inline std::string body;
};

TEST_F(ServicesConfigTest, PopupOneTurnsThePromptsOnAfter800Seconds) {
    requests = 0;
    bootWith(R"({"config":{"popup":1,"showAds":0}})");
    // One request for each of the two start-ups.
    EXPECT_EQ(requests, 2);
    auto& g = ctx;
    EXPECT_EQ(g.popup, 1);
    EXPECT_EQ(g.showAds, 1);  // 0 leaves the banner on
    EXPECT_EQ(state()["popup"], 1);
    EXPECT_EQ(state()["showAds"], 1);

    ASSERT_NE(play(), nullptr);
    // The wait is measured from here: 795 one-second steps stay short of 800, and ten more reach
    // 805.
    g.rateTimer = eng::now();
    for (int s = 0; s < 795; ++s) eng::step(1000, false);
    EXPECT_FALSE(eng::alertOpen());
    for (int s = 0; s < 10; ++s) eng::step(1000, false);
    ASSERT_TRUE(eng::alertOpen());
    const std::string title = Json::parse(eng::dumpJson())["alert"]["title"];
    EXPECT_TRUE(title == "Facebook'ta paylaşın..." || title == "Oyunu beğendiniz mi?") << title;
}

TEST_F(ServicesConfigTest, OnlyAFiniteZeroOrOneCounts) {
    struct Case {
        const char* doc;
        int popup;
    } cases[] = {
        {R"({"config":{"popup":"1"}})", 1},
        {R"({"config":{"popup":1.0}})", 1},
        {R"({"config":{"popup":"nan"}})", 0},
        {R"({"config":{"popup":"NaN"}})", 0},
        {R"({"config":{"popup":"inf"}})", 0},
        {R"({"config":{"popup":"-inf"}})", 0},
        {R"({"config":{"popup":1e300}})", 0},
        {R"({"config":{"popup":"1e999"}})", 0},
        {R"({"config":{"popup":0.5}})", 0},
        {R"({"config":{"popup":2}})", 0},
        {R"({"config":{"popup":"bir"}})", 0},
        {R"({"config":{"popup":true}})", 0},
        {R"({"config":{"popup":null}})", 0},
        {R"({"config":{}})", 0},
        {R"({"config":"popup"})", 0},
        {R"({"popup":1})", 0},
        {"not json", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // Each row starts the game afresh, so the 1 from the first two rows must not survive into
        // the third, which expects 0.
        bootWith(c.doc);
        EXPECT_EQ(ctx.popup, c.popup) << c.doc;
        EXPECT_EQ(state()["popup"], c.popup) << c.doc;
        EXPECT_EQ(ctx.showAds, 1) << c.doc;
    }
}

TEST_F(ServicesConfigTest, ShowAdsTakesOnlyAOne) {
    bootReturning();
    auto& g = ctx;
    for (const char* bad : {R"("nan")", R"("inf")", "1e300", R"("x")", "0", "0.99"}) {
        // Starting from 0 makes a wrongly accepted value visible. With 0.99, for instance,
        // rounding up would turn the flag to 1.
        g.showAds = 0;
        services::configListener(false, std::string(R"({"config":{"showAds":)") + bad + "}}");
        EXPECT_EQ(g.showAds, 0) << bad;
    }
    services::configListener(false, R"({"config":{"showAds":"1"}})");
    EXPECT_EQ(g.showAds, 1);
    EXPECT_EQ(state()["showAds"], 1);
}

TEST_F(ServicesConfigTest, NoAddressNoRequest) {
    requests = 0;
    bootReturning();
    EXPECT_EQ(eng::httpPending(), 0);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(ctx.popup, 0);
}

}  // namespace
