// Sharing on the desktop: the consent dialog, the session file, the outbox of posts
// with their pictures, the like prompt's about post and the rating stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/display.h"
#include "services/services.h"
#include "tests/level_flow_fixture.h"

namespace {

using flowtest::Json;
namespace fs = std::filesystem;

class ServicesSocialTest : public flowtest::LevelFlowFixture {
  protected:
    std::string outbox() const { return dir + "/" + services::kSocialOutboxDir; }
    int outboxEntries() const {
        std::error_code ec;
        if (!fs::is_directory(outbox(), ec)) return 0;
        int n = 0;
        for (const auto& e : fs::directory_iterator(outbox(), ec))
            if (e.path().extension() == ".json") ++n;
        return n;
    }
    Json post(int n) const {
        std::ifstream in(outbox() + "/post" + std::to_string(n) + ".json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return Json::parse(ss.str(), nullptr, false);
    }
    static std::string bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Share button, then "Evet Lütfen"; the consent dialog answered when it comes.
    void share(level::LevelScene& s, const char* consent = nullptr) {
        tapAt(s.hud.fb, 50);
        ASSERT_TRUE(eng::answerAlert("Evet Lütfen"));
        eng::advance(50);
        if (consent) {
            ASSERT_TRUE(eng::alertOpen());
            ASSERT_TRUE(eng::answerAlert(consent));
        }
        eng::advance(100);
    }
    // The like prompt accepted; the draw picks one of the two prompts, so the other is
    // declined until it comes.
    void acceptLikePrompt() {
        auto& g = ctx;
        bool liked = false;
        for (int attempt = 0; attempt < 40 && !liked; ++attempt) {
            g.fbPopup = 0;
            services::offerPrompt();
            ASSERT_TRUE(eng::alertOpen());
            liked = eng::answerAlert("Evet Lütfen!");
            if (!liked) {
                ASSERT_TRUE(eng::answerAlert("Şimdi değil!"));
            }
        }
        ASSERT_TRUE(liked);
    }
    std::shared_ptr<level::LevelScene> playLevel() {
        auto s = play();
        if (s) eng::advance(1000);  // the share button has slid in
        return s;
    }
};

TEST_F(ServicesSocialTest, TwoSharesWriteTwoOutboxEntriesWithTheirPicturesAndTheCountGoesOn) {
    bootReturning();
    auto s = playLevel();
    ASSERT_NE(s, nullptr);
    share(*s, "İzin Ver");
    // The session is kept, with no secret in it.
    const std::string session = bytes(dir + "/" + services::kSocialSessionFile);
    Json j = Json::parse(session, nullptr, false);
    ASSERT_TRUE(j.is_object()) << session;
    EXPECT_EQ(j["permissions"], (Json{"email", "user_birthday"}));
    for (const char* word : {"token", "secret", "password"}) EXPECT_EQ(session.find(word), std::string::npos);
    EXPECT_TRUE(shows("Paylaşıldı"));

    // Logged in now: the second share posts at once, without the dialog.
    share(*s);
    EXPECT_EQ(outboxEntries(), 2);
    for (int n : {1, 2}) {
        Json p = post(n);
        ASSERT_TRUE(p.is_object()) << n;
        EXPECT_EQ(p["path"], "me/photos");
        EXPECT_EQ(p["method"], "POST");
        EXPECT_EQ(p["message"], "Vizbo oynuyorum. Burada takıldım, yardım eder misin?");
        const std::string image = outbox() + "/" + p["source"].get<std::string>();
        int w = 0, h = 0;
        ASSERT_TRUE(eng::imageFileSize(image, w, h)) << image;
        EXPECT_EQ(bytes(image).substr(0, 2), "\xFF\xD8");  // a JPEG
        EXPECT_GT(w, 100);
        EXPECT_GT(h, 100);
        // The copy is the screenshot of that share.
        EXPECT_EQ(bytes(image),
                  bytes(eng::pathFor("screenshot" + std::to_string(n) + ".jpg", eng::BaseDir::Temporary)));
    }
    EXPECT_EQ(setting("photo"), 2);

    // The next run goes on counting, screenshots and posts alike.
    boot();
    s = playLevel();
    ASSERT_NE(s, nullptr);
    share(*s);
    EXPECT_EQ(setting("photo"), 3);
    EXPECT_EQ(outboxEntries(), 3);
    EXPECT_EQ(post(3)["source"], "post3.jpg");
    EXPECT_TRUE(services::pendingPosts().empty());
}

TEST_F(ServicesSocialTest, ACancelledConsentDropsThePostAndTheNextAskSendsOnlyItsOwn) {
    bootReturning();
    auto s = playLevel();
    ASSERT_NE(s, nullptr);
    testing::internal::CaptureStderr();
    share(*s, "Vazgeç");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error logging in"), std::string::npos);
    EXPECT_EQ(outboxEntries(), 0);
    EXPECT_FALSE(fs::exists(dir + "/" + services::kSocialSessionFile));
    EXPECT_TRUE(services::pendingPosts().empty());

    // The like prompt later: agreeing to it posts the about post alone, not the
    // abandoned puzzle.
    acceptLikePrompt();
    EXPECT_EQ(setting("coins"), 250);  // paid whether or not the post goes out
    eng::advance(50);
    ASSERT_TRUE(eng::answerAlert("İzin Ver"));
    eng::advance(100);
    ASSERT_EQ(outboxEntries(), 1);
    Json about = post(1);
    EXPECT_EQ(about["path"], "me/feed");
    EXPECT_EQ(about["method"], "POST");
    EXPECT_EQ(about["message"], "Zerpil Vizbo! oynuyorum...");
    EXPECT_EQ(about["name"], "iOS ve Android için mevcut.");
    EXPECT_EQ(about["caption"], "App Store'dan şimdi indir ve oyna!");
    EXPECT_TRUE(about.contains("link"));
    EXPECT_TRUE(about.contains("picture"));
    EXPECT_FALSE(about.contains("source"));
    EXPECT_TRUE(services::pendingPosts().empty());
}

TEST_F(ServicesSocialTest, AnAboutPostGivenUpAtTheConsentIsNotSentWithTheNextShare) {
    bootReturning();
    auto s = playLevel();
    ASSERT_NE(s, nullptr);
    acceptLikePrompt();
    eng::advance(50);
    ASSERT_TRUE(eng::answerAlert("Vazgeç"));
    eng::advance(50);
    EXPECT_TRUE(services::pendingPosts().empty());

    share(*s, "İzin Ver");
    ASSERT_EQ(outboxEntries(), 1);
    EXPECT_EQ(post(1)["path"], "me/photos");
    EXPECT_TRUE(services::pendingPosts().empty());
}

TEST_F(ServicesSocialTest, AScreenshotThatCannotBeSavedOffersNoPost) {
    bootReturning();
    auto s = playLevel();
    ASSERT_NE(s, nullptr);
    // A folder where the picture should go: the save fails.
    fs::create_directories(eng::pathFor("screenshot1.jpg", eng::BaseDir::Temporary));
    testing::internal::CaptureStderr();
    tapAt(s->hud.fb, 50);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("screenshot1.jpg not saved"), std::string::npos) << log;
    EXPECT_FALSE(eng::alertOpen());
    EXPECT_EQ(level::stateName(s->levelState()), "main");

    // A photo post whose picture has gone meanwhile is not sent either.
    fs::remove_all(eng::pathFor("screenshot1.jpg", eng::BaseDir::Temporary));
    tapAt(s->hud.fb, 50);
    ASSERT_TRUE(eng::alertOpen());
    fs::remove(eng::pathFor("screenshot2.jpg", eng::BaseDir::Temporary));
    ASSERT_TRUE(eng::answerAlert("Evet Lütfen"));
    eng::advance(50);
    ASSERT_TRUE(eng::answerAlert("İzin Ver"));
    eng::advance(100);
    EXPECT_EQ(outboxEntries(), 0);
}

TEST_F(ServicesSocialTest, TheRatingPopupOffersTheStoresOfTheDeviceModel) {
    for (const char* kindle : {"Kindle Fire", "WFJWI", "KFTT", "KFOT", "KFJWA", "KFJWI"})
        EXPECT_EQ(services::ratingStores(kindle), (std::vector<std::string>{"amazon"})) << kindle;
    for (const char* other : {"iPhone", "Nexus 5", "KFXX", ""}) {
        const auto stores = services::ratingStores(other);
        ASSERT_EQ(stores.size(), 5u) << other;
        EXPECT_EQ(stores[0].rfind("ios:", 0), 0u);
        EXPECT_EQ(stores[1].rfind("nook:", 0), 0u);
        EXPECT_EQ((std::vector<std::string>(stores.begin() + 2, stores.end())),
                  (std::vector<std::string>{"google", "samsung", "nook"}));
    }
    // The popup gets the platform's own page.
    using services::StorePage;
    struct Case {
        const char *platform, *model;
        StorePage page;
    } pages[] = {
        {"iPhone OS", "iPhone", StorePage::AppStore}, {"Android", "Nexus 5", StorePage::GooglePlay},
        {"Android", "KFTT", StorePage::Amazon},       {"Android", "Kindle Fire", StorePage::Amazon},
        {"Linux", "Desktop", StorePage::AppStore},
    };
    for (const Case& c : pages)
        EXPECT_EQ(services::storePageFor(c.platform, c.model), c.page) << c.platform << " " << c.model;
}

}  // namespace
