// Hooks between the engine core's own files (display tree, loop, renderer, input,
// alerts, script runner). Not for the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/platform.h"

namespace eng::detail {

// ---- Geometry -------------------------------------------------------------------
// 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Affine operator*(const Affine& o) const;  // this after o
    void apply(double x, double y, double& ox, double& oy) const;
    Affine inverse() const;
};
// The object's own frame to its parent's.
Affine localMatrix(const DisplayObject& o);
// The object's own frame to content coordinates.
Affine contentMatrix(const DisplayObject& o);
// The object's box in its own frame; false for an empty group.
bool ownBox(const DisplayObject& o, float& l, float& t, float& r, float& b);
// The box of the object on screen (content units), axis aligned.
bool contentBounds(const DisplayObject& o, float& l, float& t, float& r, float& b);

// ---- Layers -----------------------------------------------------------------------
Group& sceneLayer();
// Drawn after the stage (above topLayer); holds the alert dialog.
Group& alertLayer();
// A modal group stops hit-testing below it while it is in the tree.
void setModal(const DisplayObject* group, bool on);
// Every object with listeners under the point, topmost first, up to a modal barrier.
void touchTargets(float x, float y, std::vector<ObjRef>& out);
// Hit-tests and calls listeners topmost first until one consumes the touch.
bool deliverTouch(const Touch& touch);
// Drops the touch listeners of a whole subtree that is going away: a listener that
// holds its own object would otherwise keep it alive for ever.
void releaseTree(DisplayObject& o);
void resetDisplay();

// ---- Loop pieces ---------------------------------------------------------------------
void setClock(double ms);
// Headless runs with a seed: wallSeconds() counts from this instead of the real clock
// (negative: the real clock).
void setWallClockBase(int64_t seconds);
double clock();
void runTimers();
void runTweens();
void runFrameListeners();
void resetTiming();
size_t activeTweenCount();
void resetScenes();
// Runs every queued event now (input, network completions, alert answers).
void runQueuedEvents();
void clearQueuedEvents();

// ---- Input --------------------------------------------------------------------------
bool deliverKey(const KeyEvent& e);
void deliverText(const std::string& text);
void resetInput();
bool textInputWanted();
// Window mode: turns SDL events into queued engine events. False when the window closed.
bool pollWindowEvents();

// ---- Alerts ---------------------------------------------------------------------------
struct AlertInfo {
    std::string title, message;
    std::vector<std::string> buttons;
};
bool currentAlert(AlertInfo& out);
// Closes the open alert with a 1-based button (0: without one).
void closeAlert(int button);
void resetAlerts();
bool activityIndicatorOn();
// Turns the activity indicator with the clock (once a frame).
void tickIndicator();

// ---- Screen -----------------------------------------------------------------------------
struct Letterbox {
    float scale = 2;                 // device pixels per content point
    float offsetX = 0, offsetY = 0;  // device pixels of margin left and top
};
Letterbox letterboxFor(int screenW, int screenH);
// Sets the screen size and device model that system information reports.
void setScreen(int w, int h, const std::string& device);
Letterbox currentLetterbox();
// True when the "@2x" variant of images is used at this many device pixels per point.
bool useHiRes(float scale);
// "images/a.png" -> "images/a@2x.png".
std::string hiResName(const std::string& file);
// The browser build holds only part of the resource folder at start: a missing file is
// fetched from the page's origin (the "@2x" one first when hiRes) and every image showing
// it is loaded again when it arrives. True while that is under way; always false on the
// desktop, where a missing file is missing.
bool fetchResourceLater(const std::string& file, bool hiRes);

// ---- Text -----------------------------------------------------------------------------
// Size of a text in content units, measured at the device scale.
void measureText(const std::string& font, float size, const std::string& text, float& w, float& h);
// Path of the font file for a name (falls back to DejaVu Sans, logged once per name).
std::string fontPath(const std::string& name);
void shutdownText();

// ---- Renderer ----------------------------------------------------------------------------
bool initRender(bool headless, int w, int h);
void shutdownRender();
bool renderReady();
// Draws the whole frame into the back buffer (or the headless surface).
void drawFrame();
void presentFrame();
// True when the tree looks different from the frame last drawn, or the window asked
// for a whole frame again (requestRedraw: a resize, an expose).
bool frameChanged();
void requestRedraw();
// Reads the last drawn frame; rect in device pixels.
bool readPixels(int x, int y, int w, int h, std::vector<uint32_t>& argb);
bool savePng(const std::string& path);
void windowResized(int w, int h);
// Content coordinates of a window pixel.
void windowToContent(int px, int py, float& cx, float& cy);
// Headless, nothing is drawn but a screenshot, so pictures are not decoded ahead (a short
// run would wait at its end for decodes nobody looks at); tests of the worker turn it on.
void setDecodeAheadWhenHeadless(bool on);

// ---- Published state (engine/published_state.cpp) ------------------------------------------
std::string publishedStateJson();
void resetPublishedState();

}  // namespace eng::detail
