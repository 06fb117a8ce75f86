// Display tree: ownership, drawing order, transforms and hit-testing.
#include "engine/display.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "engine/core.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/timing.h"

namespace eng {

namespace detail {

// The right-hand map is applied first, so parent * child carries a child's point into the parent's
// parent frame. With scale 2 and tx 10 on the left and tx 5 on the right, the combined tx is 2 * 5
// + 10 = 20. Swapping the operands gives a different map.
Affine Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

void Affine::apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + tx;
    oy = b * x + d * y + ty;
}

Affine Affine::inverse() const {
    Affine r;
    // For a single object this is xScale * yScale whatever the rotation, so it reaches zero as
    // soon as either scale does.
    double det = a * d - b * c;
    if (std::fabs(det) < 1e-12) {
        // A zero scale collapses the object; nothing maps back onto it.
        r.a = r.d = 0;
        // With the linear part zero, every point maps to (1e30, 1e30), far outside ordinary boxes,
        // so containsPoint misses a collapsed object without a special case.
        r.tx = r.ty = 1e30;
        return r;
    }
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The old move is undone after the linear part is inverted. Scale 2 with tx 10 gives r.a = 0.5
    // and r.tx = -5, so content x 30 maps back to 10.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

// Scales first, then rotates (degrees), then moves to x, y. At rotation 90 and xScale 2, the local
// point (1, 0) lands at (x, y + 2). Anchors play no part here; ownBox accounts for them instead.
Affine localMatrix(const DisplayObject& o) {
    double rad = o.rotation * std::numbers::pi / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    if (o.rotation == 0) cs = 1, sn = 0;
    Affine m;
    m.a = cs * o.xScale;
    m.b = sn * o.xScale;
    m.c = -sn * o.yScale;
    m.d = cs * o.yScale;
    m.tx = o.x;
    m.ty = o.y;
    return m;
}

Affine contentMatrix(const DisplayObject& o) {
    Affine m = localMatrix(o);
    // Each ancestor goes on the left because its transform applies after those below it. The walk
    // includes the root, so moving or scaling the stage moves everything in it.
    for (const Group* p = o.parent(); p; p = p->parent()) m = localMatrix(*p) * m;
    return m;
}

// Left and right alignment fix the horizontal anchor at 0 or 1 and ignore anchorX; centred text is
// the case that uses it.
static float textAnchorX(const Text& t) {
    switch (t.align) {
        case Align::Left:
            return 0;
        case Align::Right:
            return 1;
        case Align::Center:
            break;
    }
    return t.anchorX;
}

// All four corners are mapped because after a rotation or a negative scale any of them can be the
// extreme one. The caller must seed the minimums high and the maximums low.
static void extendBox(const Affine& m, float l, float t, float r, float b, float& minX, float& minY,
                      float& maxX, float& maxY) {
    const double xs[2] = {l, r}, ys[2] = {t, b};
    for (double xx : xs)
        for (double yy : ys) {
            double ox, oy;
            m.apply(xx, yy, ox, oy);
            minX = std::min(minX, static_cast<float>(ox));
            maxX = std::max(maxX, static_cast<float>(ox));
            minY = std::min(minY, static_cast<float>(oy));
            maxY = std::max(maxY, static_cast<float>(oy));
        }
}

// The box leaves out the object's own position, scale and rotation; those come in through
// localMatrix or contentMatrix.
bool ownBox(const DisplayObject& o, float& l, float& t, float& r, float& b) {
    switch (o.kind()) {
        case Kind::Group: {
            const auto& g = static_cast<const Group&>(o);
            float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
            bool any = false;
            for (const auto& c : g.children()) {
                float cl, ct, cr, cb;
                // Empty subgroups are skipped, so their position does not stretch the box. Hidden
                // or transparent children do count.
                if (!ownBox(*c, cl, ct, cr, cb)) continue;
                // Each child contributes the upright box around its transformed box, so nested
                // rotations can make the result larger than the visible shapes.
                extendBox(localMatrix(*c), cl, ct, cr, cb, minX, minY, maxX, maxY);
                any = true;
            }
            if (!any) {
                l = t = r = b = 0;
                return false;
            }
            l = minX, t = minY, r = maxX, b = maxY;
            return true;
        }
        case Kind::Line: {
            const auto& ln = static_cast<const Line&>(o);
            // The origin is the line's start and dx, dy may be negative. The stroke adds half its
            // width on every side: dx = -10 with strokeWidth 4 gives l = -12 and r = 2.
            float half = ln.strokeWidth / 2;
            l = std::min(0.f, ln.dx) - half;
            r = std::max(0.f, ln.dx) + half;
            t = std::min(0.f, ln.dy) - half;
            b = std::max(0.f, ln.dy) + half;
            return true;
        }
        case Kind::Text: {
            const auto& tx = static_cast<const Text&>(o);
            float w = tx.width(), h = tx.height();
            l = -textAnchorX(tx) * w;
            t = -tx.anchorY * h;
            r = l + w;
            b = t + h;
            return true;
        }
        case Kind::Rect:
        case Kind::Image: {
            float w = o.width(), h = o.height();
            l = -o.anchorX * w;
            t = -o.anchorY * h;
            r = l + w;
            b = t + h;
            return true;
        }
    }
    return false;
}

bool contentBounds(const DisplayObject& o, float& l, float& t, float& r, float& b) {
    float ol, ot, orr, ob;
    if (!ownBox(o, ol, ot, orr, ob)) {
        double cx, cy;
        // An empty group still reports where it is: a zero-size box at its origin, together with
        // false.
        contentMatrix(o).apply(0, 0, cx, cy);
        l = r = static_cast<float>(cx);
        t = b = static_cast<float>(cy);
        return false;
    }
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    extendBox(contentMatrix(o), ol, ot, orr, ob, minX, minY, maxX, maxY);
    l = minX, t = minY, r = maxX, b = maxY;
    return true;
}

}  // namespace detail

namespace {
// Whatever else goes into the stage, the top layer and above it the service layer stay
// above it.
Group* g_stage = nullptr;
Group* g_top = nullptr;
Group* g_services = nullptr;
void keepTopLayerLast(Group& g);
}  // namespace

// ---- DisplayObject ------------------------------------------------------------------

DisplayObject::~DisplayObject() = default;

float DisplayObject::width() const {
    return 0;
}
float DisplayObject::height() const {
    return 0;
}

void DisplayObject::removeSelf() {
    if (!parent_) return;
    // The parent's list may hold the last reference, so this one keeps the object alive until the
    // call has finished.
    ObjRef keep = shared_from_this();
    parent_->remove(keep);
}

// Reorders within the same parent without going through remove(), so endTweensUnder is not called.
// On the stage, the top and service layers are then put back above the object.
void DisplayObject::toFront() {
    if (!parent_) return;
    auto& v = parent_->children_;
    auto it = std::find_if(v.begin(), v.end(), [this](const ObjRef& c) { return c.get() == this; });
    if (it == v.end()) return;
    ObjRef keep = *it;
    v.erase(it);
    v.push_back(keep);
    keepTopLayerLast(*parent_);
}

void DisplayObject::toBack() {
    if (!parent_) return;
    auto& v = parent_->children_;
    auto it = std::find_if(v.begin(), v.end(), [this](const ObjRef& c) { return c.get() == this; });
    if (it == v.end()) return;
    ObjRef keep = *it;
    v.erase(it);
    v.insert(v.begin(), keep);
}

void DisplayObject::addTouchListener(TouchListener listener) {
    // Empty listeners are dropped, so a non-empty list means there is something to call; collect
    // relies on that to pick touch targets.
    if (listener) listeners_.push_back(std::move(listener));
}

void DisplayObject::clearTouchListeners() {
    listeners_.clear();
}

// Alphas multiply up to the root and are clamped once at the end: 0.5 inside a group at 0.5 gives
// 0.25, while 2 inside 0.5 gives 1.
float DisplayObject::effectiveAlpha() const {
    float a = alpha;
    for (const Group* p = parent_; p; p = p->parent_) a *= p->alpha;
    return std::clamp(a, 0.f, 1.f);
}

bool DisplayObject::effectivelyVisible() const {
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->visible) return false;
    return true;
}

void DisplayObject::localToContent(float lx, float ly, float& cx, float& cy) const {
    double ox, oy;
    detail::contentMatrix(*this).apply(lx, ly, ox, oy);
    cx = static_cast<float>(ox);
    cy = static_cast<float>(oy);
}

// If the object or an ancestor has a zero scale, the result is about 1e30 in both coordinates
// rather than an error.
void DisplayObject::contentToLocal(float cx, float cy, float& lx, float& ly) const {
    double ox, oy;
    detail::contentMatrix(*this).inverse().apply(cx, cy, ox, oy);
    lx = static_cast<float>(ox);
    ly = static_cast<float>(oy);
}

// ---- Group ------------------------------------------------------------------------------

float Group::width() const {
    float l, t, r, b;
    return detail::ownBox(*this, l, t, r, b) ? r - l : 0;
}

float Group::height() const {
    float l, t, r, b;
    return detail::ownBox(*this, l, t, r, b) ? b - t : 0;
}

// Also moves a child from another parent, or within this one. The by-value reference keeps it
// alive while the old list lets go. Unlike remove(), a move does not call endTweensUnder.
void Group::insert(ObjRef child, int index) {
    if (!child) return;
    // A group cannot hold itself or one of its ancestors.
    for (const DisplayObject* p = this; p; p = p->parent()) {
        if (p == child.get()) {
            log("Display: refused to insert a group into itself");
            return;
        }
    }
    if (child->parent_) {
        auto& old = child->parent_->children_;
        old.erase(std::remove(old.begin(), old.end(), child), old.end());
    }
    child->parent_ = this;
    // The index is 0-based and read after the child has left its old place; negative or too large
    // means the end. With A, B, C in the group, inserting A at 1 gives B, A, C.
    if (index < 0 || index > numChildren()) index = numChildren();
    children_.insert(children_.begin() + index, std::move(child));
    keepTopLayerLast(*this);
}

void Group::remove(const ObjRef& child) {
    if (!child || child->parent_ != this) return;
    // `child` may be the very element erased below.
    ObjRef keep = child;  // NOLINT(performance-unnecessary-copy-initialization)
    children_.erase(std::remove(children_.begin(), children_.end(), keep), children_.end());
    keep->parent_ = nullptr;
    detail::endTweensUnder(*keep);
}

void Group::removeAll() {
    // The list is emptied before any child is touched, so code reached from the loop sees an empty
    // group. Children that nobody else holds die when `old` goes out of scope, after their parent
    // pointers are cleared.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) {
        c->parent_ = nullptr;
        detail::endTweensUnder(*c);
    }
}

// ---- Leaves -------------------------------------------------------------------------------

float Line::width() const {
    return std::fabs(dx);
}
float Line::height() const {
    return std::fabs(dy);
}

// Nothing is stored in the object: each call measures with the current font, size and text, so
// changing those fields needs no extra step.
float Text::width() const {
    float w, h;
    detail::measureText(font, size, text_, w, h);
    return w;
}

float Text::height() const {
    float w, h;
    detail::measureText(font, size, text_, w, h);
    return h;
}

void Text::setText(const std::string& t) {
    text_ = t;
}

// ---- Factories -----------------------------------------------------------------------------

namespace {
// Children of a group that dies must not keep pointing at it.
void deleteGroup(Group* g) {
    g->removeAll();
    delete g;
}
}  // namespace

std::shared_ptr<Group> newGroup(Group* parent) {
    // The custom deleter rules out make_shared. Without a parent, the returned pointer is the only
    // owner and dropping it destroys the group.
    std::shared_ptr<Group> g(new Group, deleteGroup);
    if (parent) parent->insert(g);
    return g;
}

// Defined with the image cache in the renderer.
namespace detail {
void loadImage(Image& img);
}

std::shared_ptr<Image> newImage(Group* parent, const std::string& file, float w, float h, BaseDir base) {
    auto img = std::make_shared<Image>();
    img->file = file;
    img->base = base;
    img->w = w;
    img->h = h;
    // loadImage receives nothing but the image, so the file, base and size have to be set before
    // this call.
    detail::loadImage(*img);
    if (parent) parent->insert(img);
    return img;
}

void roundCorners(Image& img, float radius) {
    // An unchanged radius returns early, which spares a reload; a new one must be stored before
    // loadImage runs.
    if (radius == img.cornerRadius) return;
    img.cornerRadius = radius;
    detail::loadImage(img);
}

std::shared_ptr<Rect> newRect(Group* parent, float x, float y, float w, float h) {
    auto r = std::make_shared<Rect>();
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    if (parent) parent->insert(r);
    return r;
}

// The end point is kept as an offset from the start: (10, 20) to (4, 50) becomes x 10, y 20, dx
// -6, dy 30. Moving x, y therefore moves the whole line.
std::shared_ptr<Line> newLine(Group* parent, float x1, float y1, float x2, float y2) {
    auto l = std::make_shared<Line>();
    l->x = x1;
    l->y = y1;
    l->dx = x2 - x1;
    l->dy = y2 - y1;
    if (parent) parent->insert(l);
    return l;
}

std::shared_ptr<Text> newText(Group* parent, const std::string& text, float x, float y,
                              const std::string& font, float size, Align align) {
    auto t = std::make_shared<Text>();
    t->setText(text);
    t->x = x;
    t->y = y;
    t->font = font;
    t->size = size;
    t->align = align;
    if (parent) parent->insert(t);
    return t;
}

// ---- Stage and hit-testing --------------------------------------------------------------------

namespace {

// Scenes, top and services are children of the stage, in that order from bottom to top. Alerts is
// a root of its own, so stage transforms and alpha do not reach it. These references keep the
// layers alive while resetDisplay has them out of the stage.
struct Layers {
    std::shared_ptr<Group> stage, scenes, top, services, alerts;
    Layers() {
        stage = newGroup();
        scenes = newGroup(stage.get());
        top = newGroup(stage.get());
        services = newGroup(stage.get());
        alerts = newGroup();
        stage->name = "stage";
        scenes->name = "scenes";
        top->name = "topLayer";
        services->name = "serviceLayer";
        alerts->name = "alerts";
        // Set after the insertions above, so keepTopLayerLast returns early for them. It uses
        // these plain pointers because calling layers() from there would re-enter the static's own
        // initialisation.
        g_stage = stage.get();
        g_top = top.get();
        g_services = services.get();
    }
    ~Layers() { g_stage = g_top = g_services = nullptr; }
};

Layers& layers() {
    static Layers l;
    return l;
}

std::set<const DisplayObject*>& modalSet() {
    static std::set<const DisplayObject*> s;
    return s;
}

// The point is brought into the object's frame, so a rotated object is tested against its real box
// and not the upright box around it. Edges count as inside.
bool containsPoint(const DisplayObject& o, const detail::Affine& m, float x, float y) {
    float l, t, r, b;
    if (!detail::ownBox(o, l, t, r, b)) return false;
    double lx, ly;
    m.inverse().apply(x, y, lx, ly);
    return lx >= l && lx <= r && ly >= t && ly <= b;
}

// Returns true when a modal barrier was met (stop looking further down).
bool collect(const DisplayObject& o, const detail::Affine& parentM, float parentAlpha, float x, float y,
             std::vector<ObjRef>& out) {
    bool modal = modalSet().count(&o) > 0;
    float a = parentAlpha * o.alpha;
    if (o.visible && a > 0) {
        detail::Affine m = parentM * detail::localMatrix(o);
        if (o.kind() == Kind::Group) {
            const auto& kids = static_cast<const Group&>(o).children();
            // Children go last to first, and before the group's own listeners, so `out` fills
            // topmost first. A barrier met below returns at once, which leaves out this group and
            // everything under it.
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (collect(**it, m, a, x, y, out)) return true;
        }
        if (!o.touchListeners().empty() && containsPoint(o, m, x, y))
            out.push_back(const_cast<DisplayObject&>(o).shared_from_this());
    }
    // Read outside the visibility test: a modal group blocks what lies below even when hidden or
    // fully transparent. Its own listeners, if hit, are already in `out`.
    return modal;
}

void keepTopLayerLast(Group& g) {
    static bool busy = false;  // the re-inserts below come back through here
    if (busy || &g != g_stage || !g_top) return;
    std::vector<Group*> tail;
    // Layers not currently in the stage are left out, which lets resetDisplay put them back one at
    // a time.
    for (Group* layer : {g_top, g_services})
        if (layer && layer->parent() == g_stage) tail.push_back(layer);
    const auto& kids = g_stage->children();
    bool inPlace = kids.size() >= tail.size();
    for (size_t i = 0; inPlace && i < tail.size(); ++i)
        inPlace = kids[kids.size() - tail.size() + i].get() == tail[i];
    if (inPlace) return;
    busy = true;
    // Appending in tail order restores the stacking: scenes, top, services, X becomes scenes, X,
    // top, services.
    for (Group* layer : tail) {
        ObjRef keep = layer->ref();
        g_stage->remove(keep);
        g_stage->insert(keep);
    }
    busy = false;
}

}  // namespace

Group& stage() {
    return *layers().stage;
}
Group& topLayer() {
    return *layers().top;
}
Group& serviceLayer() {
    return *layers().services;
}

namespace detail {

Group& sceneLayer() {
    return *layers().scenes;
}
Group& alertLayer() {
    return *layers().alerts;
}

void setModal(const DisplayObject* group, bool on) {
    if (on)
        modalSet().insert(group);
    else
        modalSet().erase(group);
}

void touchTargets(float x, float y, std::vector<ObjRef>& out) {
    out.clear();
    Affine id;
    // The alert tree is searched first, and a modal group in it keeps the touch from the stage
    // entirely.
    if (collect(alertLayer(), id, 1, x, y, out)) return;
    collect(stage(), id, 1, x, y, out);
}

bool deliverTouch(const Touch& touch) {
    // The targets are fixed before the first listener runs and held by reference, so an object
    // removed by one listener stays alive and is still offered the touch.
    std::vector<ObjRef> targets;
    touchTargets(touch.x, touch.y, targets);
    for (auto& obj : targets) {
        auto listeners = obj->touchListeners();  // a listener may change the list
        for (auto& fn : listeners) {
            bool consumed = false;
            // Starts true and is cleared once fn has returned, so a listener that left by an
            // exception is noticed even if dispatch does not pass it on.
            bool threw = true;
            dispatch([&] {
                consumed = fn(*obj, touch);
                threw = false;
            });
            // A handler that failed has done what it did; the touch ends with it.
            if (consumed || threw) return true;
        }
    }
    return false;
}

void releaseTree(DisplayObject& o) {
    o.clearTouchListeners();
    if (o.kind() != Kind::Group) return;
    // A copy, because dropping a listener can destroy what it captured, and that may change the
    // child list during the loop.
    auto kids = static_cast<Group&>(o).children();
    for (auto& c : kids) releaseTree(*c);
}

// Empties and reuses the layer groups, so references from stage() or topLayer() stay valid.
// Listeners go first, while the tree is still connected and releaseTree can reach every object.
void resetDisplay() {
    auto& l = layers();
    releaseTree(*l.stage);
    releaseTree(*l.alerts);
    l.scenes->removeAll();
    l.top->removeAll();
    l.services->removeAll();
    l.alerts->removeAll();
    // Also drops objects inserted straight into the stage; the three layers then go back from
    // bottom to top.
    l.stage->removeAll();
    l.stage->insert(l.scenes);
    l.stage->insert(l.top);
    l.stage->insert(l.services);
    for (auto* g : {l.stage.get(), l.scenes.get(), l.top.get(), l.services.get(), l.alerts.get()}) {
        g->x = g->y = 0;
        g->alpha = 1;
        g->xScale = g->yScale = 1;
        g->rotation = 0;
        g->visible = true;
        g->clearTouchListeners();
    }
    modalSet().clear();
}

}  // namespace detail

// Finds objects with touch listeners, not everything drawn at the point. The pointer carries no
// ownership: it is good while the tree or another holder keeps the object.
DisplayObject* hitTest(float x, float y) {
    std::vector<ObjRef> targets;
    detail::touchTargets(x, y, targets);
    return targets.empty() ? nullptr : targets.front().get();
}

}  // namespace eng
