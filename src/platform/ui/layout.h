#pragma once

// The user-interface model laid out in window pixels, and what its elements are to a pointer: no GL.
//
// Layout: every active Canvas covers the safe area, which on desktop is the whole window, less the strip
// of a banner advert on screen: the game's canvases lay out below it, the advert's own over all of it. The
// canvas's reference resolution is scaled by the smaller of window/reference width and height ratios, so the
// whole reference area always fits and the window's longer side gets extra canvas room; anchors pin
// elements to the window's edges. A UiRect works like a stretchy anchored box: its size is the anchor
// span of the parent plus `size`, its pivot sits at the anchor point (lerped by pivot) plus `offset`,
// and the object's localScale scales it (and its children) about that pivot. Objects without a
// UiRect fill their parent.
//
// Coordinates are window pixels with y up and the origin bottom left.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace nn::platform {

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
// their children, siblings in order. A canvas marked hideWhilePanelUp is left out while a panel with
// buttons is up on another canvas.
std::vector<UiNode> layoutUi(const Engine& engine, Vec2 windowSize);

// A panel with buttons is up when an active, usable Button or Toggle has an ancestor below its canvas
// carrying an enabled Image: the panel's backing. The HUD's buttons and the on-screen controls sit on
// imageless groups or straight on the canvas, so they never count. While no panel is up the look is
// captured: movement and look reach the player.
bool panelWithButtonsUp(const Engine& engine);

// The on-screen controls: an active object named "Controls" under a canvas. They are laid out (drawn,
// pressed) only once a finger has touched the screen, or when the settings ask for them.
SceneObject* onScreenControls(const Engine& engine);
bool onScreenControlsWanted(const Engine& engine);

// What an element is to a pointer and to the focus.
// The button or toggle this object is, or is a part of, within its canvas; or null.
SceneObject* uiTargetOf(SceneObject* object);
// A button or toggle whose own image is switched off and that shows no text: nothing of it is drawn,
// so it takes no press and lets presses through to what lies behind it.
bool uiTargetHidden(const SceneObject& target);
// A button that can take a press now, or a usable toggle; never a hidden one.
bool uiTargetUsable(const SceneObject& target);
// The nearest ancestor below the canvas with an enabled image: the panel the target sits on; or null.
SceneObject* uiPanelOf(const SceneObject& target);
// A visible image: it stops a pointer from reaching what lies behind it.
bool uiBlocksPointer(const SceneObject& object);
// A picture over the whole window (a loading screen, a panel's backdrop) hides what is drawn before it
// from the pointer and the focus: the first node not hidden so.
std::size_t uiFirstUncovered(const std::vector<UiNode>& nodes, Vec2 windowSize);
// Presses the button or flips the toggle.
bool pressUiTarget(SceneObject& target);

// A press at the middle of the button or toggle at this path, as a player's finger would make it, in a
// window of this size: true when it was pressed; otherwise false and why, naming what is missing or what
// lies over the button (a panel, a loading screen, an advert).
bool pressAsPlayer(Engine& engine, std::string_view path, std::string* why, Vec2 windowSize = {1920, 1080});

} // namespace nn::platform
