// Display tree: groups, images, rectangles, lines and texts placed in the 320 x 480
// content area. Objects are shared_ptr-owned by their parent group; a caller may keep
// its own reference (a removed object simply stops being drawn or touched).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct Color {
    uint8_t r = 0, g = 0, b = 0;
};

enum class Kind { Group, Image, Rect, Line, Text };
enum class Phase { Began, Moved, Ended, Cancelled };
enum class Align { Left, Center, Right };

// A touch in content coordinates (the 320 x 480 design space; points in the
// letterbox margins fall outside it).
struct Touch {
    Phase phase = Phase::Began;
    float x = 0, y = 0;
    float xStart = 0, yStart = 0;
};

class Group;
class DisplayObject;
using ObjRef = std::shared_ptr<DisplayObject>;
// Returns true when the touch is consumed; otherwise hit-testing goes on to the
// objects below.
using TouchListener = std::function<bool(DisplayObject& target, const Touch& touch)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
  public:
    virtual ~DisplayObject();
    virtual Kind kind() const = 0;

    // Position of the reference point in the parent's coordinates.
    float x = 0, y = 0;
    float alpha = 1;
    float xScale = 1, yScale = 1;
    float rotation = 0;  // degrees, clockwise
    // Reference point as a fraction of the object's own box: 0.5/0.5 is the centre
    // (the default anchoring), 0/0 the top-left corner.
    float anchorX = 0.5f, anchorY = 0.5f;
    bool visible = true;
    // Free-form tag shown in dumps; helps tests find an object.
    std::string name;

    // Own (unscaled) size in content units. Groups report the bounds of their children.
    virtual float width() const;
    virtual float height() const;

    Group* parent() const { return parent_; }
    // Removes this object from its parent (no-op when it has none).
    void removeSelf();
    // Moves this object to the top of its parent's drawing order.
    void toFront();
    void toBack();

    void addTouchListener(TouchListener listener);
    void clearTouchListeners();
    const std::vector<TouchListener>& touchListeners() const { return listeners_; }

    // Product of this object's alpha with every parent's.
    float effectiveAlpha() const;
    // True when this and every parent are visible.
    bool effectivelyVisible() const;

    // Content-space transform helpers (after every parent's transform).
    void localToContent(float lx, float ly, float& cx, float& cy) const;
    void contentToLocal(float cx, float cy, float& lx, float& ly) const;

    ObjRef ref() { return shared_from_this(); }

  protected:
    friend class Group;
    Group* parent_ = nullptr;
    std::vector<TouchListener> listeners_;
};

class Group : public DisplayObject {
  public:
    Kind kind() const override { return Kind::Group; }
    float width() const override;
    float height() const override;

    // Appends (index < 0) or inserts at a 0-based index; an object that has another
    // parent is moved here.
    void insert(ObjRef child, int index = -1);
    void remove(const ObjRef& child);
    void removeAll();
    const std::vector<ObjRef>& children() const { return children_; }
    int numChildren() const { return static_cast<int>(children_.size()); }

    // Saves what this group shows (its own bounds on screen) as a JPEG file.
    bool saveJpeg(const std::string& path, int quality = 90) const;

  private:
    friend class DisplayObject;
    std::vector<ObjRef> children_;
};

// Images are looked up in a base directory. "images/bg.jpg" in Resource is the
// project's assets/images/bg.jpg; the "@2x" variant is picked automatically on
// screens with at least 1.6 device pixels per content point.
enum class BaseDir { Resource, Documents, Temporary, Caches };

class Image : public DisplayObject {
  public:
    Kind kind() const override { return Kind::Image; }
    float width() const override { return w; }
    float height() const override { return h; }
    std::string file;  // as given, e.g. "images/title.png"
    BaseDir base = BaseDir::Resource;
    float w = 0, h = 0;
    // Corners cut round with this radius in points (0: square); set by roundCorners.
    float cornerRadius = 0;
    // False when neither variant could be loaded; the image then draws a neutral card.
    bool loaded() const;
    struct Impl;
    std::shared_ptr<Impl> impl;
};

// Starts decoding the pictures of the images under `root` that are not decoded yet off
// the main thread, so that their first draw finds them ready. Images decode at their
// first draw anyway; this only moves the work out of the way.
void decodeAhead(const DisplayObject& root);

class Rect : public DisplayObject {
  public:
    Kind kind() const override { return Kind::Rect; }
    float width() const override { return w; }
    float height() const override { return h; }
    float w = 0, h = 0;
    Color fill{255, 255, 255};
    bool hasFill = true;
    Color stroke{0, 0, 0};
    float strokeWidth = 0;
};

// A straight line from (x, y) to (x + dx, y + dy) in the parent's coordinates.
class Line : public DisplayObject {
  public:
    Kind kind() const override { return Kind::Line; }
    float width() const override;
    float height() const override;
    float dx = 0, dy = 0;
    Color color{0, 0, 0};
    float strokeWidth = 1;
};

class Text : public DisplayObject {
  public:
    Kind kind() const override { return Kind::Text; }
    float width() const override;  // measured in the font at this size
    float height() const override;
    void setText(const std::string& t);
    const std::string& text() const { return text_; }
    std::string font;  // a font name such as "Impressed" (assets/fonts/<name>.ttf)
    float size = 12;
    Color color{255, 255, 255};
    // Horizontal alignment relative to x: Center puts x at the middle, Left makes x the
    // left edge, Right the right edge.
    Align align = Align::Center;

  private:
    std::string text_;
};

// Factories. `parent` may be null (the object is then not in any tree yet).
std::shared_ptr<Group> newGroup(Group* parent = nullptr);
std::shared_ptr<Image> newImage(Group* parent, const std::string& file, float w, float h,
                                BaseDir base = BaseDir::Resource);
// Shows the image with its corners cut round (radius in points), as a photo inside a
// rounded frame needs.
void roundCorners(Image& img, float radius);
std::shared_ptr<Rect> newRect(Group* parent, float x, float y, float w, float h);
std::shared_ptr<Line> newLine(Group* parent, float x1, float y1, float x2, float y2);
std::shared_ptr<Text> newText(Group* parent, const std::string& text, float x, float y,
                              const std::string& font, float size, Align align = Align::Center);

// The stage: the root of everything drawn. Scenes live in its scene layer; `topLayer`
// holds panels that a scene puts above every scene's view; `serviceLayer`, above that,
// holds what the services around the game draw (ads, toasts); alerts are drawn above all.
Group& stage();
Group& topLayer();
Group& serviceLayer();

// The topmost touchable object at a content point, or null (hit-testing skips invisible
// objects and those at effective opacity 0; objects without listeners are passed over).
DisplayObject* hitTest(float x, float y);

}  // namespace eng
