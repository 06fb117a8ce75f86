// Scene manager: registry, lifecycle events, transitions and the modal overlay.
#include "engine/scene.h"

#include <map>
#include <vector>

#include "engine/core.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/timing.h"

namespace eng {

// Keeps named scenes alive and moves the screen between them. Scenes are made on first use from
// registered factories and kept by name until removed. A switch sends the will-events, animates
// the views, and leaves the did-events and clean-up to a finish callback held in the shared
// transition record. Requests that show, hide or remove a scene complete a running transition
// first, because there is room for one. The overlay is tracked apart from the current scene and is
// destroyed when it closes.
struct SceneManagerAccess {
    static void setName(Scene& s, const std::string& n) { s.name_ = n; }
};

namespace {

struct Manager {
    std::map<std::string, SceneFactory> factories;
    // A scene exists exactly while its name is in this map; hidden scenes stay here too.
    std::map<std::string, std::shared_ptr<Scene>> live;
    std::string current, previous, overlay;
};

// The function-local static is built on first use, so registerScene works even from another file's
// static initialiser.
Manager& mgr() {
    static Manager m;
    return m;
}

// One transition at a time; a new request first completes the running one.
struct Transition {
    bool active = false;
    TimerId timer = 0;
    std::vector<TweenId> tweens;
    std::function<void()> finish;
};
Transition g_trans;

// Runs both when the timer fires and when a new request cuts the transition short. The state is
// cleared and the callback moved out before it is called, because a didShow or didHide handler may
// itself start a transition, which would refill g_trans.
void finishTransition() {
    if (!g_trans.active) return;
    g_trans.active = false;
    cancelTimer(g_trans.timer);
    for (TweenId id : g_trans.tweens) cancelTween(id);
    g_trans.tweens.clear();
    auto fn = std::move(g_trans.finish);
    g_trans.finish = nullptr;
    if (fn) fn();
}

// A null scene is skipped, so gotoScene can pass the old scene without checking that there was
// one.
void call(const std::shared_ptr<Scene>& s, void (Scene::*ev)()) {
    if (s) detail::dispatch([&] { ((*s).*ev)(); });
}

void resetView(Group& v) {
    v.x = v.y = 0;
    v.alpha = 1;
    v.xScale = v.yScale = 1;
    v.rotation = 0;
}

std::shared_ptr<Scene> make(const std::string& name) {
    auto& m = mgr();
    auto it = m.live.find(name);
    if (it != m.live.end()) return it->second;
    auto f = m.factories.find(name);
    if (f == m.factories.end()) {
        log("Scene " + name + " is not registered");
        return nullptr;
    }
    std::shared_ptr<Scene> s;
    auto factory = f->second;
    detail::dispatch([&] { s = factory(); });
    if (!s) return nullptr;
    SceneManagerAccess::setName(*s, name);
    // Stored before create() runs, so a lookup of this name from inside create() finds this
    // instance instead of making a second.
    m.live[name] = s;
    s->view().visible = false;
    detail::sceneLayer().insert(s->viewRef(), 0);
    call(s, &Scene::create);
    // A scene is often made ahead of its entry (the next level while the completion panel
    // shows): its pictures decode meanwhile, off the frame.
    decodeAhead(s->view());
    return s;
}

// The name leaves the map first, so a removal repeated from destroy() finds nothing and returns;
// the local pointer keeps the scene alive until its timers, tweens, modal state and view are dealt
// with.
void destroyScene(const std::string& name) {
    auto& m = mgr();
    auto it = m.live.find(name);
    if (it == m.live.end()) return;
    auto s = it->second;
    m.live.erase(it);
    call(s, &Scene::destroy);
    dropOwner(s->owner());
    cancelTweens(&s->view());
    detail::setModal(&s->view(), false);
    s->view().removeSelf();
    detail::releaseTree(s->view());
}

// Where a view starts (coming in) or ends (going out) for an effect.
struct Pose {
    float x = 0, y = 0, alpha = 1, xScale = 1, yScale = 1;
};

// The sign mirrors the two sides of a slide. With w = 320, SlideLeft starts the incoming view at x
// = 320 and ends the outgoing one at x = -320, so both move left together.
Pose offPose(Effect e, bool incoming) {
    float w = visibleContentWidth(), h = visibleContentHeight();
    float sign = incoming ? 1.f : -1.f;
    Pose p;
    switch (e) {
        case Effect::SlideLeft:
            p.x = sign * w;
            break;
        case Effect::SlideRight:
            p.x = -sign * w;
            break;
        case Effect::SlideUp:
            p.y = sign * h;
            break;
        case Effect::SlideDown:
            p.y = -sign * h;
            break;
        case Effect::Fade:
            p.alpha = 0;
            break;
        case Effect::ZoomOutIn:
            p.xScale = p.yScale = 0.001f;
            // Shifts the shrunken view so that the point (160, 240) stays put: x is 160 * 0.999 =
            // 159.84, and 159.84 + 160 * 0.001 = 160.
            p.x = 160 * (1 - p.xScale);
            p.y = 240 * (1 - p.yScale);
            break;
        case Effect::FlipFadeOutIn:
            p.xScale = 0.001f;
            p.alpha = 0;
            p.x = 160 * (1 - p.xScale);
            break;
        case Effect::None:
            break;
    }
    return p;
}

void setPose(Group& v, const Pose& p) {
    v.x = p.x;
    v.y = p.y;
    v.alpha = p.alpha;
    v.xScale = p.xScale;
    v.yScale = p.yScale;
}

TweenParams toPose(const Pose& p, double delay, double time) {
    TweenParams tp;
    tp.delay = delay;
    tp.time = time;
    tp.x = p.x;
    tp.y = p.y;
    tp.alpha = p.alpha;
    tp.xScale = p.xScale;
    tp.yScale = p.yScale;
    return tp;
}

// Effects that hand over in two halves: the old view leaves, then the new one comes.
bool twoHalves(Effect e) {
    return e == Effect::Fade || e == Effect::ZoomOutIn || e == Effect::FlipFadeOutIn;
}

// The caller must have finished any running transition, since g_trans is overwritten here. Without
// an effect or a positive time, finish runs before this returns, so the did-events arrive within
// the caller's own call.
void startTransition(Effect effect, double ms, const std::shared_ptr<Group>& in,
                     const std::shared_ptr<Group>& out, std::function<void()> finish) {
    if (effect == Effect::None || ms <= 0) {
        finish();
        return;
    }
    g_trans.active = true;
    g_trans.finish = std::move(finish);
    bool halves = twoHalves(effect) && in && out;  // an overlay alone takes the whole time
    // A 500 ms Fade between two scenes takes the old view out during 0 to 250 ms, then brings the
    // new one in from 250 to 500. Slides have half = 0, so both views move for the whole time.
    double half = halves ? ms / 2 : 0;
    if (in) {
        setPose(*in, offPose(effect, true));
        g_trans.tweens.push_back(tween(in, toPose(Pose{}, half, ms - half)));
    }
    if (out) g_trans.tweens.push_back(tween(out, toPose(offPose(effect, false), 0, halves ? half : ms)));
    g_trans.timer = after(ms, [] { finishTransition(); });
}

void hideOverlayNow(Effect effect, double ms);

}  // namespace

void registerScene(const std::string& name, SceneFactory factory) {
    mgr().factories[name] = std::move(factory);
}

void loadScene(const std::string& name) {
    make(name);
}

void gotoScene(const std::string& name, Effect effect, double ms) {
    finishTransition();
    auto& m = mgr();
    // Going to the scene already shown does nothing, and an open overlay stays open.
    if (name == m.current && m.live.count(name)) return;
    // Effect::None makes the hide complete at once, so the overlay is destroyed before make()
    // runs; if it is the scene asked for, a fresh instance is made.
    if (!m.overlay.empty()) hideOverlayNow(Effect::None, 0);
    auto next = make(name);
    if (!next) return;
    std::string oldName = m.current;
    auto old = oldName.empty() ? nullptr : findScene(oldName);
    if (!oldName.empty()) m.previous = oldName;
    // Set before the events, so currentSceneName() already gives the new name in willShow and
    // willHide.
    m.current = name;

    Group& v = next->view();
    v.toFront();
    resetView(v);
    v.visible = true;
    call(next, &Scene::willShow);
    call(old, &Scene::willHide);
    std::shared_ptr<Group> oldView = old ? old->viewRef() : nullptr;
    // The old scene is only hidden and its pose restored; it stays live until removeScene.
    startTransition(effect, ms, next->viewRef(), oldView, [next, old, oldView] {
        if (oldView) {
            oldView->visible = false;
            resetView(*oldView);
        }
        resetView(next->view());
        call(old, &Scene::didHide);
        call(next, &Scene::didShow);
    });
}

namespace {

void hideOverlayNow(Effect effect, double ms) {
    auto& m = mgr();
    std::string name = m.overlay;
    auto ov = findScene(name);
    if (!ov) {
        m.overlay.clear();
        return;
    }
    call(ov, &Scene::willHide);
    startTransition(effect, ms, nullptr, ov->viewRef(), [name, ov] {
        auto& mm = mgr();
        ov->view().visible = false;
        detail::setModal(&ov->view(), false);
        call(ov, &Scene::didHide);
        // A didHide handler may have opened another overlay, whose name must not be wiped.
        // Clearing comes before overlayEnded, so the scene below no longer sees this one as open.
        if (mm.overlay == name) mm.overlay.clear();
        auto below = findScene(mm.current);
        if (below) detail::dispatch([&] { below->overlayEnded(name); });
        destroyScene(name);
    });
}

}  // namespace

void showOverlay(const std::string& name, Effect effect, double ms) {
    finishTransition();
    auto& m = mgr();
    if (!m.overlay.empty()) hideOverlayNow(Effect::None, 0);
    // Refused because closing an overlay destroys its scene, which here would be the current one.
    // An overlay that was open before has been closed by now.
    if (name == m.current) {
        log("Scene " + name + " is shown already; not opened as an overlay");
        return;
    }
    auto ov = make(name);
    if (!ov) return;
    m.overlay = name;
    Group& v = ov->view();
    v.toFront();
    resetView(v);
    v.visible = true;
    detail::setModal(&v, true);
    call(ov, &Scene::willShow);
    startTransition(effect, ms, ov->viewRef(), nullptr, [ov] {
        resetView(ov->view());
        call(ov, &Scene::didShow);
    });
}

void hideOverlay(Effect effect, double ms) {
    finishTransition();
    if (mgr().overlay.empty()) return;
    hideOverlayNow(effect, ms);
}

void removeScene(const std::string& name) {
    finishTransition();
    auto& m = mgr();
    if (!m.live.count(name)) return;
    if (name == m.current) {
        // Destroying the scene on screen would leave nothing to show or go back from.
        log("Scene " + name + " is on screen and was not removed");
        return;
    }
    if (name == m.overlay) {
        // Goes through the full hide, so the scene below still gets overlayEnded; destroyScene
        // alone would leave the overlay's name set.
        hideOverlayNow(Effect::None, 0);
        return;
    }
    destroyScene(name);
}

void onRelease(const ObjRef& object, std::function<void()> fn) {
    object->addTouchListener([fn = std::move(fn)](DisplayObject&, const Touch& touch) {
        if (touch.phase == Phase::Ended && fn) fn();
        // Every phase is claimed, not just the release that calls fn.
        return true;
    });
}

void removePreviousScene(const Scene& self, const std::string& keep) {
    // A copy, because removeScene first finishes a running transition, whose handlers may change
    // the manager's previous name.
    const std::string previous = mgr().previous;
    if (!previous.empty() && previous != keep && previous != self.sceneName()) removeScene(previous);
}

std::string currentSceneName() {
    return mgr().current;
}
// The name may belong to a scene that has since been removed, as removal does not clear it.
std::string previousSceneName() {
    return mgr().previous;
}
std::string overlayName() {
    return mgr().overlay;
}

std::shared_ptr<Scene> findScene(const std::string& name) {
    auto& live = mgr().live;
    auto it = live.find(name);
    return it == live.end() ? nullptr : it->second;
}

namespace detail {

void resetScenes() {
    // Drops a pending finish callback without running it, so its did-events are not sent.
    g_trans = Transition{};
    auto& m = mgr();
    // The instances go without their destroy(): the world they would clean up is
    // being torn down with them.
    auto old = std::move(m.live);
    // A moved-from map is valid but its contents are unspecified, hence the explicit clear. The
    // factories are kept, so scenes can be made again without registering.
    m.live.clear();
    for (auto& [n, s] : old) {
        s->view().removeSelf();
        detail::releaseTree(s->view());
    }
    m.current.clear();
    m.previous.clear();
    m.overlay.clear();
}

}  // namespace detail

}  // namespace eng
