/*
 * Works out where the active UI objects lie in the window and uses that to decide what a player
 * can see and press. layoutUi picks the shown canvases, fits each to the window and walks its
 * tree, parents before children, so later nodes lie over earlier ones. uiFirstUncovered and
 * pressAsPlayer depend on that order. Window coordinates run upwards from the bottom left. Nothing
 * is cached: each query walks the scene as it stands, so a node list goes stale once the scene
 * changes.
 */
#include "platform/ui/layout.h"

#include <algorithm>

#include "platform/core/advert_screen.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/services/ads_sdk.h"
#include "platform/services/settings.h"

namespace nn::platform {

namespace {

bool isCanvas(const SceneObject& o) {
    auto* c = o.get<Canvas>();
    return c && c->enabled();
}

// Stops at the outermost enabled canvas of a branch; a canvas nested inside it is laid out as an
// ordinary object of the outer one. A disabled canvas is passed through, and its children are
// still searched.
void collectCanvases(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.activeInHierarchy()) return;
    if (isCanvas(o)) {
        out.push_back(&o);
        return;
    }
    for (SceneObject* c : o.children())
        collectCanvases(*c, out);
}

std::vector<SceneObject*> activeCanvases(const Engine& engine) {
    std::vector<SceneObject*> out;
    for (SceneObject* r : engine.roots())
        collectCanvases(*r, out);
    // Stable, so canvases with equal sortOrder keep their scene order and do not swap places
    // between calls.
    std::stable_sort(out.begin(), out.end(), [](SceneObject* a, SceneObject* b) {
        return a->get<Canvas>()->sortOrder < b->get<Canvas>()->sortOrder;
    });
    return out;
}

// Window pixels = origin + local * scale.
struct Frame {
    Vec2 origin{0, 0};
    Vec2 scale{1, 1};
};

bool isControls(const SceneObject& o);

// Adds o and its active descendants to out. The frame maps local units to window pixels, and
// parentLocal is the box that anchors are measured against. An object without a UiRect hands both
// on unchanged, so its children anchor to the nearest rect above it.
void layoutTree(SceneObject& o, const Frame& parent, const UiBox& parentLocal, std::vector<UiNode>& out,
                bool controls) {
    if (!o.activeInHierarchy()) return;
    // Leaves out the whole Controls subtree, not just its root.
    if (!controls && isControls(o)) return;
    Frame frame = parent;
    UiBox local = parentLocal;
    if (auto* r = o.get<UiRect>()) {
        Vec2 span = parentLocal.size();
        Vec2 aMin = parentLocal.min + r->anchorMin * span;
        Vec2 aMax = parentLocal.min + r->anchorMax * span;
        // The rect's size is added to the span between the anchors: with equal anchors it is the
        // full size, with anchors 0 and 1 it is a margin. In a parent 800 wide, a size of -40
        // gives 760. Negative results become 0.
        Vec2 size = glm::max((aMax - aMin) + r->size, Vec2(0, 0));
        // Continuing with pivot 0.5 and offset 10, the pivot sits at 410 and the box runs from 30
        // to 790.
        Vec2 pivotAt = aMin + (aMax - aMin) * r->pivot + r->offset;
        Vec3 s = o.localScale();
        frame.origin = parent.origin + parent.scale * pivotAt;
        frame.scale = parent.scale * Vec2(s.x, s.y);
        // The local box is measured from the pivot, so the object's scale grows or shrinks it
        // around that point.
        local.min = -r->pivot * size;
        local.max = (Vec2(1, 1) - r->pivot) * size;
    }
    // A negative scale swaps the corners, so they are sorted again below and the node's scale is
    // made positive.
    Vec2 a = frame.origin + frame.scale * local.min;
    Vec2 b = frame.origin + frame.scale * local.max;
    out.push_back({&o, {glm::min(a, b), glm::max(a, b)}, glm::abs(frame.scale)});
    for (SceneObject* c : o.children())
        layoutTree(*c, frame, local, out, controls);
}

bool hasEnabledImage(const SceneObject& o) {
    auto* img = o.get<Image>();
    return img && img->enabled();
}

bool isTarget(const SceneObject& o) {
    return o.get<Button>() || o.get<Toggle>() || o.get<Slider>();
}

// Starts at the parent, so a canvas does not count as being under itself.
bool underCanvas(const SceneObject& o) {
    for (SceneObject* a = o.parent(); a; a = a->parent()) {
        if (isCanvas(*a)) return true;
    }
    return false;
}

bool isControls(const SceneObject& o) {
    return o.name() == "Controls" && underCanvas(o);
}

// A panel is up when some usable target has a panel behind it by uiPanelOf; a panel with nothing
// to press does not count. The search order is free, since only a yes or no is asked.
bool panelUpOn(const std::vector<SceneObject*>& canvases) {
    std::vector<SceneObject*> stack = canvases;
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        if (uiTargetUsable(*o) && uiPanelOf(*o)) return true;
        for (SceneObject* c : o->children())
            stack.push_back(c);
    }
    return false;
}

// The canvases drawn now: those of play drop out while a panel is up on another.
std::vector<SceneObject*> shownCanvases(const Engine& engine) {
    std::vector<SceneObject*> all = activeCanvases(engine), others, shown;
    for (SceneObject* c : all) {
        if (!c->get<Canvas>()->hideWhilePanelUp) others.push_back(c);
    }
    // Only canvases that stay visible are asked. If the play canvases were included, a panel on
    // one of them could hide its own canvas.
    bool panel = panelUpOn(others);
    for (SceneObject* c : all) {
        if (!panel || !c->get<Canvas>()->hideWhilePanelUp) shown.push_back(c);
    }
    return shown;
}

SceneObject* findControls(SceneObject& o) {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name() == "Controls" && underCanvas(o)) return &o;
    for (SceneObject* c : o.children()) {
        if (SceneObject* found = findControls(*c)) return found;
    }
    return nullptr;
}

} // namespace

namespace {

void layoutCanvas(SceneObject& canvasObject, Vec2 area, std::vector<UiNode>& out, bool controls) {
    Vec2 ref = canvasObject.get<Canvas>()->referenceResolution;
    if (ref.x <= 0 || ref.y <= 0) ref = {1920, 1080};
    // The smaller ratio keeps the whole reference area in view, and the spare room goes to the
    // local box. A 1600 by 1200 area with a 1920 by 1080 reference gives a scale of 0.833 and a
    // local box of 1920 by 1440.
    float s = std::min(area.x / ref.x, area.y / ref.y);
    Frame root{{0, 0}, {s, s}};
    UiBox local{{0, 0}, area / s};
    // The canvas is a node too, always covering its full area; a UiRect on it is not consulted.
    out.push_back({&canvasObject, {{0, 0}, area}, {s, s}});
    for (SceneObject* c : canvasObject.children())
        layoutTree(*c, root, local, out, controls);
}

// The window pixels a banner on screen takes at the top: the game's canvases lay out below it.
float bannerHeight(const std::vector<SceneObject*>& canvases, Vec2 windowSize, bool controls) {
    for (SceneObject* canvasObject : canvases) {
        auto* screen = canvasObject->get<AdvertScreen>();
        if (!screen || !screen->banner || !screen->banner->activeInHierarchy()) continue;
        std::vector<UiNode> nodes;
        // Laid out against the full window, as layoutUi does for advert canvases, so the banner's
        // height does not depend on itself. In a window 1000 high, a banner whose lower edge is at
        // 900 takes 100; the result is capped at half the window.
        layoutCanvas(*canvasObject, windowSize, nodes, controls);
        for (const UiNode& n : nodes)
            if (n.object == screen->banner.get())
                return std::clamp(windowSize.y - n.box.min.y, 0.0f, windowSize.y / 2);
    }
    return 0;
}

} // namespace

std::vector<UiNode> layoutUi(const Engine& engine, Vec2 windowSize) {
    std::vector<UiNode> out;
    if (windowSize.x <= 0 || windowSize.y <= 0) return out;
    bool controls = onScreenControlsWanted(engine);
    const std::vector<SceneObject*> canvases = shownCanvases(engine);
    // Only the height shrinks. The origin stays at the bottom, so the canvases lose room at the
    // top, where the banner is.
    const Vec2 belowBanner{windowSize.x, windowSize.y - bannerHeight(canvases, windowSize, controls)};
    for (SceneObject* canvasObject : canvases)
        layoutCanvas(*canvasObject, AdvertScreen::holds(*canvasObject) ? windowSize : belowBanner, out,
                     controls);
    return out;
}

// Asks all active canvases, unlike shownCanvases, so a panel on a canvas with hideWhilePanelUp
// counts here too.
bool panelWithButtonsUp(const Engine& engine) {
    return panelUpOn(activeCanvases(engine));
}

bool onScreenControlsWanted(const Engine& engine) {
    return engine.input().touchSeen || engine.services().settings.touchControls;
}

// Searches only the shown canvases, so controls on a canvas that gives way to a panel are not
// found while that panel is up.
SceneObject* onScreenControls(const Engine& engine) {
    if (!onScreenControlsWanted(engine)) return nullptr;
    for (SceneObject* canvas : shownCanvases(engine)) {
        for (SceneObject* c : canvas->children()) {
            if (SceneObject* found = findControls(*c)) return found;
        }
    }
    return nullptr;
}

// The object itself may be the target. The canvas test comes second, so a target on the canvas
// object is still found, but the search never climbs past it.
SceneObject* uiTargetOf(SceneObject* o) {
    for (SceneObject* a = o; a; a = a->parent()) {
        if (isTarget(*a)) return a;
        if (isCanvas(*a)) break;
    }
    return nullptr;
}

// A target with no Image at all is not hidden. One whose Image is disabled still shows if a direct
// child has an active, enabled label with text; deeper labels are not looked at.
bool uiTargetHidden(const SceneObject& o) {
    auto* img = o.get<Image>();
    if (!img || img->enabled()) return false;
    for (SceneObject* c : o.children()) {
        auto* l = c->get<Label>();
        if (c->activeInHierarchy() && l && l->enabled() && !l->text.empty()) return false;
    }
    return true;
}

// The first component found decides, in the order Button, Toggle, Slider. Being hidden overrules
// whatever the component says.
bool uiTargetUsable(const SceneObject& o) {
    if (uiTargetHidden(o)) return false;
    if (auto* b = o.get<Button>()) return b->canPress();
    if (auto* t = o.get<Toggle>()) return t->usable && t->isActiveAndEnabled();
    if (auto* s = o.get<Slider>()) return s->canUse();
    return false;
}

// The nearest ancestor with an enabled image that is not itself a target. The climb ends before
// the canvas, so an image on the canvas is no panel.
SceneObject* uiPanelOf(const SceneObject& target) {
    for (SceneObject* a = target.parent(); a && !isCanvas(*a); a = a->parent()) {
        // A button's own backing is not a panel, even with another button (a lock overlay) on it.
        if (hasEnabledImage(*a) && !isTarget(*a)) return a;
    }
    return nullptr;
}

// An image with an alpha of 0.01 or less lets the pointer through.
bool uiBlocksPointer(const SceneObject& o) {
    auto* img = o.get<Image>();
    return img && img->enabled() && img->color.a > 0.01f;
}

// Gives the index of the last node that covers the window and blocks the pointer; nodes before it
// cannot be reached. With no such node it gives 0, so nothing counts as covered.
std::size_t uiFirstUncovered(const std::vector<UiNode>& nodes, Vec2 windowSize) {
    // The game's canvases end under a banner: covering them is covering the window.
    float top = windowSize.y;
    // Takes the lowest canvas top: under a banner of 100 in a window 1000 high, a backdrop need
    // only reach 900.
    for (const UiNode& n : nodes)
        if (isCanvas(*n.object)) top = std::min(top, n.box.max.y);
    std::size_t first = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const UiBox& b = nodes[i].box;
        if (uiBlocksPointer(*nodes[i].object) && b.min.x <= 0 && b.min.y <= 0 && b.max.x >= windowSize.x &&
            b.max.y >= top)
            first = i;
    }
    return first;
}

// Sliders are targets as well but give false here, having no press.
bool pressUiTarget(SceneObject& o) {
    if (auto* b = o.get<Button>()) return b->press();
    if (auto* t = o.get<Toggle>()) return t->press();
    return false;
}

namespace {

bool within(const SceneObject* o, const SceneObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// What a player would call the thing over a button: a panel's backdrop is its panel.
const SceneObject* coverName(const SceneObject* o) {
    if (o->name() == "Backdrop" && o->parent()) return o->parent();
    return o;
}

} // namespace

// Presses the object at path only if a player could, and otherwise returns false with the first
// reason met in why, which may be null. State is checked before the layout, because finding covers
// needs the node list.
bool pressAsPlayer(Engine& engine, std::string_view path, std::string* why, Vec2 windowSize) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const std::string quoted = "'" + std::string(path) + "'";
    SceneObject* o = engine.findByPath(path);
    if (!o) return fail("there is no object at " + quoted);
    if (!o->get<Button>() && !o->get<Toggle>()) return fail(quoted + " is no button");
    if (!o->activeInHierarchy()) return fail(quoted + " is not on screen");
    if (!uiTargetUsable(*o)) return fail("the button at " + quoted + " cannot be pressed now");
    // An advert that covers the screen blocks everything except the objects it holds itself, such
    // as its own buttons.
    if (engine.services().ads.onScreen().covers() && !AdvertScreen::holds(*o))
        return fail(quoted + " is covered by the advert on screen");
    std::vector<UiNode> nodes = layoutUi(engine, windowSize);
    // The list's size stands for not found.
    std::size_t at = nodes.size();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].object == o) at = i;
    if (at == nodes.size()) return fail(quoted + " is not laid out on screen (its canvas is hidden)");
    const Vec2 middle = nodes[at].box.center();
    const std::size_t first = uiFirstUncovered(nodes, windowSize);
    if (at < first) return fail(quoted + " is covered by '" + coverName(nodes[first].object)->path() + "'");
    // The topmost element under the middle that takes or stops a pointer, as a finger finds it.
    for (std::size_t i = nodes.size(); i-- > at;) {
        // Runs from the top node down to the target: with 10 nodes and the target at 7, i is 9, 8,
        // 7.
        const UiNode& n = nodes[i];
        // The target's own children, such as its label, lie over it but do not cover it.
        if (!n.box.contains(middle) || within(n.object, o)) continue;
        SceneObject* t = uiTargetOf(n.object);
        // A hidden target lets the pointer through, and so do the nodes that belong to it.
        if (t && uiTargetHidden(*t)) continue;
        // A target stops the pointer even without an image, since it would take the press itself.
        if (t || uiBlocksPointer(*n.object))
            return fail(quoted + " is covered by '" + coverName(t ? t : n.object)->path() + "'");
    }
    // The component can still refuse the press, so its answer is passed on.
    if (!pressUiTarget(*o)) return fail("the button at " + quoted + " cannot be pressed now");
    return true;
}

} // namespace nn::platform
