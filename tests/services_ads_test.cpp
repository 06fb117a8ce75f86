// The desktop test ads as a player meets them: the banner in the bottom band of a
// level, the rewarded video from the shop with its pay, and the interstitial that the
// level rule calls for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "services/services.h"
#include "tests/level_flow_fixture.h"

namespace {

class ServicesAdsTest : public flowtest::LevelFlowFixture {
  protected:
    // The service layer's child of that name, or null.
    static eng::ObjRef layerChild(const std::string& name) {
        for (const auto& c : eng::serviceLayer().children())
            if (c->name == name) return c;
        return nullptr;
    }
    static eng::ObjRef childNamed(const eng::ObjRef& group, const std::string& name) {
        if (!group || group->kind() != eng::Kind::Group) return nullptr;
        for (const auto& c : static_cast<eng::Group&>(*group).children()) {
            if (c->name == name) return c;
            if (auto deeper = childNamed(c, name)) return deeper;
        }
        return nullptr;
    }
    void openShop(level::LevelScene& s) {
        tapAt(s.hud.coin, 600);
        ASSERT_EQ(eng::overlayName(), "shop");
    }
    void tapVideoRow() { tapText("150 -> Video İzle", 100); }
    // The sizes of every text in the group that reads `text`, shadow and face alike.
    static std::vector<float> sizesOf(const eng::ObjRef& group, const std::string& text) {
        std::vector<float> sizes;
        if (!group || group->kind() != eng::Kind::Group) return sizes;
        for (const auto& c : static_cast<eng::Group&>(*group).children()) {
            if (c->kind() == eng::Kind::Text && static_cast<eng::Text&>(*c).text() == text)
                sizes.push_back(static_cast<eng::Text&>(*c).size);
            for (float f : sizesOf(c, text)) sizes.push_back(f);
        }
        return sizes;
    }
};

TEST_F(ServicesAdsTest, TheBannerSitsInTheBottomBandOfALevelAndNotOnTheTitle) {
    bootReturning();
    EXPECT_EQ(layerChild("adBanner"), nullptr);
    auto s = play();
    ASSERT_NE(s, nullptr);
    eng::advance(600);
    auto banner = layerChild("adBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(shows("Test reklamı"));
    float l = 0, t = 0, r = 0, b = 0;
    auto band = childNamed(banner, "adBannerBand");
    ASSERT_NE(band, nullptr);
    band->localToContent(-160, -25, l, t);
    band->localToContent(160, 25, r, b);
    EXPECT_FLOAT_EQ(r - l, 320);
    EXPECT_FLOAT_EQ(b - t, 50);
    EXPECT_FLOAT_EQ(b, 480);  // the bottom of a 2:3 screen
    EXPECT_NE(eng::dumpJson().find("\"adBanner\""), std::string::npos);

    testing::internal::CaptureStderr();
    eng::injectTap(160, 470);
    eng::advance(50);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ads: clicked banner"), std::string::npos);

    // Back on the title the banner goes.
    tapAt(s->hud.back, 400);
    EXPECT_EQ(eng::currentSceneName(), "start");
    EXPECT_EQ(layerChild("adBanner"), nullptr);
}

TEST_F(ServicesAdsTest, AWatchedVideoPays150OnceWithOneAlertAndTheHudShowsIt) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    openShop(*s);
    tapVideoRow();
    auto video = layerChild("adVideo");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(shows("15"));
    // The shop below takes no touch while the video plays.
    eng::advance(7000);
    EXPECT_TRUE(shows("8"));
    EXPECT_EQ(setting("coins"), 150);
    EXPECT_FALSE(eng::alertOpen());
    eng::advance(8100);
    EXPECT_EQ(setting("coins"), 300);
    // The shadow under "Tebrikler!" is the face's size, not the count's.
    EXPECT_EQ(sizesOf(video, "Tebrikler!"), (std::vector<float>{26, 26}));
    ASSERT_TRUE(eng::alertOpen());
    EXPECT_NE(eng::dumpJson().find("150 Altın kazandınız!"), std::string::npos);
    EXPECT_TRUE(eng::answerAlert("Tamam"));
    EXPECT_FALSE(eng::alertOpen());
    // A repeated end, or an interstitial reporting the phase, pays nothing.
    services::adListener({services::AdPhase::PlaybackEnded, services::AdType::RewardedVideo, ""});
    services::adListener({services::AdPhase::PlaybackEnded, services::AdType::Interstitial, ""});
    EXPECT_FALSE(eng::alertOpen());
    EXPECT_EQ(setting("coins"), 300);
    // The back key acts as "Kapat" and closes only the video.
    eng::injectKey("back");
    eng::advance(100);
    EXPECT_EQ(layerChild("adVideo"), nullptr);
    // The shop is still open; closed, the HUD has the new total.
    EXPECT_EQ(eng::overlayName(), "shop");
    tapText("İptal", 600);
    EXPECT_EQ(s->hud.coinText2->text(), "300");
    EXPECT_EQ(setting("coins"), 300);
}

TEST_F(ServicesAdsTest, SkippingTheVideoPaysNothingAndTheNextOneLoadsASecondLater) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    openShop(*s);
    tapVideoRow();
    ASSERT_NE(layerChild("adVideo"), nullptr);
    eng::advance(5000);
    // The back key skips as "Geç" does, and the shop under it stays.
    eng::injectKey("back");
    eng::advance(100);
    EXPECT_EQ(layerChild("adVideo"), nullptr);
    EXPECT_EQ(eng::overlayName(), "shop");
    eng::advance(15000);
    EXPECT_FALSE(eng::alertOpen());
    EXPECT_EQ(setting("coins"), 150);

    // Right after a show nothing is loaded: the tap only asks for one.
    tapVideoRow();
    ASSERT_NE(layerChild("adVideo"), nullptr);  // loaded again during the 15 s above
    tapText("Geç", 100);
    tapVideoRow();
    EXPECT_EQ(layerChild("adVideo"), nullptr);
    eng::advance(1000);
    tapVideoRow();
    EXPECT_NE(layerChild("adVideo"), nullptr);
}

TEST_F(ServicesAdsTest, AnInterstitialComesByTheLevelRuleAndClosesByItsButton) {
    bootReturning();
    auto s = play();
    ASSERT_NE(s, nullptr);
    eng::advance(600);
    int shownAt = 0;
    for (int solved = 1; solved <= 10 && shownAt == 0; ++solved) {
        solveByTaps(*s);
        eng::advance(400);
        const long long count = setting("interstitialCnt");
        if (layerChild("adInterstitial")) {
            shownAt = solved;
            // The rule reset the counter when it called for the ad.
            EXPECT_EQ(count, 0);
            break;
        }
        EXPECT_GT(count, 0) << "the counter was reset without an ad, level " << solved;
        eng::advance(2300);
        for (const auto& child : s->completionPanel->children())
            if (child->name == "continueButton") tapAt(child, 400);
        s = current();
        ASSERT_NE(s, nullptr);
        eng::advance(600);
    }
    // Never before the fourth solved level since the last one.
    ASSERT_GE(shownAt, 4);
    EXPECT_TRUE(shows("Kapat: 3"));
    EXPECT_FALSE(shows("Kapat"));
    eng::advance(2000);
    EXPECT_TRUE(shows("Kapat: 1"));
    EXPECT_FALSE(shows("Kapat"));
    // Before "Kapat" shows, the back key does not close it.
    eng::injectKey("back");
    eng::advance(100);
    EXPECT_NE(layerChild("adInterstitial"), nullptr);
    eng::advance(900);
    testing::internal::CaptureStderr();
    tapText("Kapat", 100);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ads: closed interstitial"), std::string::npos);
    EXPECT_EQ(layerChild("adInterstitial"), nullptr);
    EXPECT_EQ(level::stateName(s->levelState()), "complete");
}

TEST_F(ServicesAdsTest, TheBackKeyClosesAnInterstitialOnceKapatShows) {
    bootReturning();
    eng::advance(1500);  // every ad type has loaded
    services::showFullscreenAds();
    eng::advance(3100);
    ASSERT_TRUE(shows("Kapat"));
    eng::injectKey("back");
    eng::advance(100);
    EXPECT_EQ(layerChild("adInterstitial"), nullptr);
    // One press closes the ad and nothing under it.
    EXPECT_EQ(eng::currentSceneName(), "start");
}

}  // namespace
