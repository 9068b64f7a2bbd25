#pragma once

// Pointer presses, focus and the on-screen controls over the laid-out user interface: no GL.
// Positions come as the window system gives them (window pixels, y down) and are kept y up.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/layout.h"

namespace nn::platform {

struct UiPointerEvent {
    enum class Kind { Down, Move, Up };
    Kind kind = Kind::Down;
    std::int64_t id = kMouse; // the mouse, or a finger
    Vec2 position{0, 0};      // window pixels, y down

    static constexpr std::int64_t kMouse = -1;
};

// Next and Previous go through the topmost panel's controls in reading order. Up and Down move within
// the column of the focused control, Left and Right step a focused slider or move to the next column.
// Show settles the focus on the topmost panel: it stays where it is; a control swapped for another in
// its place (an On/Off switch) hands it on; a panel come back to (the one under a panel that closed)
// gets back the control last focused on it, the button that opened what closed; a panel new on top
// focuses its focusFirst button (a dialog's safe choice), else its first.
enum class UiNav { Next, Previous, Activate, Left, Right, Up, Down, Show };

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
// One button is lit at a time: once the keys have given a focus, the mouse moving onto a button takes
// the focus there, and a key (or a new panel under a resting pointer) puts out the hover.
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
    // Presses the uncovered, usable button whose hotkey is this key name (any case); false if none.
    bool pressHotkey(Engine& engine, std::string_view keyName, Vec2 windowSize);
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
    enum class Role { Target, Stick, Interact, Examine, Look, Slide };
    struct Held {
        Role role = Role::Target;
        ObjectRef object;
        Vec2 last{0, 0};
    };
    void updateStick(const Held& h, const std::vector<UiNode>& nodes);
    void followHover(Engine& engine, Vec2 windowSize);
    void slide(const Held& h, const std::vector<UiNode>& nodes);
    Vec2 stickMove_{0, 0};
    std::map<std::int64_t, Held> held_;
    UiPointerState hover_;
    ObjectRef focus_;
    // The panels come through, the topmost last, each with the control last focused on it; and where
    // the focus was.
    std::vector<std::pair<ObjectRef, ObjectRef>> panels_;
    Vec2 focusAt_{0, 0};
    float columnX_ = 0; // where Up and Down keep to: the middle of the control the walk began on
    bool walkingColumn_ = false;
    bool interactTapped_ = false;
    bool examineTapped_ = false;
    Vec2 look_{0, 0};
};

} // namespace nn::platform
