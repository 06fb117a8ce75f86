// The headless runtime: letterbox and visible size, the "@2x" choice, drawing,
// screenshots, the script runner and its determinism under a seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core.h"
#include "engine/display.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/timing.h"

namespace {

using namespace eng;
namespace fs = std::filesystem;

// Opening in binary mode keeps the bytes as they are on disk, so two dumps can be compared
// exactly. A file that cannot be opened gives an empty string rather than an error.
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces whatever the file held before, which lets one script name be reused for case after
// case. The stream closes on return, so the text is fully on disk before the engine reads it.
void writeAll(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// A test calls start() itself, because the screen size, seed and device differ from case to case
// and are read only when the engine boots. To change them a test calls shutdown() and then start()
// again. The directory name holds the test name and process id, so tests running side by side do
// not share files.
class RuntimeTest : public ::testing::Test {
  protected:
    // start() reads res at the moment it is called, so a test can point it at another folder
    // first, as the font test does.
    fs::path dir, res;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vizbo_rt_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        res = dir / "assets";
        fs::create_directories(res / "images");
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        // Some tests have already shut the engine down in their own loop, so this can be a second
        // call in a row. It comes before the removal so that the engine has stopped by the time
        // its data folder goes.
        shutdown();
        fs::remove_all(dir);
    }
    bool start(int w, int h, std::optional<uint64_t> seed = 7, const std::string& device = "") {
        Options o;
        o.headless = true;
        o.screenW = w;
        o.screenH = h;
        o.seed = seed;
        o.device = device;
        o.resourceDir = res.string();
        o.dataDir = (dir / "data").string();
        return init(o);
    }
    // The colour of one device pixel of a freshly drawn frame, as 0xRRGGBB.
    static uint32_t pixel(int x, int y) {
        // Drawing here makes changes since the last frame visible to the read. It also means that
        // taking a pixel moves the state frameChanged() compares against.
        detail::drawFrame();
        std::vector<uint32_t> px;
        EXPECT_TRUE(detail::readPixels(x, y, 1, 1, px));
        // The mask drops the top byte and leaves the colour. An empty read gives 0, the same value
        // as black, so the expectation above is what tells the two apart.
        return px.empty() ? 0 : px[0] & 0xFFFFFF;
    }
    // Writes a PNG of one colour by drawing it and taking a screenshot.
    void paintPng(const fs::path& file, Color c, int w, int h) {
        // Must be called while the engine is down, since it boots one of its own and shuts it
        // again. The rectangle covers the 320 by 480 content area, so w and h need the same 2:3
        // shape or the margins would end up in the picture: 32 by 48 is a scale of 0.1 and fills
        // exactly.
        ASSERT_TRUE(start(w, h));
        auto r = newRect(&stage(), 160, 240, 320, 480);
        r->fill = c;
        ASSERT_TRUE(screenshot(file.string()));
        shutdown();
    }
};

TEST_F(RuntimeTest, LetterboxAndVisibleContentSize) {
    struct Case {
        int w, h;
        float scale, offX, offY, visW, visH;
    } cases[] = {
        {640, 960, 2, 0, 0, 320, 480},
        {1080, 2340, 3.375f, 0, 360, 320, 693.333f},    // tall phone: margins above and below
        {1536, 2048, 4.26667f, 85.3333f, 0, 360, 480},  // tablet: margins left and right
        {320, 480, 1, 0, 0, 320, 480},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(start(c.w, c.h));
        detail::Letterbox lb = detail::currentLetterbox();
        EXPECT_NEAR(lb.scale, c.scale, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(lb.offsetX, c.offX, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(lb.offsetY, c.offY, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(visibleContentWidth(), c.visW, 1e-2) << c.w << "x" << c.h;
        EXPECT_NEAR(visibleContentHeight(), c.visH, 1e-2) << c.w << "x" << c.h;
        EXPECT_NEAR(contentScale(), c.scale, 1e-3);
        EXPECT_EQ(screenPixelHeight(), c.h);
        // What is drawn in the margins shows: above the content area on the tall phone,
        // left of it on the tablet.
        auto above = newRect(&stage(), 160, -10, 20, 20);
        auto left = newRect(&stage(), -10, 240, 20, 20);
        // Both squares are 20 points wide and centred 10 points outside the content area, so they
        // reach from -20 to 0 and lie wholly in the margin.
        above->fill = left->fill = {255, 0, 0};
        if (lb.offsetY > 0) {
            // Samples 5 points above the content area, well inside the square. On the tall phone
            // that is 360 - 5 * 3.375 = 343.1, so row 343.
            EXPECT_EQ(pixel(c.w / 2, static_cast<int>(lb.offsetY - 5 * lb.scale)), 0xFF0000u);
        }
        if (lb.offsetX > 0) {
            EXPECT_EQ(pixel(static_cast<int>(lb.offsetX - 5 * lb.scale), c.h / 2), 0xFF0000u);
        }
        shutdown();
    }
}

// The colour tells which file was chosen: red for the plain one, green for the "@2x" one. The
// cases close in on the limit from both sides: 508 / 320 = 1.5875 still takes the plain file,
// while 512 / 320 = 1.6 already takes the larger one.
TEST_F(RuntimeTest, HighResolutionImagesFromScaleOnePointSix) {
    paintPng(res / "images" / "tile.png", {255, 0, 0}, 32, 48);
    paintPng(res / "images" / "tile@2x.png", {0, 255, 0}, 64, 96);
    struct Case {
        int w, h;
        uint32_t want;
    } cases[] = {{320, 480, 0xFF0000}, {480, 720, 0xFF0000}, {508, 762, 0xFF0000},
                 {512, 768, 0x00FF00}, {640, 960, 0x00FF00}, {1080, 2340, 0x00FF00}};
    for (const auto& c : cases) {
        ASSERT_TRUE(start(c.w, c.h));
        auto img = newImage(&stage(), "images/tile.png", 100, 100);
        img->x = 160;
        img->y = 240;
        EXPECT_TRUE(img->loaded());
        EXPECT_EQ(pixel(c.w / 2, c.h / 2), c.want) << c.w << "x" << c.h;
        shutdown();
    }
    // Only the 1x file: used on a 2x screen too.
    fs::remove(res / "images" / "tile@2x.png");
    // The engine is booted afresh after the larger file is deleted, so the choice is made from
    // what is in the folder now.
    ASSERT_TRUE(start(640, 960));
    auto img = newImage(&stage(), "images/tile.png", 100, 100);
    img->x = 160;
    img->y = 240;
    EXPECT_EQ(pixel(320, 480), 0xFF0000u);
}

TEST_F(RuntimeTest, RoundedCornersCutTheImageAndKeepTheRest) {
    paintPng(res / "images" / "tile.png", {255, 0, 0}, 64, 96);  // drawn square below
    paintPng(res / "images" / "photo.png", {255, 0, 0}, 64, 96);
    paintPng(res / "images" / "green.png", {0, 255, 0}, 64, 96);
    ASSERT_TRUE(start(320, 480));  // one device pixel per point
    auto back = newRect(&stage(), 160, 240, 320, 480);
    back->fill = {0, 0, 255};
    auto img = newImage(&stage(), "images/tile.png", 100, 100);
    img->x = 160;
    img->y = 240;
    EXPECT_EQ(pixel(111, 191), 0xFF0000u);  // square: the corner pixel is the image's
    // The image covers 110..210 by 190..290. With radius 20 the top left arc is centred on (130,
    // 210), and pixel (111, 191) is about 26 away from that centre, so it is cut. Pixels (160,
    // 193) and (113, 240) lie beside the straight edges and stay.
    roundCorners(*img, 20);
    EXPECT_TRUE(img->loaded());
    EXPECT_EQ(pixel(111, 191), 0x0000FFu);  // cut away: the background shows
    EXPECT_EQ(pixel(209, 289), 0x0000FFu);
    EXPECT_EQ(pixel(160, 193), 0xFF0000u);  // the straight edges stay
    EXPECT_EQ(pixel(113, 240), 0xFF0000u);
    EXPECT_EQ(pixel(160, 240), 0xFF0000u);
    // Another image of the same file keeps its square corners.
    auto square = newImage(&stage(), "images/tile.png", 100, 100);
    square->x = 160;
    square->y = 240;
    // The square copy lies on top of the rounded one, so red in this corner shows that the
    // rounding belongs to the one image and not to the picture they share.
    EXPECT_EQ(pixel(111, 191), 0xFF0000u);
    square->removeSelf();
    img->removeSelf();
    // Rounded right after it is made (as the level's photos are), an image's file is read
    // once, at its first draw: what the file holds then shows, and later changes do not.
    auto photo = newImage(&stage(), "images/photo.png", 100, 100);
    photo->x = 160;
    photo->y = 240;
    roundCorners(*photo, 20);
    // The file was red when the image was made and rounded. Had either step decoded it, the centre
    // would be red below instead of green.
    fs::copy_file(res / "images" / "green.png", res / "images" / "photo.png",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(pixel(111, 191), 0x0000FFu);
    EXPECT_EQ(pixel(160, 240), 0x00FF00u);
    // The file turns red again after the first draw, so the green still seen afterwards can only
    // come from the picture already decoded.
    fs::copy_file(res / "images" / "tile.png", res / "images" / "photo.png",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(pixel(113, 240), 0x00FF00u);
}

TEST_F(RuntimeTest, APictureDecodedAheadShowsAsOneDecodedAtItsDraw) {
    paintPng(res / "images" / "photo.png", {0, 255, 0}, 64, 96);
    // The second image gets a file name of its own, so the decode asked for the first one is not a
    // decode of its file too.
    fs::copy_file(res / "images" / "photo.png", res / "images" / "other.png");
    ASSERT_TRUE(start(320, 480));
    auto group = newGroup(&stage());
    auto ahead = newImage(group.get(), "images/photo.png", 100, 100);
    roundCorners(*ahead, 20);
    ahead->x = 100;
    ahead->y = 240;
    auto plain = newImage(group.get(), "images/other.png", 100, 100);
    roundCorners(*plain, 20);
    plain->x = 220;
    plain->y = 240;
    detail::setDecodeAheadWhenHeadless(true);
    decodeAhead(*ahead);  // the worker may or may not have begun when the frame is drawn
    EXPECT_EQ(pixel(100, 240), 0x00FF00u);
    EXPECT_EQ(pixel(220, 240), 0x00FF00u);
    // Both points are 49 left of and 49 above the centre of their image, (100, 240) and (220,
    // 240), so they compare the same spot of the two rounded corners.
    EXPECT_EQ(pixel(51, 191), pixel(171, 191));  // both corners cut alike
    // A file that only looks like a picture draws the neutral card and says so once.
    {
        // The unnamed stream is destroyed at the end of this statement, so the bytes are on disk
        // before the image below is made.
        std::ofstream(res / "images" / "cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\n cut short";
    }
    auto cut = newImage(group.get(), "images/cut.png", 60, 60);
    cut->x = 160;
    cut->y = 100;
    // Before any decoding the image counts as loaded, since the file is there and starts like a
    // picture. Only the failed decode turns the answer to false, as checked at the end.
    EXPECT_TRUE(cut->loaded());
    decodeAhead(*group);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pixel(160, 100), 0xC8C8C4u);
    // The second draw is needed for the log check: a failure reported at each draw would leave the
    // line in the log twice.
    EXPECT_EQ(pixel(160, 100), 0xC8C8C4u);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "Image images/cut.png could not be loaded\n";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    EXPECT_FALSE(cut->loaded());
    // The switch is not part of the options given to start(), so the test puts it back itself for
    // the tests that follow in this process.
    detail::setDecodeAheadWhenHeadless(false);
}

TEST_F(RuntimeTest, AMissingImageDrawsANeutralCard) {
    ASSERT_TRUE(start(640, 960));
    auto img = newImage(&stage(), "images/none.png", 100, 100);
    img->x = 160;
    img->y = 240;
    EXPECT_FALSE(img->loaded());
    // The requested size holds even without a picture, so a layout built around the image does not
    // shift.
    EXPECT_EQ(img->width(), 100);
    EXPECT_EQ(pixel(320, 480), 0xC8C8C4u);
    auto bad = newImage(&stage(), "../../etc/passwd", 10, 10);
    EXPECT_FALSE(bad->loaded());
}

TEST_F(RuntimeTest, OpacityScaleAndRotationAreDrawn) {
    ASSERT_TRUE(start(640, 960));
    auto back = newRect(&stage(), 160, 240, 320, 480);
    back->fill = {0, 0, 0};
    auto g = newGroup(&stage());
    // The fade is set on the group and must reach its child: white at half strength over black is
    // 127.5, hence 128 with a tolerance of 2.
    g->alpha = 0.5f;
    auto r = newRect(g.get(), 160, 240, 100, 10);
    r->fill = {255, 255, 255};
    uint32_t half = pixel(320, 480);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 2);
    // At two pixels per point the bar is 200 by 20 pixels. Turned upright, it reaches 100 pixels
    // up and down but only 10 to the sides, so a point 80 pixels below the centre is inside and
    // one 80 pixels to the right is outside.
    r->rotation = 90;  // now a tall bar
    EXPECT_NE(pixel(320, 480 + 80), 0u);
    EXPECT_EQ(pixel(320 + 80, 480), 0u);
    g->visible = false;
    EXPECT_EQ(pixel(320, 480), 0u);
}

TEST_F(RuntimeTest, AFrameIsDrawnAgainOnlyWhenSomethingLooksDifferent) {
    ASSERT_TRUE(start(640, 960));
    auto g = newGroup(&stage());
    auto r = newRect(g.get(), 160, 240, 100, 10);
    auto t = newText(g.get(), "Oyna", 160, 100, "", 20);
    auto img = newImage(g.get(), "images/none.png", 20, 20);
    // Filled by "a new object" and used by "an object removed", so those two changes must stay in
    // that order in the table.
    std::shared_ptr<Rect> extra;
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a move", [&] { r->x += 0.5f; }},
        {"a fade", [&] { g->alpha = 0.9f; }},
        {"a scale", [&] { t->xScale = 1.1f; }},
        {"a rotation", [&] { img->rotation = 3; }},
        {"a new text", [&] { t->setText("Mağaza"); }},
        {"a colour",
         [&] {
             r->fill = {10, 20, 30};
         }},
        {"an outline", [&] { r->strokeWidth = 2; }},
        {"another image", [&] { img->file = "images/other.png"; }},
        {"hiding", [&] { t->visible = false; }},
        {"a new object", [&] { extra = newRect(&stage(), 10, 10, 5, 5); }},
        {"an object removed", [&] { extra->removeSelf(); }},
        {"the window asking", [&] { detail::requestRedraw(); }},
    };
    for (const auto& c : changes) {
        // Drawing sets the state that later checks compare with, so a change is not mixed up with
        // the one before it.
        detail::drawFrame();
        EXPECT_FALSE(detail::frameChanged()) << "still, before " << c.what;
        step(1000.0 / 60, false);  // time passing alone changes nothing
        EXPECT_FALSE(detail::frameChanged()) << "still, before " << c.what;
        c.apply();
        EXPECT_TRUE(detail::frameChanged()) << c.what;
    }
    // A change under a hidden parent shows nothing.
    detail::drawFrame();
    g->visible = false;
    // This draw takes in the hiding itself. Without it the next check would see the group
    // disappear and not test the move under it.
    detail::drawFrame();
    r->x += 5;
    EXPECT_FALSE(detail::frameChanged());
    // A running tween keeps the frames coming.
    g->visible = true;
    TweenParams p;
    p.time = 100;
    p.x = 200;
    tween(r, p);
    // Takes in the group becoming visible and the earlier move of 5 points, so only the tween's
    // first step can make the next check true.
    detail::drawFrame();
    step(1000.0 / 60, false);
    EXPECT_TRUE(detail::frameChanged());
}

TEST_F(RuntimeTest, ScreenshotAndGroupJpegHaveTheirSizes) {
    ASSERT_TRUE(start(1080, 2340));
    auto g = newGroup(&stage());
    auto r = newRect(g.get(), 160, 240, 100, 50);
    r->fill = {10, 200, 30};
    newText(g.get(), "Vizbo", 160, 240, "", 16);
    fs::path shot = dir / "shot.png", jpg = dir / "group.jpg";
    ASSERT_TRUE(screenshot(shot.string()));
    int w = 0, h = 0;
    ASSERT_TRUE(imageFileSize(shot.string(), w, h));
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 2340);
    ASSERT_TRUE(g->saveJpeg(jpg.string()));
    ASSERT_TRUE(imageFileSize(jpg.string(), w, h));
    // A group is saved at its own bounds in device pixels, not at the size of the screen: 100
    // points are 337.5 pixels here and 50 are 168.75, with 2 pixels allowed for rounding. The text
    // must stay inside the rectangle or it would widen the bounds.
    EXPECT_NEAR(w, 100 * 3.375, 2);
    EXPECT_NEAR(h, 50 * 3.375, 2);
}

TEST_F(RuntimeTest, TextIsMeasuredTheSameAtEveryDensity) {
    float w1 = 0, w2 = 0;
    for (int k : {1, 3}) {
        ASSERT_TRUE(start(320 * k, 480 * k));
        auto t = newText(&stage(), "Harfleri seç", 160, 240, "", 20);
        (k == 1 ? w1 : w2) = t->width();
        shutdown();
    }
    // Guards the comparison below, which two widths of zero would also pass.
    EXPECT_GT(w1, 50);
    EXPECT_NEAR(w1, w2, w1 * 0.05);
}

TEST_F(RuntimeTest, ParagraphPicksTheLargestSizeThatFits) {
    ASSERT_TRUE(start(640, 960));
    ParagraphParams p;
    p.text = "Dört fotoğraf tek bir kelimeyi anlatıyor. Harflere dokunarak kelimeyi yaz.";
    p.sizes = {18, 20};
    p.width = 260;
    p.height = 80;
    p.lineSpacing = -2;
    auto para = newParagraph(&stage(), p);
    ASSERT_GE(para->numChildren(), 2);
    // The cast relies on a paragraph holding its lines as Text children, one for each line.
    auto* first = static_cast<Text*>(para->children()[0].get());
    EXPECT_LE(para->height(), 80.01f);
    for (auto& c : para->children()) {
        EXPECT_LE(c->width(), 260.01f);
        EXPECT_EQ(c->x, 0);  // centred lines
    }
    // Tighter box: a smaller size or the same with fewer lines.
    p.height = 30;
    auto small = newParagraph(&stage(), p);
    auto* sfirst = static_cast<Text*>(small->children()[0].get());
    EXPECT_LE(sfirst->size, first->size);
    // The box is now 30 points high instead of 80, and the smaller of the two sizes is the one
    // expected.
    EXPECT_EQ(sfirst->size, 18);
    // Every word is kept, in order.
    std::string joined;
    for (auto& c : para->children())
        joined += (joined.empty() ? "" : " ") + static_cast<Text*>(c.get())->text();
    // The lines are joined with one space where the paragraph broke them. This equals the source
    // text only if no word was lost, repeated or moved and no line keeps a space at its end.
    EXPECT_EQ(joined, p.text);
}

TEST_F(RuntimeTest, TypedTextArrivesOneCharacterAtATime) {
    ASSERT_TRUE(start(640, 960));
    std::vector<std::string> got;
    TextListenerId id = addTextListener([&](const std::string& t) { got.push_back(t); });
    // The text is split by character and not by byte: "ç" takes two bytes in UTF-8 but arrives in
    // one call.
    injectText("çay");
    injectKey("backspace");
    EXPECT_EQ(got, (std::vector<std::string>{"ç", "a", "y", "\b"}));
    removeTextListener(id);
    injectText("x");
    EXPECT_EQ(got.size(), 4u);
    // Key listeners: newest first; the first that handles stops the others.
    std::vector<std::string> keys;
    addKeyListener([&](const KeyEvent& e) {
        keys.push_back("old");
        return e.key == Key::Back;
    });
    KeyListenerId top = addKeyListener([&](const KeyEvent& e) {
        keys.push_back(e.phase == KeyPhase::Down ? "new-down" : "new-up");
        return false;
    });
    injectKey("back");
    // One injected key is a press followed by a release. The newer listener returns false both
    // times, so the older one is asked as well.
    EXPECT_EQ(keys, (std::vector<std::string>{"new-down", "old", "new-up", "old"}));
    removeKeyListener(top);
}

// A small scene of this test: a random layout, a button that starts tweens and a
// timer, and published state.
class DemoScene : public Scene {
  public:
    // The dots take their places and colours from the engine's random numbers, so the seed decides
    // the layout. The label and background are fixed, which lets a script find the same button
    // under any seed.
    void create() override {
        auto bg = newRect(&view(), 160, 240, 420, 576);
        bg->fill = {40, 60, 90};
        for (int i = 0; i < 5; ++i) {
            auto r = newRect(&view(), static_cast<float>(randomInt(20, 300)),
                             static_cast<float>(randomInt(60, 200)), 30, 30);
            r->fill = {200, 120, static_cast<uint8_t>(randomInt(0, 255))};
            r->name = "dot";
        }
        auto label = newText(&view(), "Başla", 160, 380, "Impressed", 28);
        label->addTouchListener([this, label](DisplayObject&, const Touch& t) {
            // Returning true for the other phases claims the touch while leaving the action to the
            // release, so one tap counts once.
            if (t.phase != Phase::Ended) return true;
            ++taps;
            publishState("taps", taps);
            TweenParams p;
            p.time = 300;
            p.easing = Easing::InOutQuad;
            p.y = 300;
            p.alpha = 0.5f;
            tween(label, p);
            // The alert opens while the 300 ms tween is still running, which lets a dump catch
            // both at once. The callbacks capture nothing, so they do not depend on the scene
            // being alive.
            after(200, [] {
                showAlert("Tebrikler", "Bir adım daha.", {"Tamam", "Devam"},
                          [](int b) { publishState("answer", b); });
            });
            return true;
        });
        publishState("levelState", "main");
    }
    int taps = 0;
};

TEST_F(RuntimeTest, AScriptRunsTheSameTwiceWithOneSeed) {
    fs::path script = dir / "run.txt";
    // The tap comes at 100 ms, the alert at 300 and the first dump at 350. The last line is not a
    // valid command: the script returns 0 only if "quit" stops the reading before it.
    std::string body =
        "# a short journey\n"
        "wait 100\n"
        "tap-text Başla\n"
        "wait 250   # the alert comes after 200 ms\n"
        "dump " +
        (dir / "mid.json").string() +
        "\n"
        "alert Devam\n"
        "wait 100\n"
        "tap 10 10\n"
        "dump " +
        (dir / "end.json").string() +
        "\n"
        "screenshot " +
        (dir / "end.png").string() +
        "\n"
        "quit\n"
        "bogus line after quit\n";
    writeAll(script, body);
    std::vector<std::string> runs;
    for (uint64_t seed : {7, 7, 8}) {
        ASSERT_TRUE(start(640, 960, seed));
        registerScene("demo", [] { return std::make_shared<DemoScene>(); });
        gotoScene("demo");
        EXPECT_EQ(runScript(script.string()), 0);
        // The dumps are read at once because the next run writes to the same paths.
        runs.push_back(readAll(dir / "mid.json") + readAll(dir / "end.json"));
        shutdown();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);  // the layout follows the seed

    // The files now hold the last run, the one with seed 8. That does no harm, as the checks below
    // look at nothing that depends on the layout.
    auto mid = nlohmann::json::parse(readAll(dir / "mid.json"));
    EXPECT_EQ(mid["time"], 350);
    EXPECT_EQ(mid["scene"], "demo");
    EXPECT_TRUE(mid["overlay"].is_null());
    EXPECT_EQ(mid["alert"]["title"], "Tebrikler");
    EXPECT_EQ(mid["alert"]["buttons"], nlohmann::json({"Tamam", "Devam"}));
    EXPECT_EQ(mid["state"]["taps"], 1);
    EXPECT_EQ(mid["state"]["levelState"], "main");
    int dots = 0;
    bool sawButton = false;
    for (auto& o : mid["objects"]) {
        if (o.value("name", "") == "dot") ++dots;
        if (o.value("text", "") == "Başla") {
            sawButton = true;
            EXPECT_FALSE(o["touchable"]);  // under the alert
            // At 350 ms the tween is 250 of 300 ms along. The easing gives 1 - 2 * (1/6)^2 =
            // 0.944, so the label has moved 75.6 of its 80 points and stands near 304.4.
            EXPECT_NEAR(o["y"].get<double>(), 380 - 80 * ease(Easing::InOutQuad, 250.0 / 300), 1.0);
        }
    }
    EXPECT_EQ(dots, 5);
    EXPECT_TRUE(sawButton);
    auto end = nlohmann::json::parse(readAll(dir / "end.json"));
    EXPECT_TRUE(end["alert"].is_null());
    // Buttons are numbered from 1, so "Devam", the second, answers 2.
    EXPECT_EQ(end["state"]["answer"], 2);
    EXPECT_EQ(end["objects"][0]["kind"], "group");  // the scene's view, then its background
    EXPECT_EQ(end["objects"][1]["kind"], "rect");
    EXPECT_EQ(end["objects"][1]["width"], 420);
    int w = 0, h = 0;
    EXPECT_TRUE(imageFileSize((dir / "end.png").string(), w, h));
    EXPECT_EQ(w, 640);
}

TEST_F(RuntimeTest, ScriptErrorsGiveTheLineAndStatusTwo) {
    struct Case {
        std::string script, message;
    } cases[] = {
        {"wait 10\nfly away\n", ":2: unknown command \"fly\""},
        {"tap-text Yok\n", ":1: no visible text \"Yok\""},
        {"\n# only a comment\nalert Tamam\n", ":3: no alert open"},
        {"wait soon\n", ":1: wait takes a whole number of milliseconds"},
        {"tap 10 soon\n", ":1: not a number: soon"},
        {"tap 10\n", ":1: tap takes 2 arguments"},
    };
    // One boot serves the whole table, so a script that failed must leave the engine able to run
    // the next one.
    ASSERT_TRUE(start(640, 960));
    for (const auto& c : cases) {
        fs::path script = dir / "bad.txt";
        writeAll(script, c.script);
        ::testing::internal::CaptureStderr();
        int rc = runScript(script.string());
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 2) << c.script;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(runScript((dir / "missing.txt").string()), 2);
}

TEST_F(RuntimeTest, SystemInformationFollowsTheOptions) {
    ASSERT_TRUE(start(640, 1136, 1, "iPhone"));
    EXPECT_TRUE(isSimulator());
    EXPECT_EQ(deviceModel(), "iPhone");
    EXPECT_EQ(platformName(), "iPhone OS");
    EXPECT_EQ(screenPixelWidth(), 640);
    EXPECT_EQ(screenPixelHeight(), 1136);
    shutdown();
    ASSERT_TRUE(start(640, 960, 1, ""));
    EXPECT_EQ(deviceModel(), "Desktop");
    EXPECT_NE(platformName(), "iPhone OS");
}

TEST_F(RuntimeTest, AssetChecksOnTheGameFont) {
    // Only the resource folder changes. The data folder stays under the temporary directory, which
    // is the only one removed at the end, so the real assets are left alone.
    res = VIZBO_ASSETS_DIR;
    ASSERT_TRUE(start(640, 960));
    if (!fileExists(pathFor("fonts/Impressed.ttf", BaseDir::Resource))) GTEST_SKIP() << "no game font yet";
    for (uint32_t cp : {U'a', U'ş', U'ğ', U'İ', U'ı', U'Ö'}) EXPECT_TRUE(fontHasGlyph("Impressed", cp)) << cp;
    EXPECT_FALSE(fontHasGlyph("NoSuchFont", U'a'));  // not the fallback's glyphs
    int w = 0, h = 0;
    EXPECT_FALSE(imageFileSize((dir / "none.png").string(), w, h));
}

TEST_F(RuntimeTest, TheWorldCanBeBootedSeveralTimes) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(start(640, 960));
        registerScene("demo", [] { return std::make_shared<DemoScene>(); });
        gotoScene("demo");
        advance(100);
        // The clock has to start from zero at each boot, or the second pass would read more than
        // 100.
        EXPECT_NEAR(now(), 100, 1e-6);
        float x, y;
        ASSERT_TRUE(findText("Başla", x, y));
        injectTap(x, y);
        // Runs past the 200 ms timer of the demo button, so the alert is open when the engine goes
        // down. The next pass must not inherit it, since an open alert would keep the label from
        // being touched.
        advance(300);
        EXPECT_TRUE(alertOpen());
        ASSERT_TRUE(screenshot((dir / "boot.png").string()));
        shutdown();
    }
}

TEST_F(RuntimeTest, FindTextPrefersALabelOnScreenOverOneParkedOffScreen) {
    ASSERT_TRUE(start(640, 960));
    auto onScreen = newText(&stage(), "İptal", 160, 300, "Impressed", 16);
    // A panel waiting off screen to the right, drawn above the visible label.
    auto parked = newText(&topLayer(), "İptal", 160 + 400, 300, "Impressed", 16);
    // The content area is 320 points wide, so the parked label at 560 is outside it. It is also in
    // the upper layer, so a search that went by drawing order alone would return it first.
    float x = 0, y = 0;
    ASSERT_TRUE(findText("İptal", x, y));
    EXPECT_NEAR(x, 160, 0.5);
    onScreen->removeSelf();
    ASSERT_TRUE(findText("İptal", x, y));  // only the parked one is left: still found
    EXPECT_NEAR(x, 560, 0.5);
    EXPECT_FALSE(findText("Yok", x, y));
}

}  // namespace
