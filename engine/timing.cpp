// Clock, one-shot timers, frame listeners, tweens and easing.
#include "engine/timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_set>
#include <vector>

#include "engine/core.h"
#include "engine/internal.h"

namespace eng {

namespace {

// Frame times accumulate in steps of 1000/60, so a deadline on a whole millisecond
// may sit a rounding error past the frame that should reach it.
constexpr double kEps = 1e-6;

double g_clock = 0;
int64_t g_wallBase = -1;

std::unordered_set<OwnerId>& liveOwners() {
    static std::unordered_set<OwnerId> o;
    return o;
}
OwnerId g_nextOwner = 1;

struct Timer {
    double due;
    std::function<void()> fn;
    OwnerId owner = 0;
};
std::map<TimerId, Timer>& timers() {
    static std::map<TimerId, Timer> t;
    return t;
}
TimerId g_nextTimer = 1;

struct FrameListener {
    FrameId id;
    std::function<void()> fn;
    bool alive;
};
std::vector<FrameListener>& frameListeners() {
    static std::vector<FrameListener> f;
    return f;
}
FrameId g_nextFrame = 1;

struct Prop {
    float* field = nullptr;
    float from = 0, to = 0;
};

struct Tween {
    TweenId id;
    ObjRef target;
    TweenParams params;
    double begin;  // when the delay ends
    bool started = false;
    bool dead = false;
    std::vector<Prop> props;
};
std::vector<Tween>& tweens() {
    static std::vector<Tween> t;
    return t;
}
TweenId g_nextTween = 1;

// A property has one owner at a time: the tween that started on it last. An older tween
// still running on it lets go of that property (it keeps its others and still completes),
// so a fade that begins after another one always has the last word.
void startTween(Tween& tw) {
    tw.started = true;
    DisplayObject& o = *tw.target;
    auto add = [&](const std::optional<float>& to, float& field) {
        if (!to) return;
        for (auto& other : tweens()) {
            if (&other == &tw || other.dead || !other.started || other.target != tw.target) continue;
            auto& ps = other.props;
            ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const Prop& p) { return p.field == &field; }),
                     ps.end());
        }
        tw.props.push_back(Prop{&field, field, *to});
    };
    add(tw.params.x, o.x);
    add(tw.params.y, o.y);
    add(tw.params.alpha, o.alpha);
    add(tw.params.xScale, o.xScale);
    add(tw.params.yScale, o.yScale);
    add(tw.params.rotation, o.rotation);
}

}  // namespace

double now() {
    return g_clock;
}

int64_t wallSeconds() {
    if (g_wallBase >= 0) return g_wallBase + static_cast<int64_t>(std::floor(g_clock / 1000.0));
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

OwnerId newOwner() {
    OwnerId id = g_nextOwner++;
    liveOwners().insert(id);
    return id;
}

void dropOwner(OwnerId owner) {
    if (owner == 0 || !liveOwners().erase(owner)) return;
    // Move the work out before it is destroyed: a callback's captures may hold objects
    // whose destructors touch these lists.
    std::vector<std::function<void()>> dropped;
    for (auto it = timers().begin(); it != timers().end();) {
        if (it->second.owner == owner) {
            dropped.push_back(std::move(it->second.fn));
            it = timers().erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : tweens()) {
        if (t.params.owner == owner && !t.dead) {
            t.dead = true;
            dropped.push_back(std::move(t.params.onComplete));
        }
    }
}

bool ownerLive(OwnerId owner) {
    return owner == 0 || liveOwners().count(owner) > 0;
}

std::function<void()> bind(OwnerId owner, std::function<void()> fn) {
    return [owner, fn = std::move(fn)] {
        if (fn && ownerLive(owner)) fn();
    };
}

std::function<void(int)> bind(OwnerId owner, std::function<void(int)> fn) {
    return [owner, fn = std::move(fn)](int value) {
        if (fn && ownerLive(owner)) fn(value);
    };
}

TimerId after(double ms, std::function<void()> fn, OwnerId owner) {
    if (!ownerLive(owner)) return 0;
    TimerId id = g_nextTimer++;
    timers()[id] = Timer{g_clock + std::max(0.0, ms), std::move(fn), owner};
    return id;
}

void cancelTimer(TimerId id) {
    timers().erase(id);
}

FrameId addFrameListener(std::function<void()> fn) {
    FrameId id = g_nextFrame++;
    frameListeners().push_back(FrameListener{id, std::move(fn), true});
    return id;
}

void removeFrameListener(FrameId id) {
    for (auto& f : frameListeners())
        if (f.id == id) f.alive = false;
}

double ease(Easing e, double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (e) {
        case Easing::Linear:
            return t;
        case Easing::InQuad:
            return t * t;
        case Easing::OutQuad:
            return t * (2 - t);
        case Easing::InOutQuad:
            return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Easing::InExpo:
            return std::pow(2.0, 10 * (t - 1));
        case Easing::OutExpo:
            return 1 - std::pow(2.0, -10 * t);
        case Easing::InOutExpo:
            return t < 0.5 ? 0.5 * std::pow(2.0, 20 * t - 10) : 1 - 0.5 * std::pow(2.0, -20 * t + 10);
    }
    return t;
}

TweenId tween(const ObjRef& target, TweenParams params) {
    if (!target || !ownerLive(params.owner)) return 0;
    Tween tw;
    tw.id = g_nextTween++;
    tw.target = target;
    tw.begin = g_clock + std::max(0.0, params.delay);
    tw.params = std::move(params);
    tweens().push_back(std::move(tw));
    return tweens().back().id;
}

void cancelTween(TweenId id) {
    for (auto& t : tweens())
        if (t.id == id) t.dead = true;
}

void cancelTweens(const DisplayObject* target) {
    for (auto& t : tweens())
        if (t.target.get() == target) t.dead = true;
}

TweenId fadeTo(const ObjRef& target, float alpha, TweenParams params) {
    params.alpha = alpha;
    return tween(target, std::move(params));
}

namespace detail {

void setClock(double ms) {
    g_clock = ms;
}
double clock() {
    return g_clock;
}
void setWallClockBase(int64_t seconds) {
    g_wallBase = seconds;
}

void runTimers() {
    std::vector<TimerId> due;
    for (auto& [id, t] : timers())
        if (t.due <= g_clock + kEps) due.push_back(id);  // the map keeps creation order
    for (TimerId id : due) {
        auto it = timers().find(id);
        if (it == timers().end()) continue;  // cancelled by an earlier one
        auto fn = std::move(it->second.fn);
        timers().erase(it);
        if (fn) dispatch(fn);
    }
}

void runTweens() {
    // Tweens made during this pass start with the next frame.
    size_t n = tweens().size();
    for (size_t i = 0; i < n && i < tweens().size(); ++i) {
        Tween* tw = &tweens()[i];
        if (tw->dead) continue;
        if (g_clock + kEps < tw->begin) continue;
        if (!tw->started) startTween(*tw);
        double t = tw->params.time <= 0 ? 1 : (g_clock - tw->begin) / tw->params.time;
        if (t >= 1 - 1e-9) t = 1;
        double k = ease(tw->params.easing, t);
        for (auto& p : tw->props) *p.field = t >= 1 ? p.to : static_cast<float>(p.from + (p.to - p.from) * k);
        if (t >= 1) {
            tw->dead = true;
            auto done = std::move(tw->params.onComplete);
            // The callback may add tweens (and reallocate the list); tw is not used after.
            if (done) dispatch(done);
        }
    }
    auto& v = tweens();
    v.erase(std::remove_if(v.begin(), v.end(), [](const Tween& t) { return t.dead; }), v.end());
}

void runFrameListeners() {
    size_t n = frameListeners().size();
    for (size_t i = 0; i < n && i < frameListeners().size(); ++i) {
        if (!frameListeners()[i].alive) continue;
        auto fn = frameListeners()[i].fn;  // copy: the listener may add others
        dispatch(fn);
    }
    auto& v = frameListeners();
    v.erase(std::remove_if(v.begin(), v.end(), [](const FrameListener& f) { return !f.alive; }), v.end());
}

void resetTiming() {
    // Move the callbacks out first: destroying them may release objects whose
    // destructors touch these lists.
    auto oldTimers = std::move(timers());
    timers().clear();
    auto oldFrames = std::move(frameListeners());
    frameListeners().clear();
    auto oldTweens = std::move(tweens());
    tweens().clear();
    // Callbacks bound to owners of the old world do nothing in the next one.
    liveOwners().clear();
    g_clock = 0;
}

void endTweensUnder(const DisplayObject& root) {
    std::vector<std::function<void()>> dropped;
    for (auto& t : tweens()) {
        if (t.dead) continue;
        for (const DisplayObject* o = t.target.get(); o; o = o->parent()) {
            if (o != &root) continue;
            t.dead = true;
            dropped.push_back(std::move(t.params.onComplete));
            break;
        }
    }
}

size_t activeTweenCount() {
    size_t n = 0;
    for (auto& t : tweens())
        if (!t.dead) ++n;
    return n;
}

}  // namespace detail

}  // namespace eng
