// Hooks between the engine's own parts (not for the game).
#pragma once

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
// True when the file holds one whole JPEG picture that decodes (safe on any thread).
bool isWholeJpeg(const std::string& path);

}  // namespace eng::detail
