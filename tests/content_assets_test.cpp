// The interface assets the game loads by name: every image in its normal and "@2x" size, the
// twenty sound effects and the game font. A missing or broken file here shows up in play as a
// blank button, a silent tap or boxes instead of Turkish letters, so each is opened for real.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "engine/runtime.h"

namespace fs = std::filesystem;

namespace {

const std::string kAssets = VIZBO_ASSETS_DIR;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ImageCase {
    const char* file;  // under images/
    int w, h;          // points, the largest size the scenes draw it at
};

// bg is shown at 576x576 in the level and 420x576 on the title; title.png is the logo at
// 290x290 and the 96x96 cover card; optbg backs the 300x420 hint menu and two smaller panels;
// green_btn's largest use is the 240x64 hint row, red_btn's the 160x50 cancel row; coinup is
// 22x26 in the top bar and 20x24 in the hint rows.
const ImageCase kImages[] = {
    {"bg.jpg", 576, 576},    {"title.png", 290, 290},  {"inset.png", 26, 32},      {"frame.png", 103, 103},
    {"optbg.png", 300, 420}, {"cluebg.png", 300, 220}, {"green_btn.png", 240, 64}, {"red_btn.png", 160, 50},
    {"coin.png", 36, 40},    {"coinup.png", 22, 26},   {"bomb.png", 44, 44},       {"fb.png", 44, 44},
    {"back.png", 38, 27},    {"banner.png", 384, 50},  {"topbar.png", 390, 46},    {"ad.jpg", 320, 480},
};

std::string hiResName(const std::string& file) {
    auto dot = file.rfind('.');
    return file.substr(0, dot) + "@2x" + file.substr(dot);
}

bool hasPngSignature(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}
bool hasJpegSignature(const std::string& bytes) {
    return bytes.rfind("\xff\xd8\xff", 0) == 0;
}

// Walks an MPEG-1 Layer III stream frame by frame (after an optional ID3v2 tag) and gives the
// number of audio samples it holds; -1 when a header is broken or a frame runs past the end.
// A file that merely starts with the right two bytes does not pass this.
long mp3Samples(const std::string& b, int& sampleRate) {
    size_t pos = 0;
    if (b.size() >= 10 && b.compare(0, 3, "ID3") == 0) {
        size_t tag = (size_t(b[6] & 0x7f) << 21) | (size_t(b[7] & 0x7f) << 14) | (size_t(b[8] & 0x7f) << 7) |
                     size_t(b[9] & 0x7f);
        pos = 10 + tag;
    }
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    long frames = 0;
    sampleRate = 0;
    while (pos + 4 <= b.size()) {
        auto u = [&](size_t i) { return static_cast<unsigned char>(b[pos + i]); };
        if (b.size() - pos == 128 && b.compare(pos, 3, "TAG") == 0) break;  // ID3v1 at the end
        bool sync = u(0) == 0xff && (u(1) & 0xe0) == 0xe0;
        bool mpeg1Layer3 = ((u(1) >> 3) & 3) == 3 && ((u(1) >> 1) & 3) == 1;
        int bitrate = kBitrates[u(2) >> 4];
        int rate = kRates[(u(2) >> 2) & 3];
        if (!sync || !mpeg1Layer3 || bitrate == 0 || rate == 0) return -1;
        if (sampleRate != 0 && rate != sampleRate) return -1;
        sampleRate = rate;
        size_t length = 144000u * unsigned(bitrate) / unsigned(rate) + ((u(2) >> 1) & 1);
        if (pos + length > b.size()) return -1;
        pos += length;
        ++frames;
    }
    bool wholeFrames = pos == b.size() || (b.size() - pos == 128 && b.compare(pos, 3, "TAG") == 0);
    return frames > 0 && wholeFrames ? frames * 1152 : -1;
}

struct SoundCase {
    const char* file;  // under sounds/
    double minSeconds, maxSeconds;
};

// Touches are short pops, swipes short swishes, the applause about two and a half seconds.
const SoundCase kSounds[] = {
    {"right.mp3", 0.3, 2.0},   {"wrong.mp3", 0.2, 1.2},    {"sweep.mp3", 0.3, 2.0},
    {"ring.mp3", 0.3, 2.0},    {"touch1.mp3", 0.02, 0.3},  {"touch3.mp3", 0.02, 0.3},
    {"touch4.mp3", 0.02, 0.3}, {"touch5.mp3", 0.02, 0.3},  {"touch2.mp3", 0.02, 0.3},
    {"coinup.mp3", 0.1, 1.0},  {"hintup.mp3", 0.1, 1.5},   {"w1.mp3", 0.1, 0.6},
    {"w4.mp3", 0.1, 0.6},      {"w2.mp3", 0.1, 0.6},       {"w3.mp3", 0.1, 0.6},
    {"w5.mp3", 0.1, 0.6},      {"w6.mp3", 0.1, 0.6},       {"spent.mp3", 0.1, 1.2},
    {"whoosh.mp3", 0.2, 1.2},  {"applause.mp3", 2.2, 3.0},
};

// The Turkish alphabet in both cases; I/ı and İ/i are separate letters.
const char32_t kTurkishLetters[] = U"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZabcçdefgğhıijklmnoöprsştuüvyz";

class AssetsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string tmpl = (fs::temp_directory_path() / "vizbo-assets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dataDir = tmpl;
        eng::Options options;
        options.headless = true;
        options.dataDir = dataDir;
        options.resourceDir = kAssets;
        ASSERT_TRUE(eng::init(options));
    }
    static void TearDownTestSuite() {
        eng::shutdown();
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    static inline std::string dataDir;
};

TEST_F(AssetsTest, EveryImageDecodesInItsSizeAndAtExactlyTwiceThat) {
    for (const auto& c : kImages) {
        SCOPED_TRACE(c.file);
        std::string normal = kAssets + "/images/" + c.file;
        std::string hiRes = kAssets + "/images/" + hiResName(c.file);
        int w = 0, h = 0;
        ASSERT_TRUE(eng::imageFileSize(normal, w, h)) << "does not decode: " << normal;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        int w2 = 0, h2 = 0;
        ASSERT_TRUE(eng::imageFileSize(hiRes, w2, h2)) << "does not decode: " << hiRes;
        EXPECT_EQ(w2, 2 * w);
        EXPECT_EQ(h2, 2 * h);
        // The extension tells the truth about the format, in both sizes.
        bool png = std::string(c.file).ends_with(".png");
        for (const auto& path : {normal, hiRes}) {
            std::string bytes = readAll(path);
            EXPECT_TRUE(png ? hasPngSignature(bytes) : hasJpegSignature(bytes)) << path;
        }
    }
}

TEST_F(AssetsTest, BrokenImageFilesAreNotTakenForImages) {
    // The decode check above has to be able to fail: a cut-off PNG and a sound are refused.
    std::string bytes = readAll(kAssets + "/images/title.png");
    ASSERT_GT(bytes.size(), 200u);
    std::string cut = dataDir + "/cut.png";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 200);
    int w = -1, h = -1;
    EXPECT_FALSE(eng::imageFileSize(cut, w, h));
    EXPECT_FALSE(eng::imageFileSize(kAssets + "/sounds/right.mp3", w, h));
    EXPECT_FALSE(eng::imageFileSize(kAssets + "/images/no-such.png", w, h));
}

TEST_F(AssetsTest, EverySoundIsAWholeMp3OfAFittingLength) {
    for (const auto& c : kSounds) {
        SCOPED_TRACE(c.file);
        std::string bytes = readAll(kAssets + "/sounds/" + c.file);
        ASSERT_FALSE(bytes.empty()) << "missing or empty";
        auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_TRUE(bytes.rfind("ID3", 0) == 0 || (u(0) == 0xff && (u(1) & 0xe0) == 0xe0))
            << "starts with neither an ID3 tag nor an MP3 frame";
        int rate = 0;
        long samples = mp3Samples(bytes, rate);
        ASSERT_GT(samples, 0) << "not a well-formed MPEG-1 Layer III stream";
        double seconds = double(samples) / rate;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
    }
}

TEST_F(AssetsTest, Mp3CheckRefusesACutOffStream) {
    std::string bytes = readAll(kAssets + "/sounds/applause.mp3");
    ASSERT_GT(bytes.size(), 1000u);
    int rate = 0;
    EXPECT_EQ(mp3Samples(bytes.substr(0, bytes.size() - 7), rate), -1);
    EXPECT_EQ(mp3Samples("ID3", rate), -1);
    EXPECT_EQ(mp3Samples(std::string(400, '\xff'), rate), -1);
}

TEST_F(AssetsTest, GameFontHasEveryTurkishLetterAndThePunctuationOfTheTexts) {
    ASSERT_TRUE(fs::is_regular_file(kAssets + "/fonts/Impressed.ttf"));
    for (char32_t c : std::u32string_view(kTurkishLetters))
        EXPECT_TRUE(eng::fontHasGlyph("Impressed", uint32_t(c))) << "U+" << std::hex << uint32_t(c);
    // Digits and the signs that labels use: "Süre: 0:01:15", "150 -> Video İzle",
    // "Çarpı/Çapraz", "Yükleniyor...", "Takıldın mı?", "Hoş geldin!".
    for (char c : std::string("0123456789:->/.?!%, "))
        EXPECT_TRUE(eng::fontHasGlyph("Impressed", uint32_t(c))) << "'" << c << "'";
    // The check can fail: the font has no Thai.
    EXPECT_FALSE(eng::fontHasGlyph("Impressed", 0x0E01));
}

TEST_F(AssetsTest, FontLicenceShipsWithTheFont) {
    std::string licence = readAll(kAssets + "/fonts/OFL.txt");
    EXPECT_NE(licence.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    std::string credits = readAll(kAssets + "/CREDITS.md");
    EXPECT_NE(credits.find("CC-BY 4.0"), std::string::npos);
    EXPECT_NE(credits.find("SIL Open Font License"), std::string::npos);
}

}  // namespace
