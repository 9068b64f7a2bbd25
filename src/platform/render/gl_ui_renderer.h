#pragma once

// The user-interface model on screen: layout of the canvas trees, pointer and focus handling, the
// on-screen controls, and an OpenGL pass that draws it all over the scene.
//
// Layout: every active Canvas covers the safe area, which on desktop is the whole window. The canvas's
// reference resolution is scaled by the smaller of window/reference width and height ratios, so the
// whole reference area always fits and the window's longer side gets extra canvas room; anchors pin
// elements to the window's edges. A UiRect works like a stretchy anchored box: its size is the anchor
// span of the parent plus `size`, its pivot sits at the anchor point (lerped by pivot) plus `offset`,
// and the object's localScale scales it (and its children) about that pivot. Objects without a
// UiRect fill their parent.
//
// Coordinates below are window pixels with y up and the origin bottom left, except UiPointerEvent,
// which takes them as the window system gives them (y down).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace nn::platform {

class Log;

struct UiBox {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
};

// One laid-out element.
struct UiNode {
    SceneObject* object = nullptr;
    UiBox box;
    Vec2 scale{1, 1}; // window pixels per reference pixel, element scales included
};

// Every active canvas tree in draw order: canvases by sort order (then scene order), parents before
// their children, siblings in order.
std::vector<UiNode> layoutUi(const Engine& engine, Vec2 windowSize);

// A panel with buttons is up when an active, usable Button or Toggle has an ancestor below its canvas
// carrying an enabled Image: the panel's backing. The HUD's buttons and the on-screen controls sit on
// imageless groups or straight on the canvas, so they never count. While no panel is up the look is
// captured: movement and look reach the player.
bool panelWithButtonsUp(const Engine& engine);

// The on-screen controls: an active object named "Controls" under a canvas.
SceneObject* onScreenControls(const Engine& engine);

struct UiPointerEvent {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Down;
    std::int64_t id = kMouse; // the mouse, or a finger
    Vec2 position{0, 0};      // window pixels, y down

    static constexpr std::int64_t kMouse = -1;
};

enum class UiNav { Next, Previous, Activate };

// The mouse over the UI, for hover looks.
struct UiPointerState {
    bool present = false;
    Vec2 position{0, 0}; // window pixels, y up
};

// What the on-screen controls add to the controls this frame.
struct OnScreenInput {
    bool visible = false;
    Vec2 move{0, 0}; // stick deflection, unit disc, y up = forward
    bool interactHeld = false;
    bool examineHeld = false;
    bool interactTapped = false; // went down since the last take
    bool examineTapped = false;
    Vec2 lookPixels{0, 0}; // drags over the open view, window pixels, y up
};

// Pointer presses, focus and the on-screen controls. A press lands on the topmost element under it:
// a button or toggle (or a child of one) takes it and is pressed when the pointer is released inside
// it; an unusable one swallows it; a visible image blocks what lies behind it; labels let it through.
class UiInteraction {
public:
    // Returns whether the UI took the event (a press on a button, a control or an image); a press on
    // nothing is the window's to use (capturing the mouse, or beginLookDrag for a finger).
    bool pointer(Engine& engine, const UiPointerEvent& event, Vec2 windowSize);
    // A finger that landed on nothing drags the look until it lifts.
    void beginLookDrag(std::int64_t id, Vec2 positionYDown, Vec2 windowSize);
    // Focus moves between the usable buttons of the topmost panel, top to bottom then left to right.
    // Activate presses the focused one, or focuses the first when none is.
    void navigate(Engine& engine, UiNav nav, Vec2 windowSize);
    // Lets go of every pointer and the hover (focus loss, the mouse captured).
    void releaseAll();
    void clearHover() { hover_.present = false; }

    // The controls' share since the last call; taps and look are consumed.
    OnScreenInput takeOnScreenInput(const Engine& engine);

    const UiPointerState& hover() const { return hover_; }
    // Being pressed: a pointer went down on it and is still down.
    bool isPressed(const SceneObject* object) const;
    SceneObject* focused() const { return focus_.get(); }
    // The button or toggle a press at this point would reach, or null.
    SceneObject* targetAt(const std::vector<UiNode>& nodes, Vec2 pointYUp) const;
    Vec2 stickDeflection() const { return stickMove_; }

private:
    enum class Role { Target, Stick, Interact, Examine, Look };
    struct Held {
        Role role = Role::Target;
        ObjectRef object;
        Vec2 last{0, 0};
    };
    void updateStick(const Held& h, const std::vector<UiNode>& nodes);
    Vec2 stickMove_{0, 0};
    std::map<std::int64_t, Held> held_;
    UiPointerState hover_;
    ObjectRef focus_;
    bool interactTapped_ = false;
    bool examineTapped_ = false;
    Vec2 look_{0, 0};
};

class GlUiRenderer {
public:
    explicit GlUiRenderer(Log& log);
    ~GlUiRenderer();
    GlUiRenderer(const GlUiRenderer&) = delete;
    GlUiRenderer& operator=(const GlUiRenderer&) = delete;

    // Needs the window's GL context current. False when the shaders cannot be built; a missing font
    // only leaves the labels out, with a warning.
    bool init(const std::string& fontPath = "");
    // Draws over whatever is in the default framebuffer; interaction gives the hover, pressed and
    // focus looks and the stick's knob. Leaves the default framebuffer bound, viewport 0,0,width,height,
    // depth test, culling and blending off, program, vertex array and texture 0.
    void draw(Engine& engine, int width, int height, const UiInteraction* interaction = nullptr);

    struct Stats {
        int quads = 0;
        int labels = 0;
        int cachedTexts = 0;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

} // namespace nn::platform
