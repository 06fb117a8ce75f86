// The level scene: one instance shows one level, from its load (board, photo
// arrangement, clock values) to its completion. "app" and "app2" are two instances of
// this class that take turns from one level to the next; they differ only in the
// range of the interstitial draw.
//
// The rules of the visit (board, answer row, hints, clock, photo reveal, state) live in
// model.h, which knows nothing of the engine; the scene asks it for a move and mirrors
// what changed into display objects, tweens and sounds. The work is split over several
// files; each member function below names the file that defines it:
//   model.h/.cpp     the level's rules and its state
//   session.h/.cpp   the stored records, the boxes and the coins; every save
//   level_scene.cpp  load, view build, entering/leaving, HUD, back button and key,
//                    coin icon, overlay return, keyboard typing
//   select.cpp       level selection through the level lookup
//   board.cpp        board size and generation, board layout, removed-tile restore,
//                    the stored records in and out, saveProgress
//   layout.h/.cpp    the geometry as plain functions
//   photos.cpp       photo panel, timed reveal, countdown, zoom
//   answer.cpp       answer row, tile and slot taps, revealed letters, answer check
//   clock.cpp        the frame callback and the once-a-second tick
//   hints.cpp        the hint menu and the shop
//   completion.cpp   the right answer, the completion panel and the next scene
//   tutorial.cpp     the first-run tutorial
//
// Panels outside the view (hintMenu, completionPanel, tutorialPanel) are groups in
// eng::topLayer(), made empty by the view build before any builder runs, in that
// order bottom to top. Their children are laid out in screen (content) coordinates:
// a panel is "in place" at (0, 0). After the builders ran, the view build moves
// hintMenu off screen to the right (x = offRightX()) and completionPanel off screen
// below (y = offBelowY()); the tutorial builder places its own panel off screen to
// the left. They are removed from topLayer when the instance is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/timing.h"
#include "level/flow_rules.h"
#include "level/model.h"
#include "level/session.h"
#include "shell/globals.h"
#include "shell/scene_names.h"
#include "util/gamerand.h"

namespace level {

// What the player sees of a board tile; its rules live in the model's Tile of the same id.
struct TileView {
    std::shared_ptr<eng::Rect> rect;  // the tile itself; carries the touch listener
    std::shared_ptr<eng::Text> txt2;  // the letter on it
    int row = 0, column = 0;          // 1-based place in the grid
};

// What the player sees of an answer slot; its rules live in the model's Slot.
struct SlotView {
    std::shared_ptr<eng::Text> txt;           // mirrors the slot's text
    std::shared_ptr<eng::DisplayObject> box;  // inset frame (letter) or gap bar (space)
    int line = 1, column = 1;                 // 1-based place in the row
};

// One of the four photo cards, by display position.
struct PhotoCard {
    std::shared_ptr<eng::Group> group;  // the card; carries zoomPhoto
    std::shared_ptr<eng::Image> photo;
    std::shared_ptr<eng::Image> card;               // the cover
    std::shared_ptr<eng::Text> cardTxt1, cardTxt2;  // countdown: shadow, face
    std::shared_ptr<eng::Text> txt3, txt4;          // tutorial title and caption
    std::shared_ptr<eng::Image> frame;
    bool zoomed = false;
    int time = 0;                // seconds shown by the countdown
    int id = 0;                  // display position 1..4
    int photoIndex = 0;          // which of the record's photoNames (1..4) it shows
    float restX = 0, restY = 0;  // resting place inside photoPanel
};

// The heads-up display.
struct Hud {
    std::shared_ptr<eng::Image> bg, banner, topbar;
    std::shared_ptr<eng::Rect> separator;
    std::shared_ptr<eng::Image> coin;
    std::shared_ptr<eng::Text> coinText1, coinText2;
    std::shared_ptr<eng::Text> levelText1, levelText2;
    std::shared_ptr<eng::Image> back, bomb, fb;
    std::shared_ptr<eng::Text> cat;  // the clue line
};

// One row of the hint menu (rows 1..4; id 5 is the cancel row).
struct HintOption {
    int id = 0;
    int cost = 0;
    std::shared_ptr<eng::Image> btn;
    std::shared_ptr<eng::Text> txt1, txt2;  // name: shadow, face
    std::shared_ptr<eng::Image> coin;
    std::shared_ptr<eng::Text> cost1, cost2;  // cost: shadow, face
};

// State the other files keep for their panels; each is defined in its own .cpp.
struct HintMenuParts;
struct CompletionParts;
struct TutorialParts;

class LevelScene : public eng::Scene {
  public:
    // interstitialLow..interstitialHigh is the draw range of the interstitial rule;
    // `context` is the game's shared state and outlives the scene.
    LevelScene(shell::Context& context, std::string name, int interstitialLow, int interstitialHigh);
    ~LevelScene() override;

    // Factory for the scene manager: makes the instance and runs the module-load work.
    static std::shared_ptr<LevelScene> make(shell::Context& context, const std::string& name, int low,
                                            int high);

    // ---- Scene events (level_scene.cpp) ----
    void create() override;  // the view build
    void willShow() override;
    void didShow() override;
    void willHide() override;
    void didHide() override;
    void destroy() override;
    void overlayEnded(const std::string& overlayName) override;

    // ---- Module load (level_scene.cpp, select.cpp, board.cpp, photos.cpp) ----
    void load();                               // level_scene.cpp: everything below, in order
    void selectLevel();                        // select.cpp: resolveLevel, the answer values
    void loadStored();                         // board.cpp: the stored progress and flags into the model
    static int boardSizeFor(int letterCount);  // board.cpp
    void generateBoard();                      // board.cpp: levelRand seed, fillers, shuffled tile records
    void setupPhotos();                        // photos.cpp: the photos showing, mode 1

    // ---- Board (board.cpp) ----
    void layoutBoard();
    void restoreRemovedTiles();
    // The model's progress and flags to the session, which writes what changed.
    void saveProgress(SavePoint point);
    void hideTile(int tileId);  // tile and letter to opacity 0
    // Whether the tile shows on screen (for tests; rules ask the model).
    bool tileVisible(int tileId) const;

    // ---- Photo panel (photos.cpp) ----
    void buildPhotos();
    bool zoomPhoto(PhotoCard& card, const eng::Touch& touch);
    void photoFrameStep();             // countdown visibility, each frame
    void revealTest();                 // reveal test, each frame
    void countdownTick();              // once a second, while not "complete"
    void turnOverPhoto(int position);  // the flip animation of one card

    // ---- Answer row (answer.cpp) ----
    void layoutAnswerRow();
    bool onTileTap(int tileId, const eng::Touch& touch);
    bool onSlotTap(int slotIndex, const eng::Touch& touch);
    void placeTile(int tileId);    // the tile tap's work
    void takeBack(int slotIndex);  // the slot tap's work
    void restoreRevealedLetters();
    void checkAnswer();
    void shakeView();
    // Typing on a desktop keyboard: a letter taps the first matching tile, "\b" takes
    // back the most recently placed letter.
    void onTextTyped(const std::string& text);
    static std::string typedLetter(const std::string& text);  // Turkish upper case

    // ---- HUD and frame (level_scene.cpp) ----
    void buildHud();
    void buildPromoPanel();
    // Shrinks the play area when a long answer would leave the screen or run under
    // the photos; leaves it as laid out otherwise.
    void fitPlayArea();
    void onBackTap();
    bool onBackKey(const eng::KeyEvent& event);
    void onCoinTap();
    void onShareTap();
    void showCoins();  // the scene's coin count into both HUD coin texts
    void leaveToTitle();
    // Positions that keep a panel out of sight also on screens wider or taller than
    // the 320 x 480 layout.
    static float offRightX();
    static float offBelowY();
    // The cross-promotion panel: the show rule (consulted by the frame callback once
    // the tutorial is over) and the end of a touch on one of its two areas (1 link,
    // 2 close).
    void promoRule();
    bool onPromoTap(int area, const eng::Touch& touch);
    void setState(LevelState state);  // the model's state, published for scripted runs
    LevelState levelState() const { return model.state(); }
    void publish();

    // ---- Clock (clock.cpp) ----
    void levelFrame();
    void levelTick();

    // ---- Hint menu (hints.cpp) ----
    void buildHintMenu();
    void openHintMenu();
    bool chooseHintOption(int rowId, const eng::Touch& touch);
    void offerShop();         // too few coins: the alert that may lead to the shop
    bool useHint(int rowId);  // the row's move and its display; false when it sells nothing
    void refreshHintRows();
    void spendCoins(int cost);
    void closeHintMenu();
    void openShop();

    // ---- Completion (completion.cpp) ----
    void rightAnswer();  // the right-answer branch of checkAnswer, which calls it
    void buildCompletionPanel();
    void fitSolvedLetters(const std::vector<SolvedPlace>& places);
    void completeLevel();
    void prepareNextLevel();
    bool onContinueTap(const eng::Touch& touch);
    void showNextScene();
    void bounceSolvedLetters();

    // ---- Tutorial (tutorial.cpp) ----
    void buildTutorial();
    // Called 600 ms after the scene is entered on the first run: fades the view and
    // slides the panel in, with its sound.
    void slideInTutorial();
    bool onTutorialTap(const eng::Touch& touch);
    void photoTour();
    void tourPhoto(int position, double start);

    // ---- Values fixed at module load ----
    shell::Context& ctx;     // the game's shared state, from start-up
    std::string moduleName;  // "app" or "app2"
    shell::SceneName sceneId() const { return shell::sceneNamed(moduleName).value_or(shell::SceneName::App); }
    int interstitialLow = 3, interstitialHigh = 5;
    int levelNumber = 1;
    int levelId = 1;
    // The rules of this visit: board, answer row, progress values and state.
    LevelModel model;
    int photoCount = 4;
    std::vector<std::string> photoNames;  // four, in record order
    std::string clue;
    bool downloaded = false;  // record from DownloadedLevels
    std::string photoDir;     // "photos/" built in, "" downloaded
    eng::BaseDir photoBase = eng::BaseDir::Resource;
    std::string boardLetters;
    util::GameRand levelRand;

    // The visit's stored records, its boxes and the coins; every save goes through it.
    LevelSession session;

    // ---- Board and answer row ----
    std::vector<TileView> tiles;  // entry k - 1 shows the model's tile k
    std::vector<SlotView> slots;  // entry i - 1 shows the model's slot i
    std::vector<int> lineBreaks;
    int wrongFlashes = 0;  // red flashes still running

    // ---- Photos ----
    std::vector<PhotoCard> photoCards;  // entry i - 1 is position i
    int arrangementRow = 0;             // the photoOrders row drawn
    std::vector<std::string> tourTitles, tourCaptions;

    // ---- Coins, clock ----
    long long coins = 0;  // the scene's coin count
    double lastTickTime = 0;
    double lastBounceTime = 0;
    int bounceCount = 1;
    bool levelActive = false;

    // ---- Mode ----
    LevelState stateBeforeAd = LevelState::Main;
    bool shown = false;  // between entering and having exited

    // ---- Display ----
    Hud hud;
    std::shared_ptr<eng::Group> mainLayer, playArea, tileRows, answerLines, photoPanel, promoPanel;
    std::vector<std::shared_ptr<eng::Group>> tileRowGroups;     // three rows
    std::vector<std::shared_ptr<eng::Group>> answerLineGroups;  // three lines
    std::shared_ptr<eng::Group> hintMenu, completionPanel, tutorialPanel;
    float boardTop = 0;  // top edge of the board's first row

    // Hint menu parts (filled by hints.cpp).
    std::vector<HintOption> hintRows;  // rows 1..4 then the cancel row
    std::shared_ptr<HintMenuParts> hintParts;
    // Completion parts (filled by completion.cpp).
    std::vector<std::shared_ptr<eng::Text>> solvedLetters;  // by answer position
    int solvedLines = 1;
    std::shared_ptr<eng::Group> coinFlight;
    std::shared_ptr<CompletionParts> completionParts;
    // Tutorial parts (filled by tutorial.cpp).
    std::shared_ptr<TutorialParts> tutorialParts;

    // Registrations while shown.
    eng::FrameId frameId = 0;
    eng::KeyListenerId keyId = 0;
    eng::TextListenerId textId = 0;
    bool photoErrorLogged = false;
};
}  // namespace level
