// Hooks between the engine's own parts (not for the game).
#pragma once

#include <signal.h>

#include <cstddef>
#include <functional>
#include <string>

#include "engine/display.h"
#include "engine/runtime.h"

namespace eng::detail {

// Queues work for the main thread; safe from any thread. The loop runs queued events
// first in every frame.
void postEvent(std::function<void()> fn);
// Runs fn; an exception escaping it goes to the unhandled-error listener. When the
// listener does not handle it, the message is logged and the loop still goes on.
void dispatch(const std::function<void()>& fn);
// The unhandled-error listener's verdict for a message (false when none is set).
bool reportUnhandled(const std::string& message);

// Files: set by init() from the options.
void configurePaths(const std::string& resourceDir, const std::string& dataDir);
// Audio: false (and one log line) when there is no device; everything stays silent.
bool initAudio(bool headless);
void shutdownAudio();
// The headless flag last given to initAudio: the browser and the rating popup only log then.
bool servicesHeadless();
// HTTP worker thread.
void initHttp();
void shutdownHttp();
// Forgets transfers started so far: their completions are dropped, httpPending() is 0.
// For resetWorld, so an old transfer never calls into a world that is gone.
void resetHttp();
// The rule for every address a transfer visits: https, or plain http to 127.0.0.1 or
// localhost, with no user name or password. A redirect's location is resolved against
// the address it came from first. False with the reason.
bool addressAllowed(const std::string& url, std::string& why);
bool redirectAllowed(const std::string& from, const std::string& location, std::string& why,
                     std::string* resolved = nullptr);

// Photos that come from outside (downloads) are at most this many pixels on a side; the
// game's own are 192 by 192. The size is read from the header, before anything decodes.
constexpr int kMaxPhotoSide = 1024;
enum class PhotoCheck { Whole, NotJpeg, TooLarge, Incomplete };
// A whole check decodes the picture and accepts it only when the decoder read every
// scan without a fault; otherwise only the header is read. Safe on any thread.
PhotoCheck checkPhotoFile(const std::string& path, int maxSide, bool whole);
PhotoCheck checkPhotoBytes(const void* data, size_t size, int maxSide);
// The reason for the log; empty for Whole.
const char* photoProblem(PhotoCheck check);

// Ends, without their completions, the tweens of a node that left the display tree and
// of everything under it: nothing will see them, and a tween must not keep its node.
void endTweensUnder(const DisplayObject& root);

// The stop signal noted since it was last taken, 0 none; taking it clears it.
int takeStopSignal();
bool stopSignalNoted();
// Notes SIGINT, SIGTERM and SIGHUP; the previous actions go to `old` (three entries).
void noteStopSignals(struct sigaction* old);
void restoreStopSignals(const struct sigaction* old);
std::string signalName(int sig);

}  // namespace eng::detail
