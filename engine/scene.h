// Scene manager: named scenes made by registered factories. Making a scene (the
// factory call) is the "module load"; create() builds its view. A scene is destroyed
// and forgotten by removeScene, so its next use makes a fresh one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/display.h"
#include "engine/timing.h"

namespace eng {

enum class Effect {
    None,
    SlideLeft,   // the new scene slides in from the right, moving left
    SlideRight,  // ... from the left, moving right
    SlideUp,     // ... from the bottom
    SlideDown,   // ... from the top
    FromRight = SlideLeft,
    FromLeft = SlideRight,
    FromBottom = SlideUp,
    FromTop = SlideDown,
    Fade,
    ZoomOutIn,
    FlipFadeOutIn,
};

class Scene {
  public:
    virtual ~Scene() = default;
    // The scene's view; it is the group that transitions move and fade.
    Group& view() { return *view_; }
    const std::shared_ptr<Group>& viewRef() { return view_; }
    const std::string& sceneName() const { return name_; }

    virtual void create() {}
    virtual void willShow() {}  // about to be entered
    virtual void didShow() {}   // entered
    virtual void willHide() {}  // starts to exit
    virtual void didHide() {}   // has exited
    virtual void destroy() {}
    virtual void overlayEnded(const std::string& /*overlayName*/) {}

    // Delayed work that belongs to this scene: destroying the scene drops it (nothing
    // runs afterwards), exiting does not.
    OwnerId owner() const { return owner_; }
    TimerId after(double ms, std::function<void()> fn) { return eng::after(ms, std::move(fn), owner_); }
    TweenId tween(const ObjRef& target, TweenParams params) {
        params.owner = owner_;
        return eng::tween(target, std::move(params));
    }
    TweenId fadeTo(const ObjRef& target, float alpha, TweenParams params) {
        params.owner = owner_;
        return eng::fadeTo(target, alpha, std::move(params));
    }
    template <class Fn>
    auto bind(Fn fn) const {
        return eng::bind(owner_, std::function(std::move(fn)));
    }

  private:
    friend struct SceneManagerAccess;
    std::shared_ptr<Group> view_ = newGroup();
    std::string name_;
    OwnerId owner_ = newOwner();
};

// A button of a scene: fn runs when the finger is lifted, and the whole touch is the
// button's so that nothing below reacts to it.
void onRelease(const ObjRef& object, std::function<void()> fn);

using SceneFactory = std::function<std::shared_ptr<Scene>()>;
void registerScene(const std::string& name, SceneFactory factory);

// Makes and creates the scene when it is not made yet, keeping it hidden.
void loadScene(const std::string& name);
// Shows a scene (making it first when needed) with a transition.
void gotoScene(const std::string& name, Effect effect = Effect::None, double ms = 0);
// Shows a scene as a modal overlay above the current one: touches below are blocked.
void showOverlay(const std::string& name, Effect effect, double ms);
// Hides the overlay, sliding out with the effect; then the scene below gets
// overlayEnded and the overlay is destroyed.
void hideOverlay(Effect effect, double ms);
// Destroys the scene (destroy() and its view removed, its delayed work dropped); its
// next use makes a new one.
void removeScene(const std::string& name);
// Removes the scene shown before `self` unless it is `self` or `keep`: the next visit
// to it then starts afresh.
void removePreviousScene(const Scene& self, const std::string& keep);

// Empty when there is none.
std::string currentSceneName();
std::string previousSceneName();
std::string overlayName();
// The live instance, or null.
std::shared_ptr<Scene> findScene(const std::string& name);

}  // namespace eng
