// Small pieces the menu scenes share.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/display.h"
#include "engine/timing.h"

namespace scenes {

// Delayed steps and alert answers may arrive after their scene is gone; a scene hands
// out callbacks wrapped by its Lifeline so that those calls do nothing then.
class Lifeline {
  public:
    std::function<void()> guard(std::function<void()> fn) const {
        std::weak_ptr<int> weak = token_;
        return [weak, fn = std::move(fn)] {
            if (weak.lock()) fn();
        };
    }
    std::function<void(int)> guard(std::function<void(int)> fn) const {
        std::weak_ptr<int> weak = token_;
        return [weak, fn = std::move(fn)](int value) {
            if (weak.lock()) fn(value);
        };
    }

  private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

// Buttons act when the finger is lifted; the whole touch is theirs so that nothing
// below reacts to it.
inline void onRelease(const eng::ObjRef& object, std::function<void()> fn) {
    object->addTouchListener([fn = std::move(fn)](eng::DisplayObject&, const eng::Touch& touch) {
        if (touch.phase == eng::Phase::Ended) fn();
        return true;
    });
}

// Tween settings without designated initialisers (which -Wextra flags for the fields
// left out).
inline eng::TweenId fadeTo(const eng::ObjRef& obj, float alpha, eng::TweenParams p) {
    p.alpha = alpha;
    return eng::tween(obj, std::move(p));
}

}  // namespace scenes
