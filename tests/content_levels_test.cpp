// The built-in level table as committed (every record, every photo) and the level lookup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "content/data.h"
#include "content/lookup.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "storage/coffer.h"
#include "storage/download_box.h"
#include "util/gamerand.h"
#include "util/utf8.h"

namespace fs = std::filesystem;
using content::LevelRecord;

namespace {

// Points the resource directory at the committed assets and the documents directory at a
// fresh folder, once for the whole program.
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's files.
        dataDir_ = fs::temp_directory_path() / ("vizbo-content-test-" + std::to_string(getpid()));
        fs::create_directories(dataDir_);
        eng::detail::configurePaths(VIZBO_ASSETS_DIR, dataDir_.string());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
    }

  private:
    fs::path dataDir_;
};
// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Turkish upper case of lower-case letters (i -> İ, ı -> I); other characters unchanged.
std::string turkishUpper(const std::string& text) {
    // Plain "i" has to be in this map: the ASCII branch below would turn it into "I", the capital
    // of the other Turkish letter. "kedi" becomes "KEDİ", not "KEDI".
    static const std::map<std::string, std::string> lower = {{"ç", "Ç"}, {"ğ", "Ğ"}, {"ı", "I"}, {"i", "İ"},
                                                             {"ö", "Ö"}, {"ş", "Ş"}, {"ü", "Ü"}};
    std::string out;
    for (const std::string& c : util::utf8::chars(text)) {
        auto it = lower.find(c);
        if (it != lower.end()) {
            // The map is tried before the ASCII range for that reason. Capitals, digits, signs and
            // emoji reach the last branch and are copied as they are.
            out += it->second;
        } else if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') {
            out += static_cast<char>(c[0] - 'a' + 'A');
        } else {
            out += c;
        }
    }
    return out;
}

// The result has at least one element. Neighbouring separators give empty pieces: "a  b" split at
// spaces gives "a", "" and "b", and an empty text gives one empty string. Callers that read lists
// have to skip or tolerate these.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out{""};
    for (char c : text) {
        if (c == by) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& answer) { return split(answer, ' '); }

// A record that passes even the strict check, for tests to spoil in one place. The clue stays the
// same whatever answer is given, because recordFaults does not hold the clue against the answer.
LevelRecord goodRecord(const std::string& answer = "KEDİ") {
    LevelRecord r;
    r.answer = answer;
    r.photoNames = {"1234_1", "1234_2", "1234_3", "1234_4"};
    r.clue = "4 harf, K ile başlıyor";
    return r;
}

// A box without a file, with a `data` list as the progress boxes hold them (none when
// `data` is null), seen through its typed view. Neither copied nor moved: the view
// points at the box.
template <typename View>
struct Held {
    // A null argument leaves the box without a "data" entry, while an empty JSON array gives it an
    // empty list. The lookup tests use both. The view is already built when this body fills the
    // box, so it must see later changes through its reference to the box.
    explicit Held(const nlohmann::json& data = nullptr) {
        if (!data.is_null()) box["data"] = data;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Lets a Held be passed directly where a function takes a const View&, so the tests need not
    // name the view.
    operator const View&() const { return view; }  // NOLINT(google-explicit-constructor)
    // Members are initialized in the order of declaration, and the view is built from the box, so
    // box has to stay first.
    storage::Coffer box;
    View view{box};
};
using Order = Held<storage::OrderBox>;
using Download = Held<storage::DownloadBox>;

// builtIn is the last level number served from the built-in table; passing another value moves
// that boundary.
storage::Coffer settingsBox(long long builtIn = 729) {
    storage::Coffer s;
    s["builtIn"] = builtIn;
    return s;
}

// The placeholder entry of the download box, then records from id `first` on.
nlohmann::json downloadList(int first, const std::vector<nlohmann::json>& records) {
    // Ids count from 1, so record k of the list gets id first + k, counting k from 0. With first =
    // 730 the list opens with 729 placeholders of seven empty strings, and the first real record
    // lands at index 729. With first = 1 there are no placeholders.
    nlohmann::json data = nlohmann::json::array();
    for (int i = 1; i < first; i++) data.push_back(nlohmann::json(std::vector<std::string>(7, "")));
    for (const auto& r : records) data.push_back(r);
    return data;
}

// Builds the eight values of a stored record in order: photo count, answer, the spare field, four
// photo names, clue. Tests that place two records pass different sets so that their photo names
// differ.
nlohmann::json downloaded(const std::string& answer, const std::string& set = "9001") {
    return nlohmann::json::array(
        {4, answer, "", set + "_1", set + "_2", set + "_3", set + "_4", "Bir ipucu"});
}

}  // namespace

// ---- The committed table ----------------------------------------------------------------

TEST(BuiltInTable, HoldsSevenHundredTwentyNineUsableRecords) {
    const content::LevelTable& table = content::data();
    ASSERT_TRUE(table.loaded);
    // ASSERT, because the loops below index the table and a table of the wrong size makes their
    // findings useless.
    ASSERT_EQ(table.levels.size(), 729u);
    for (size_t i = 0; i < table.levels.size(); i++) {
        const auto faults = content::recordFaults(table.levels[i], true);
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // for a record without faults.
        EXPECT_TRUE(faults.empty()) << "level " << i + 1 << ": " << faults.front();
        EXPECT_TRUE(table.usable[i]) << "level " << i + 1;
        EXPECT_EQ(table.levels[i].spare, "") << "level " << i + 1;
    }
    // Loaded once: the same object every time.
    EXPECT_EQ(&content::data(), &table);
}

TEST(BuiltInTable, AnswersAreVariedAndRepeatsStandFarApart) {
    const auto& levels = content::data().levels;
    ASSERT_EQ(levels.size(), 729u);
    std::map<std::string, std::vector<size_t>> uses;
    // The level numbers are appended in rising order. The distances below rely on that, since a
    // subtraction of unsigned values in the wrong order would wrap to a huge number and pass.
    for (size_t i = 0; i < levels.size(); i++) uses[levels[i].answer].push_back(i + 1);
    // Every picture of a level shows its answer, and too few answers have that many
    // pictures for 729 levels: the common ones come back, never sooner than 40 levels.
    EXPECT_GE(uses.size(), 200u);
    for (const auto& [answer, at] : uses) {
        EXPECT_LE(at.size(), 12u) << answer;
        // The loop starts at the second use, so an answer used once has no distance to check. An
        // answer at levels 10 and 50 just passes.
        for (size_t k = 1; k < at.size(); k++) EXPECT_GE(at[k] - at[k - 1], 40u) << answer;
    }
}

TEST(BuiltInTable, FirstLevelsAreShortSingleWords) {
    const auto& levels = content::data().levels;
    ASSERT_GE(levels.size(), 50u);
    for (size_t i = 0; i < 50; i++) {
        // Characters are counted, not bytes: "ÇAPRAZ" has 6 characters but takes 7 bytes, and
        // size() would reject it against the limit of 6.
        const long long n = util::utf8::len(levels[i].answer);
        EXPECT_EQ(levels[i].answer.find(' '), std::string::npos) << "level " << i + 1;
        EXPECT_GE(n, 3) << "level " << i + 1 << " " << levels[i].answer;
        EXPECT_LE(n, 6) << "level " << i + 1 << " " << levels[i].answer;
    }
}

TEST(BuiltInTable, TutorialLevelIsCaprazShownInRowThirteen) {
    const LevelRecord* first = content::data().find(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->answer, "ÇAPRAZ");
    EXPECT_EQ(first->clue, "6 harf, Ç ile başlıyor");
    // The photo order was chosen for this arrangement row.
    util::GameRand rand;
    // With seed 1 the first draw from 1 to 16 must stay 13. A change to the generator that alters
    // it would put the tutorial photos in other places than those TutorialPositionsShowTheirTitles
    // works out from row 13.
    rand.seed(1);
    EXPECT_EQ(rand.randInt(1, 16), 13);
}

TEST(BuiltInTable, CluesHelpWithoutGivingTheAnswerAway) {
    const auto& levels = content::data().levels;
    for (size_t i = 0; i < levels.size(); i++) {
        const std::string& clue = levels[i].clue;
        ASSERT_FALSE(clue.empty()) << "level " << i + 1;
        EXPECT_LE(util::utf8::len(clue), 80) << "level " << i + 1;
        // A clue equal to its own upper case has no lower-case letter in it, so it would be
        // shouted in capitals throughout.
        EXPECT_NE(turkishUpper(clue), clue) << "level " << i + 1 << ": clue not in mixed case";
        const std::string upper = turkishUpper(clue);
        for (const std::string& w : words(levels[i].answer)) {
            if (util::utf8::len(w) < 3) continue;  // "AT", "EV" stand inside ordinary words
            // Answers are in capitals, so the clue is raised to capitals before the search. The
            // match is on any part of the text, so an answer word with a Turkish suffix attached
            // is caught as well.
            EXPECT_EQ(upper.find(w), std::string::npos) << "level " << i + 1 << ": clue names " << w;
        }
    }
}

TEST(BuiltInTable, PhotoSetsAreFourDigitsAndNotShared) {
    const auto& levels = content::data().levels;
    std::set<std::string> sets;
    for (size_t i = 0; i < levels.size(); i++) {
        // The set is the part before the underscore, "1234" in "1234_1". Looking at the first
        // photo is enough, because the strict record check refuses photos from two sets.
        const std::string set = levels[i].photoNames[0].substr(0, levels[i].photoNames[0].find('_'));
        EXPECT_EQ(set.size(), 4u) << "level " << i + 1;
        EXPECT_TRUE(sets.insert(set).second) << "level " << i + 1 << " reuses set " << set;
    }
}

TEST(BuiltInTable, EveryPhotoIsAJpegOfBothSizes) {
    const auto& levels = content::data().levels;
    const fs::path dir = fs::path(VIZBO_ASSETS_DIR) / "photos";
    // Gathers each file name the table calls for. The folder listing at the end is compared with
    // it, so the test finds both absent photos and leftover ones.
    std::set<std::string> named;
    uintmax_t bytes = 0;
    for (size_t i = 0; i < levels.size(); i++) {
        for (const std::string& name : levels[i].photoNames) {
            // Each photo is needed twice, at 96 points and as "@2x" at 192. For 729 levels of four
            // photos that makes 5832 files.
            for (const auto& [suffix, side] :
                 {std::pair{std::string(""), 96}, std::pair{std::string("@2x"), 192}}) {
                const std::string file = name + suffix + ".jpg";
                named.insert(file);
                const std::string path = eng::pathFor("photos/" + file, eng::BaseDir::Resource);
                std::string head;
                // ASSERT stops the test at the first unreadable photo, since the header and size
                // checks that follow need its bytes.
                ASSERT_TRUE(eng::readFile(path, head)) << "level " << i + 1 << ": " << file << " missing";
                ASSERT_GE(head.size(), 3u) << file;
                EXPECT_EQ(head.substr(0, 3), std::string("\xFF\xD8\xFF")) << file << " is not a JPEG";
                bytes += head.size();
                int w = 0, h = 0;
                ASSERT_TRUE(eng::imageFileSize(path, w, h)) << file << " does not decode";
                EXPECT_EQ(w, side) << file;
                EXPECT_EQ(h, side) << file;
            }
        }
    }
    // The budget for all photos together is 40 MiB, which over 5832 files allows about 7 KiB each
    // on average.
    EXPECT_LT(bytes, 40u * 1024 * 1024);
    // Nothing stale ships beside them.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_TRUE(named.count(entry.path().filename().string())) << entry.path().filename() << " is unused";
    }
}

// The generator's record of each photo: its picture (the Twemoji file name), the style
// it is drawn in, the fingerprint of its source picture and the emoji.
struct Photo {
    // Filled from columns two to five of the manifest, in this order. Column one, the photo name,
    // becomes the key of the map.
    std::string picture, style, fingerprint, emoji;
};
std::vector<std::string> tabs(const std::string& line) { return split(line, '\t'); }
// Lines that do not have exactly five columns are passed over without a message, and a repeated
// name replaces the earlier entry. Both make the map smaller, which shows where a caller compares
// its size with the number of photos.
std::map<std::string, Photo> photoRecords() {
    std::map<std::string, Photo> photos;
    std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/../tools/levels/photo-manifest.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = tabs(line);
        if (f.size() == 5) photos[f[0]] = {f[1], f[2], f[3], f[4]};
    }
    return photos;
}
// The same manifest reduced to photo name and picture, for the test that has no use for style or
// fingerprint.
std::map<std::string, std::string> photoManifest() {
    std::map<std::string, std::string> pictures;
    for (const auto& [name, p] : photoRecords()) pictures[name] = p.picture;
    return pictures;
}

// Bits in which two 16-hex-digit fingerprints differ.
int fingerprintDistance(const std::string& a, const std::string& b) {
    // Goes digit by digit: each hex digit holds four bits, and XOR leaves a one wherever the two
    // differ. "f" against "0" gives 1111, so 4. A string shorter than 16 digits or a character
    // that is no hex digit throws.
    int d = 0;
    for (size_t i = 0; i < 16; i++) {
        const int x = std::stoi(a.substr(i, 1), nullptr, 16) ^ std::stoi(b.substr(i, 1), nullptr, 16);
        d += __builtin_popcount(static_cast<unsigned>(x));
    }
    return d;
}

TEST(BuiltInTable, FingerprintDistanceCountsDifferingBits) {
    EXPECT_EQ(fingerprintDistance("0000000000000000", "0000000000000000"), 0);
    EXPECT_EQ(fingerprintDistance("0000000000000000", "000000000000000f"), 4);
    EXPECT_EQ(fingerprintDistance("ffffffffffffffff", "0000000000000000"), 64);
    // Bits in the first and last digit are both counted, which shows that the loop covers the
    // whole string.
    EXPECT_EQ(fingerprintDistance("8000000000000001", "0000000000000000"), 2);
}

TEST(BuiltInTable, PicturesDifferWithinALevelAndAcrossLevels) {
    const auto photos = photoRecords();
    const auto& levels = content::data().levels;
    // Four photos for each of 729 levels make 2916 entries. This also catches manifest lines that
    // photoRecords passed over.
    ASSERT_EQ(photos.size(), levels.size() * 4);
    std::vector<std::set<std::string>> sets;
    std::map<std::string, std::vector<size_t>> byAnswer;
    for (size_t i = 0; i < levels.size(); i++) {
        std::set<std::string> set;
        std::set<std::string> styles;
        std::vector<std::string> prints;
        for (const std::string& name : levels[i].photoNames) {
            auto it = photos.find(name);
            ASSERT_NE(it, photos.end()) << name;
            set.insert(it->second.picture);
            styles.insert(it->second.style);
            // Fingerprints are compared only within the "3d" style. Level 1 may be drawn in
            // another style, and then adds nothing to the look-alike check.
            if (it->second.style == "3d") prints.push_back(it->second.fingerprint);
        }
        // A set drops duplicates, so fewer than four entries means that a picture came up twice in
        // the level.
        EXPECT_EQ(set.size(), 4u) << "level " << i + 1 << " shows one picture twice";
        EXPECT_EQ(styles.size(), 1u) << "level " << i + 1 << " mixes drawing styles";
        if (i > 0) {
            EXPECT_EQ(*styles.begin(), "3d") << "level " << i + 1;
        }
        // Near-identical source pictures (a man and a woman scientist drawn alike) would
        // show one thing twice; the JPEG bytes differ anyway, by their backgrounds.
        for (size_t a = 0; a < prints.size(); a++) {
            for (size_t b = a + 1; b < prints.size(); b++) {
                ASSERT_EQ(prints[a].size(), 16u) << "level " << i + 1;
                // Two pictures must differ in at least 7 of the 64 bits; a distance of 6 or less
                // counts as looking alike.
                EXPECT_GT(fingerprintDistance(prints[a], prints[b]), 6) << "level " << i + 1 << " shows two look-alikes";
            }
        }
        byAnswer[levels[i].answer].push_back(i);
        sets.push_back(set);
    }
    // No two levels show the same set, or three pictures of one: that would be one puzzle
    // twice. A repeat of an answer too shows at least two new pictures.
    for (size_t a = 0; a < sets.size(); a++) {
        // Starting at a + 1 takes each pair of levels once and keeps a level from being compared
        // with itself. For 729 levels that is 265,356 pairs.
        for (size_t b = a + 1; b < sets.size(); b++) {
            size_t shared = 0;
            // count() on a set gives 0 or 1, so the sum is the number of pictures the two levels
            // have in common.
            for (const std::string& p : sets[a]) shared += sets[b].count(p);
            EXPECT_LE(shared, 2u) << "levels " << a + 1 << " and " << b + 1;
        }
    }
}

// Pictures listed per word in a review file line "word: - bad... + good...".
std::map<std::string, std::set<std::string>> reviewMarks(char sign);
// Declared ahead because the next test uses both helpers, which are defined further down.
std::string withoutVariation(std::string text);

// Holds each photo against two lists: it must be among the pictures listed for the answer, and
// must not be one that the review marked with a minus for it.
TEST(BuiltInTable, EveryPictureShowsItsAnswer) {
    const auto photos = photoRecords();
    // The generator's list of the pictures that show each answer.
    std::map<std::string, std::set<std::string>> shows;
    std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/../tools/levels/answer-pictures.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = tabs(line);
        // A malformed line fails the test here, instead of being passed over as in photoRecords,
        // because a lost line would leave its answer without pictures.
        ASSERT_EQ(f.size(), 2u) << line;
        // An answer that appears on several lines collects the pictures of all of them, since the
        // same set is found again.
        std::set<std::string>& set = shows[f[0]];
        for (const std::string& w : words(f[1])) set.insert(w);
    }
    const auto bad = reviewMarks('-');
    // reviewMarks gives an empty map when its file cannot be read, and the check against marked
    // pictures would then pass without having tested anything.
    ASSERT_FALSE(bad.empty());
    const auto& levels = content::data().levels;
    // Starts at the second level. The tutorial pictures stand for their position titles rather
    // than for the answer, and TutorialPositionsShowTheirTitles checks them.
    for (size_t i = 1; i < levels.size(); i++) {
        const std::string& answer = levels[i].answer;
        ASSERT_TRUE(shows.count(answer)) << "level " << i + 1 << ": " << answer << " is no listed answer";
        const auto marked = bad.find(answer);
        for (const std::string& name : levels[i].photoNames) {
            const Photo& p = photos.at(name);
            EXPECT_TRUE(shows.at(answer).count(p.picture)) << "level " << i + 1 << ": " << p.emoji << " does not show " << answer;
            if (marked != bad.end()) {
                // The marks were stored without the presentation selector, so it has to come off
                // this emoji too, or the same picture could fail to match.
                EXPECT_FALSE(marked->second.count(withoutVariation(p.emoji)))
                    << "level " << i + 1 << ": " << p.emoji << " is marked as not showing " << answer;
            }
        }
    }
}

TEST(BuiltInTable, CluesTakeTheGamesForm) {
    const auto& levels = content::data().levels;
    for (size_t i = 0; i < levels.size(); i++) {
        std::string clue = levels[i].clue;
        // The topic is optional. When present it ends at the first ". " and is cut off with it, so
        // "Konu: Hayvan. 4 harf, ..." continues as "4 harf, ...". A topic without that ending
        // fails the test.
        if (clue.rfind("Konu: ", 0) == 0) {
            const size_t dot = clue.find(". ");
            ASSERT_NE(dot, std::string::npos) << "level " << i + 1 << ": " << clue;
            clue = clue.substr(dot + 2);
        }
        const std::string first = util::utf8::chars(levels[i].answer).front();
        const bool oneWord = levels[i].answer.find(' ') == std::string::npos;
        // "5 harf, ..." or "İki kelime (5 + 4 harf), ...".
        std::string head = std::to_string(util::utf8::len(levels[i].answer)) + " harf, ";
        if (!oneWord) {
            static const char* const kCount[] = {"", "Bir", "İki", "Üç", "Dört", "Beş"};
            const auto parts = words(levels[i].answer);
            // kCount has words for up to five parts, so a longer answer must stop here before it
            // is used as an index.
            ASSERT_LT(parts.size(), 6u) << "level " << i + 1;
            // For "KIZ ÇOCUK" the steps give "İki kelime (", then "3", then " + 5", then " harf),
            // ". The plus sign goes before each part except the first.
            head = std::string(kCount[parts.size()]) + " kelime (";
            for (size_t k = 0; k < parts.size(); k++) {
                head += (k ? " + " : "") + std::to_string(util::utf8::len(parts[k]));
            }
            head += " harf), ";
        }
        // rfind with start position 0 can only match at the very beginning, so this asks whether
        // the clue opens with the expected count.
        EXPECT_EQ(clue.rfind(head, 0), 0u) << "level " << i + 1 << ": " << clue;
        // Long single words also give the last letter: "7 harf, H ile başlayıp E ile bitiyor".
        const std::string last = util::utf8::chars(levels[i].answer).back();
        // Either wording is accepted whatever the length of the answer. The second one must name
        // the right last letter as well as the first.
        const bool starts = clue.find(first + " ile başlıyor") != std::string::npos ||
                            clue.find(first + " ile başlayıp " + last + " ile bitiyor") != std::string::npos;
        EXPECT_TRUE(starts) << "level " << i + 1 << ": " << clue;
    }
}

// Drops the emoji presentation selector, which the lists write or leave out at will.
std::string withoutVariation(std::string text) {
    const std::string vs16 = "\xEF\xB8\x8F";
    // Repeats until no selector is left, because an emoji joined from several parts can carry more
    // than one.
    for (size_t at; (at = text.find(vs16)) != std::string::npos;) text.erase(at, vs16.size());
    return text;
}

// Gives the pictures listed after one sign, by answer. The word is raised to Turkish capitals
// because the table holds its answers that way: a line "kedi: - X + Y" read for '-' gives KEDİ
// with X alone.
std::map<std::string, std::set<std::string>> reviewMarks(char sign) {
    std::map<std::string, std::set<std::string>> marks;
    std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/../tools/levels/picture-review.txt");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        const std::string answer = turkishUpper(line.substr(0, colon));
        // Remembers the last sign seen. It starts at 0, which equals neither sign, so pictures
        // before the first sign belong to no group.
        char into = 0;
        for (const std::string& token : words(line.substr(colon + 1))) {
            if (token == "-" || token == "+") {
                into = token[0];
            } else if (!token.empty() && into == sign) {
                marks[answer].insert(withoutVariation(token));
            }
        }
    }
    return marks;
}

TEST(BuiltInTable, NoLevelShowsAStopListedPicture) {
    // The stop list holds words and, one a line, pictures: a line that starts with a
    // character of three or more UTF-8 bytes is an emoji (Turkish letters take two).
    std::ifstream in(std::string(VIZBO_ASSETS_DIR) + "/../tools/levels/stoplist.txt");
    ASSERT_TRUE(in.good());
    std::set<std::string> stopped;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        // The cast matters where char is signed: an emoji's first byte would be negative there and
        // never reach 0xE0. Turkish letters begin with a byte below that, as "ç" does with 0xC3,
        // and so do plain words and '#' lines.
        if (!line.empty() && static_cast<unsigned char>(line[0]) >= 0xE0)
            stopped.insert(withoutVariation(line));
    }
    const std::pair<const char*, const char*> mustStop[] = {
        {"\xF0\x9F\x96\x95", "the middle finger"},
        {"\xF0\x9F\x8D\xBA", "the beer mug"},
        {"\xF0\x9F\x8D\xB7", "the wine glass"},
        {"\xF0\x9F\xA5\x83", "the tumbler of whisky"},
    };
    // Four pictures that have to be on the list. They also prove that emoji lines were recognised,
    // since an empty list would let every photo pass below.
    for (const auto& [emoji, what] : mustStop) ASSERT_TRUE(stopped.count(emoji)) << what << " is stop-listed";

    std::ifstream manifest(std::string(VIZBO_ASSETS_DIR) + "/../tools/levels/photo-manifest.tsv");
    size_t photos = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The emoji is the last column, so everything after the last tab is taken. The photo name,
        // shown on failure, ends at the first tab.
        const std::string emoji = withoutVariation(line.substr(line.rfind('\t') + 1));
        photos++;
        EXPECT_FALSE(stopped.count(emoji)) << line.substr(0, line.find('\t')) << " shows " << emoji;
    }
    // Shows that the manifest was really read: an absent file would leave the loop without a
    // single check.
    EXPECT_EQ(photos, content::data().levels.size() * 4);
}

TEST(BuiltInTable, TutorialPositionsShowTheirTitles) {
    // Display positions 1..4 are titled "Bulmaca", "Sorgu", "Çizgiler", "İptal işareti":
    // a puzzle piece, a question mark, crossing arrows and a cross mark.
    const auto pictures = photoManifest();
    const LevelRecord* first = content::data().find(1);
    ASSERT_NE(first, nullptr);
    // Entry by entry, the number of the photo that stands at each display position. Position 1
    // shows photo 4, so photoNames[3] has to be the puzzle piece, and positions 2 to 4 show photos
    // 1 to 3.
    const int row13[4] = {4, 1, 2, 3};
    const char* expected[4] = {"1f9e9", "2753", "1f500", "274c"};
    for (int pos = 0; pos < 4; pos++) {
        const std::string& name = first->photoNames[static_cast<size_t>(row13[pos] - 1)];
        // A name absent from the manifest is compared as an empty string, so it fails with its
        // position in the message instead of throwing from at().
        EXPECT_EQ(pictures.count(name) ? pictures.at(name) : "", expected[pos]) << "position " << pos + 1;
    }
}

// ---- Record limits ----------------------------------------------------------------------

TEST(RecordLimits, AnswerRowLines) {
    // A line takes 15 characters, the space included: 7 + 1 + 7 just fits, and one letter more
    // needs a second line. Three lines are the most an answer may use, so 4 means that it does not
    // fit, also for a single word of 16 letters.
    const std::vector<std::pair<std::string, int>> cases = {
        {"KEDİ", 1},
        {"ERİŞİLEBİLİRLİK", 1},   // 15 letters: exactly one line
        {"ABCDEFG ABCDEFG", 1},   // 15 characters, no break
        {"ABCDEFG ABCDEFGH", 2},  // breaks at column 8
        {"ÇİZGİ ROMAN", 1},
        {"ABCDEFGHIJKLMNO ABCDEFGHIJKLMNO ABCDEFGHIJKLMNO", 3},
        {"ABCDEFGHIJKLMNO ABCDEFGHIJKLMNO ABCDEFGHIJKLMNO A", 4},
        {"ABCDEFGHIJ AB ABCDEFGHIJ", 2},  // the second space tests the third word
        {"ABCDEFGHIJKLMNOP", 4},          // a word wider than a line never fits
    };
    for (const auto& [answer, lines] : cases) EXPECT_EQ(content::answerRowLines(answer), lines) << answer;
}

TEST(RecordLimits, FaultsOfBrokenRecords) {
    struct Case {
        const char* what;
        LevelRecord record;
        bool strict;
        bool faulty;
    };
    // Returns a good record with one change made to it. The parameter is generic because each
    // lambda has a type of its own.
    auto with = [](auto change) {
        LevelRecord r = goodRecord();
        change(r);
        return r;
    };
    // Each case departs from a good record so that one limit shows. The pair of 28 and 29 letters
    // sits on both sides of the letter limit, counted without spaces. The lenient check still
    // refuses empty names and names with a folder in them, but takes "lv730-a", which the strict
    // one rejects for not following the set and number pattern.
    const std::vector<Case> cases = {
        {"a good record", goodRecord(), true, false},
        {"two words", goodRecord("KIZ ÇOCUK"), true, false},
        {"dotless and dotted I", goodRecord("IŞIK İĞNE"), true, false},
        {"lower case", goodRecord("kedi"), true, true},
        {"ASCII i for İ", goodRecord("KEDi"), true, true},
        {"Q is no Turkish letter", goodRecord("QUIZ"), true, true},
        {"circumflex", goodRecord("HÂLA"), true, true},
        {"digit", goodRecord("KEDİ2"), true, true},
        {"empty", goodRecord(""), true, true},
        {"space only", goodRecord(" "), true, true},
        {"double space", goodRecord("KIZ  ÇOCUK"), true, true},
        {"leading space", goodRecord(" KEDİ"), true, true},
        {"41 characters", goodRecord("ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ ABCDEFGH"), true, true},
        {"29 letters", goodRecord("ABCÇDEFGĞH IİJKLMNOÖP RSŞTUÜVYZ"), true, true},
        {"28 letters in three lines", goodRecord("ABCDEFGHIJ ABCDEFGHIJ ABCDEFGH"), true, false},
        {"four lines, 40 letters", goodRecord("ABCDEFGHIJKL ABCDEFGHIJKL ABCD ABCDEFGHIJKL"), true, true},
        {"three photos", with([](LevelRecord& r) { r.photoCount = 3; }), true, true},
        {"path in a photo name", with([](LevelRecord& r) { r.photoNames[2] = "../settings"; }), false, true},
        {"folder in a photo name", with([](LevelRecord& r) { r.photoNames[0] = "a/b"; }), false, true},
        {"empty photo name", with([](LevelRecord& r) { r.photoNames[3] = ""; }), false, true},
        {"server name, lenient", with([](LevelRecord& r) { r.photoNames[0] = "lv730-a"; }), false, false},
        {"server name, strict", with([](LevelRecord& r) { r.photoNames[0] = "lv730-a"; }), true, true},
        {"photos out of order", with([](LevelRecord& r) { std::swap(r.photoNames[0], r.photoNames[1]); }),
         true, true},
        {"photos of two sets", with([](LevelRecord& r) { r.photoNames[3] = "4321_4"; }), true, true},
    };
    for (const Case& c : cases) {
        const auto faults = content::recordFaults(c.record, c.strict);
        // Faults may be present in a failure of either direction, so front() is taken only when
        // the list has an entry.
        EXPECT_EQ(!faults.empty(), c.faulty) << c.what << (faults.empty() ? "" : ": " + faults.front());
    }
}

TEST(RecordLimits, ParsesOnlyEightValueLists) {
    std::vector<std::string> faults;
    const content::LevelTable table = content::parseLevelTable(
        R"([[4,"KEDİ","","1_1","1_2","1_3","1_4","ipucu"],
            [4.0,"TOP","","2_1","2_2","2_3","2_4","ipucu"],
            [4,"TOP","","3_1","3_2","3_3","3_4"],
            [4,7,"","4_1","4_2","4_3","4_4","ipucu"],
            "KEDİ",
            [4.5,"TOP","","6_1","6_2","6_3","6_4","ipucu"],
            [4.4e78,"TOP","","7_1","7_2","7_3","7_4","ipucu"],
            [-1e19,"TOP","","8_1","8_2","8_3","8_4","ipucu"]])",
        &faults);
    ASSERT_TRUE(table.loaded);
    ASSERT_EQ(table.levels.size(), 8u);
    // A rejected entry keeps its place, so later levels do not move up. 4.0 passes as a whole
    // number and 4.5 does not; 4.4e78 and -1e19 lie outside the range of a 64-bit integer and must
    // be refused before any conversion.
    EXPECT_EQ(table.usable, (std::vector<bool>{true, true, false, false, false, false, false, false}));
    // One fault for each of the six rejected entries, the third to the eighth.
    EXPECT_EQ(faults.size(), 6u);
    ASSERT_NE(table.find(2), nullptr);
    EXPECT_EQ(table.find(2)->photoCount, 4);
    // find() gives null for an entry that is present but unusable, and also for 0, since levels
    // count from 1.
    EXPECT_EQ(table.find(3), nullptr);
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_EQ(table.find(7), nullptr);
    // Writing a parsed record back must give the same eight values in the same order.
    EXPECT_EQ(storage::toValue(*table.find(1)),
              nlohmann::json::parse(R"([4,"KEDİ","","1_1","1_2","1_3","1_4","ipucu"])"));

    // Empty text, an object, a cut-off list and a plain null: none is a list of records, and each
    // must give an unloaded table without throwing.
    for (const char* text : {"", "{}", "[1,2", "null"}) {
        const content::LevelTable bad = content::parseLevelTable(text);
        EXPECT_FALSE(bad.loaded) << text;
        EXPECT_EQ(bad.find(1), nullptr) << text;
    }
}

// ---- Lookup -----------------------------------------------------------------------------

TEST(ResolveLevel, BuiltInUpToBuiltInCountThenDownloaded) {
    // With builtIn at 729, levels 729 and 730 stand on the two sides of the boundary. The empty
    // order list leaves each level number as its own id.
    const storage::Coffer settings = settingsBox();
    const Order order(nlohmann::json::array());  // identity
    const Download download(downloadList(730, {downloaded("YENİ BÖLÜM")}));

    const content::ResolvedLevel last = content::resolveLevel(729, false, settings, order, download);
    EXPECT_TRUE(last.ok);
    EXPECT_FALSE(last.downloaded);
    EXPECT_FALSE(last.substituted);
    EXPECT_EQ(last.levelId, 729);
    EXPECT_EQ(last.record.answer, content::data().find(729)->answer);
    EXPECT_EQ(last.photoBase, eng::BaseDir::Resource);
    // photoFile counts from 1, so photo 1 is photoNames[0], and 0 gives an empty name. Built-in
    // photos have the "photos/" prefix; downloaded ones lie directly in the documents directory.
    EXPECT_EQ(last.photoFile(1), "photos/" + last.record.photoNames[0] + ".jpg");

    const content::ResolvedLevel next = content::resolveLevel(730, false, settings, order, download);
    EXPECT_TRUE(next.ok);
    EXPECT_TRUE(next.downloaded);
    EXPECT_FALSE(next.substituted);
    EXPECT_EQ(next.levelId, 730);
    EXPECT_EQ(next.record.answer, "YENİ BÖLÜM");
    EXPECT_EQ(next.photoBase, eng::BaseDir::Documents);
    EXPECT_EQ(next.photoFile(4), "9001_4.jpg");
    EXPECT_EQ(next.photoFile(0), "");
    EXPECT_EQ(storage::toValue(next.record), downloaded("YENİ BÖLÜM"));
}

TEST(ResolveLevel, TableChoiceFollowsTheLevelNumberAndTheRecordTheId) {
    // The order maps number 3 to id 5 and number 731 to id 730.
    nlohmann::json ids = nlohmann::json::array();
    // Entry n - 1 holds the id for level n, so ids[2] belongs to level 3 and ids[730] to level
    // 731. Level 730 keeps its own id, so two levels lead to id 730 here.
    for (int n = 1; n <= 1000; n++) ids.push_back(n);
    ids[2] = 5;
    ids[730] = 730;
    const Order order(ids);
    const Download download(downloadList(730, {downloaded("YENİ"), downloaded("SONRAKİ", "9002")}));

    const auto three = content::resolveLevel(3, false, settingsBox(), order, download);
    EXPECT_EQ(three.levelNumber, 3);
    EXPECT_EQ(three.levelId, 5);
    EXPECT_EQ(three.record.answer, content::data().find(5)->answer);

    const auto later = content::resolveLevel(731, false, settingsBox(), order, download);
    // Number 731 is above builtIn, which selects the download box; id 730 then selects the record
    // in it. The result is "YENİ", not "SONRAKİ", which has id 731.
    EXPECT_EQ(later.levelId, 730);
    EXPECT_TRUE(later.downloaded);
    EXPECT_EQ(later.record.answer, "YENİ");

    // A lower builtIn moves the boundary with it.
    const auto early = content::resolveLevel(730, false, settingsBox(700), order, download);
    EXPECT_TRUE(early.downloaded);
    // The boundary itself belongs to the built-in side: with builtIn at 700, level 700 is still
    // built in while 730 is not.
    const auto edge = content::resolveLevel(700, false, settingsBox(700), order, download);
    EXPECT_FALSE(edge.downloaded);
    EXPECT_FALSE(edge.substituted);
}

TEST(ResolveLevel, FirstRunPlaysLevelOneFromTheBuiltInTable) {
    // Both boxes are set to mislead: the order would send level 1 to id 7, and the download box
    // holds a usable record under id 1. The first run must ignore both, for any level number.
    const Order order(nlohmann::json::array({7, 8, 9}));
    const Download download(downloadList(1, {downloaded("SAHTE")}));
    for (int number : {1, 2, 730}) {
        const auto r = content::resolveLevel(number, true, settingsBox(), order, download);
        EXPECT_EQ(r.levelId, 1) << number;
        EXPECT_EQ(r.record.answer, "ÇAPRAZ") << number;
        EXPECT_FALSE(r.downloaded) << number;
        EXPECT_EQ(r.photoBase, eng::BaseDir::Resource) << number;
        EXPECT_EQ(r.photoDir, "photos/") << number;
    }
    // Without the first run the order decides.
    EXPECT_EQ(content::resolveLevel(1, false, settingsBox(), order, download).levelId, 7);
}

TEST(ResolveLevel, UnusableDownloadedRecordsGiveWayToABuiltInLevel) {
    // Each record breaks one rule: seven values instead of eight, an answer of 43 characters,
    // lower case, a name that leaves its folder, a count that disagrees with the four names, and
    // an object instead of a list. Names such as "a_2" are no fault, as downloads need not follow
    // the built-in pattern.
    const std::vector<std::pair<const char*, nlohmann::json>> cases = {
        {"placeholder", nlohmann::json(std::vector<std::string>(7, ""))},
        {"answer too long", downloaded("ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ")},
        {"lower case", downloaded("yeni")},
        {"path in a name", nlohmann::json::array({4, "YENİ", "", "../../x", "a_2", "a_3", "a_4", "ipucu"})},
        {"five photos", nlohmann::json::array({5, "YENİ", "", "a_1", "a_2", "a_3", "a_4", "ipucu"})},
        {"not a list", nlohmann::json::object({{"1", 4}, {"2", "YENİ"}})},
    };
    for (const auto& [what, record] : cases) {
        // Placed at id 730, the first level past the built-in ones, so the lookup does reach the
        // broken record before it falls back.
        const Download download(downloadList(730, {record}));
        const auto r =
            content::resolveLevel(730, false, settingsBox(), Order(nlohmann::json::array()), download);
        EXPECT_TRUE(r.ok) << what;
        EXPECT_TRUE(r.substituted) << what;
        EXPECT_FALSE(r.downloaded) << what;
        EXPECT_EQ(r.levelId, 730) << what;  // progress and revealed flags stay keyed by the real id
        EXPECT_EQ(r.record.answer, content::data().find(1)->answer) << what;  // (730 - 1) mod 729 + 1
        EXPECT_EQ(r.photoBase, eng::BaseDir::Resource) << what;
    }
    // A download box without data at all, and a level past the end of it.
    const auto none = content::resolveLevel(800, false, settingsBox(), Order(), Download());
    EXPECT_TRUE(none.substituted);
    // The fallback wraps around the table: (800 - 1) mod 729 is 70, and adding 1 gives level 71.
    EXPECT_EQ(none.record.answer, content::data().find(71)->answer);
}

TEST(ResolveLevel, AMissingTableIsReportedNotPlayed) {
    // A table that was never loaded, passed in place of the default one. With no record to lend,
    // the result has ok false and an empty answer, which callers must check before playing.
    const content::LevelTable empty;
    const auto r = content::resolveLevel(5, false, settingsBox(), Order(), Download(), empty);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.record.answer.empty());

    // A table whose record for the id is broken lends the next usable one.
    const content::LevelTable patchy = content::parseLevelTable(
        R"([[4,"KEDİ","","1_1","1_2","1_3","1_4","ipucu"],
            [4,"kötü","","2_1","2_2","2_3","2_4","ipucu"],
            [4,"TOP","","3_1","3_2","3_3","3_4","ipucu"]])");
    // builtIn is 3 to match the small table, so level 2 is looked up in it. Its lower-case answer
    // makes the record unusable, and the search moves on to the third one, "TOP".
    const auto two = content::resolveLevel(2, false, settingsBox(3), Order(), Download(), patchy);
    EXPECT_TRUE(two.ok);
    // The flag is set for a replaced built-in record too, not only for downloads that gave way.
    EXPECT_TRUE(two.substituted);
    EXPECT_EQ(two.record.answer, "TOP");
}
