// Clock, one-shot timers, per-frame callbacks and tweens. Everything runs on the
// main thread in a fixed order each frame: queued events, due timers, tweens, frame
// callbacks, drawing. In headless runs the clock is virtual and moves only when the
// script waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/display.h"

namespace eng {

// Milliseconds since launch (virtual in headless runs).
double now();
// Wall-clock time in whole seconds since the epoch.
int64_t wallSeconds();

// Whom delayed work belongs to (a scene, say). Dropping an owner cancels its timers and
// tweens without running them and turns the callbacks bound to it into no-ops; 0 is no
// owner, whose work always runs.
using OwnerId = uint64_t;
OwnerId newOwner();
void dropOwner(OwnerId owner);
bool ownerLive(OwnerId owner);
// fn wrapped so that it does nothing once the owner is dropped: for callbacks handed to
// code that keeps them (alert answers, service hooks).
std::function<void()> bind(OwnerId owner, std::function<void()> fn);
std::function<void(int)> bind(OwnerId owner, std::function<void(int)> fn);

using TimerId = uint64_t;
// Calls fn once, ms milliseconds from now. Timers due in the same frame run in the
// order they were made.
TimerId after(double ms, std::function<void()> fn, OwnerId owner = 0);
void cancelTimer(TimerId id);

using FrameId = uint64_t;
// Calls fn once per frame (60 a second) until removed.
FrameId addFrameListener(std::function<void()> fn);
void removeFrameListener(FrameId id);

enum class Easing { Linear, InQuad, OutQuad, InOutQuad, InExpo, OutExpo, InOutExpo };
// Eased progress for t in [0, 1]; exact at both ends.
double ease(Easing e, double t);

struct TweenParams {
    double time = 500;  // duration in ms
    double delay = 0;   // ms before it starts
    Easing easing = Easing::Linear;
    std::optional<float> x, y, alpha, xScale, yScale, rotation;
    std::function<void()> onComplete;
    OwnerId owner = 0;  // dropping it cancels the tween (no completion)
};

// Tween parameters with their timing set; the caller adds the targets.
inline TweenParams timing(double time, double delay = 0, Easing easing = Easing::Linear) {
    TweenParams p;
    p.time = time;
    p.delay = delay;
    p.easing = easing;
    return p;
}

using TweenId = uint64_t;
// Starts a tween of the given properties from their values at its start (after the
// delay) to the targets. Several tweens may run on one object; each completes once.
// When a tween starts on a property that another running tween animates, the newer one
// takes the property over and the older one stops writing it (it still completes).
TweenId tween(const ObjRef& target, TweenParams params);
void cancelTween(TweenId id);
// Cancels every tween running on the object (no completion callbacks).
void cancelTweens(const DisplayObject* target);
// A tween of the opacity alone.
TweenId fadeTo(const ObjRef& target, float alpha, TweenParams params);

}  // namespace eng
