// The promotion panel through the binary on an iPhone: it waits while the shop is open
// and comes in once the player is back on the plain level, whose state its close area
// then restores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class ServicesPromoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-promo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int run(const std::string& script) const {
        const std::string file = dir + "/script.txt";
        std::ofstream(file) << script;
        const std::string cmd = std::string("'") + VIZBO_BINARY +
                                "' --device iPhone --screen 64x96 --data-dir '" + dir + "/data' --script '" +
                                file + "' 2>/dev/null";
        return std::system(cmd.c_str());
    }
    Json dump(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return Json::parse(ss.str(), nullptr, false);
    }
    static float panelX(const Json& d) {
        for (const Json& o : d["objects"])
            if (o.value("name", "") == "promoPanel") return o["x"].get<float>();
        return -1;
    }
    std::string dir;
};

TEST_F(ServicesPromoTest, ThePanelWaitsForTheShopToCloseAndItsCloseAreaLeavesTheLevelPlayable) {
    ASSERT_EQ(run("wait 100\n"), 0);  // the first run, so that the next is a returning player's
    const std::string d = dir + "/";
    ASSERT_EQ(run("wait 1500\ntap-text Oyna\nwait 538000\ntap 260 18\nwait 22000\ndump " + d +
                  "1.json\ntap-text İptal\nwait 1000\ndump " + d + "2.json\ntap 60 255\nwait 500\ndump " + d +
                  "3.json\ntap 260 18\nwait 600\ndump " + d + "4.json\n"),
              0);
    const Json inShop = dump("1.json"), back = dump("2.json"), closed = dump("3.json"),
               shopAgain = dump("4.json");
    ASSERT_TRUE(inShop.is_object() && back.is_object() && closed.is_object() && shopAgain.is_object());
    // 560 s after start, past the panel's time, the shop is still open and the panel waits.
    EXPECT_EQ(inShop["state"]["osTarget"], "iOS");
    EXPECT_EQ(inShop["overlay"], "shop");
    EXPECT_EQ(inShop["state"]["levelState"], "shop");
    EXPECT_GT(panelX(inShop), 300);
    // The shop closed: the panel comes in over the plain level.
    EXPECT_TRUE(back["overlay"].is_null());
    EXPECT_EQ(back["state"]["levelState"], "ad");
    EXPECT_FLOAT_EQ(panelX(back), 160);
    // Its close area gives the level back, and the level takes taps again.
    EXPECT_EQ(closed["state"]["levelState"], "main");
    EXPECT_EQ(shopAgain["overlay"], "shop");
}

}  // namespace
