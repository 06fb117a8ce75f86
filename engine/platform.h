// Everything else the game asks of its platform: audio, native dialogs, keys,
// system information, files, digests, randomness, unhandled errors and the
// paragraph layout. HTTP lives in engine/http.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display.h"

namespace eng {

// ---- Audio -------------------------------------------------------------------
// Effects are decoded whole into memory. Without an audio device everything here
// is silent and returns normally (logged once).
using SoundId = int;  // 0 means "not loaded"
SoundId loadSound(const std::string& resourceFile);
// Plays on the given channel (1-based) or, with 0, on a free one. Returns the channel
// used, or 0 when nothing played.
int playSound(SoundId sound, int channel = 0);
void setChannelVolume(int channel, float volume);  // 0..1
void setMasterVolume(float volume);                // 0..1
float masterVolume();
int lastPlayedChannel();  // for tests: the channel of the most recent play, 0 if none

// ---- Native interface ---------------------------------------------------------
// Alerts never block the loop: the callback gets the 1-based index of the chosen
// button, or 0 when the alert was closed without one (the back key).
using AlertCallback = std::function<void(int button)>;
void showAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons, AlertCallback callback = {});
bool alertOpen();
void setActivityIndicator(bool on);
// Opens an http or https address in the browser without a shell; anything else is
// refused (false).
bool openUrl(const std::string& url);
// On the desktop: opens the store address (when given) or logs.
void showRatingPopup(const std::string& storeUrl);

enum class Key { Back, Other };
enum class KeyPhase { Down, Up };
struct KeyEvent {
    Key key = Key::Other;
    KeyPhase phase = KeyPhase::Up;
    std::string name;
};
using KeyListenerId = uint64_t;
// Listeners are asked newest first; one that returns true handles the event.
KeyListenerId addKeyListener(std::function<bool(const KeyEvent&)> fn);
void removeKeyListener(KeyListenerId id);
// The desktop window's own handling of a back key (Escape) that no listener handled,
// as a phone's system handles its back key; called on the key's release. Scripts and
// tests deliver the phone's key and leave it to the listeners.
void setWindowBackFallback(std::function<void()> fn);
// Ends the window loop after the current frame (the desktop's way to leave the game).
void requestQuit();
// Typed text (UTF-8), as a desktop keyboard delivers it; Backspace arrives as "\b".
using TextListenerId = uint64_t;
TextListenerId addTextListener(std::function<void(const std::string& text)> fn);
void removeTextListener(TextListenerId id);

// ---- System information --------------------------------------------------------
bool isSimulator();              // the desktop counts as the simulator
std::string platformName();      // "iPhone OS", "Android", "Linux" ...
std::string deviceModel();       // --device, or a desktop model
int screenPixelWidth();
int screenPixelHeight();
float visibleContentWidth();     // the whole screen in content points, >= 320
float visibleContentHeight();    // >= 480
float contentScale();            // device pixels per content point

// ---- Files ---------------------------------------------------------------------
// Points the folders at the resource folder and the data folder (empty: the per-user
// one) without starting the engine, for a program that only reads the player's files.
void useFolders(const std::string& resourceDir, const std::string& dataDir);
std::string baseDirPath(BaseDir dir);  // absolute folder, no trailing slash
std::string pathFor(const std::string& file, BaseDir dir);
bool readFile(const std::string& path, std::string& out);
bool writeFile(const std::string& path, std::string_view data);
// Writes a temporary file in the same folder, flushes it to disk and renames it over
// `path`: the old file stays whole if anything fails, and errno then says why.
bool writeFileAtomic(const std::string& path, std::string_view data);
bool makeDir(const std::string& path);  // true when it exists afterwards
bool removeFile(const std::string& path);
bool fileExists(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);

// ---- Digests -------------------------------------------------------------------
// MD5 as 16 raw bytes.
std::string md5(std::string_view data);
// HMAC as lower-case hex; algorithm names such as "sha256", "sha1", "md5".
// Empty optional for an unknown algorithm.
std::optional<std::string> hmacHex(const std::string& algorithm, std::string_view key,
                                   std::string_view data);

// ---- General-purpose random ----------------------------------------------------
void seedRandom(uint64_t seed);
// Whole number from lo to hi inclusive, equal chances.
int randomInt(int lo, int hi);
double randomUnit();  // [0, 1)

// ---- Unhandled errors ------------------------------------------------------------
// An exception escaping any handler the engine dispatches is passed here; when the
// listener answers true the loop goes on with the next event.
void setUnhandledErrorListener(std::function<bool(const std::string& message)> fn);

// ---- Paragraph layout ------------------------------------------------------------
struct ParagraphParams {
    std::string text;
    std::string font;
    std::vector<float> sizes;  // candidate sizes; the largest that fits the box wins
    float width = 0;           // wrap width
    float height = 0;          // box height to fit
    float lineSpacing = 0;     // extra space between lines (may be negative)
    Color color{255, 255, 255};
};
// A group of centred text lines, centred on (0, 0) of the group.
std::shared_ptr<Group> newParagraph(Group* parent, const ParagraphParams& params);

// ---- Script runner state ---------------------------------------------------------
// Scenes publish values here for `dump` (for example levelState, the level number).
void publishState(const std::string& key, const std::string& value);
void publishState(const std::string& key, double value);

// ---- Log -------------------------------------------------------------------------
// One plain line on standard error.
void log(const std::string& line);

}  // namespace eng

namespace eng {
// Asset checks for tests and tools: the size of an image file (false when it does not
// decode) and whether a font has a glyph for a code point.
bool imageFileSize(const std::string& path, int& w, int& h);
bool fontHasGlyph(const std::string& fontName, uint32_t codepoint);
// Decodes any picture SDL_image reads and writes it as a JPEG of exactly w by h pixels,
// cropped to the middle so nothing is stretched. False, with the reason, when the source
// does not decode or the file cannot be written.
bool writeJpegThumbnail(const std::string& source, const std::string& dest, int w, int h, int quality,
                        std::string& problem);
}  // namespace eng
