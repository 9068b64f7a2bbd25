#pragma once

// The user-interface model: canvases laid out in a reference resolution, rectangles anchored in their
// parent, labels, buttons, images and toggles. A window draws it later; headless runs and tests press
// buttons by path.

#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace nn::platform {

// Root of a user-interface tree; its children are laid out in the reference resolution.
class Canvas : public Component {
public:
    NN_FIELDS(Canvas);
    NN_FIELD(referenceResolution, Vec2){1920, 1080};
    NN_FIELD(sortOrder, int) = 0;
    // A canvas of play (the aiming dot, prompts): left out while a panel with buttons is up elsewhere.
    NN_FIELD(hideWhilePanelUp, bool) = false;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// Placement inside the parent rectangle: anchors and pivot in 0..1, offset and size in reference pixels.
class UiRect : public Component {
public:
    NN_FIELDS(UiRect);
    NN_FIELD(anchorMin, Vec2){0.5f, 0.5f};
    NN_FIELD(anchorMax, Vec2){0.5f, 0.5f};
    NN_FIELD(pivot, Vec2){0.5f, 0.5f};
    NN_FIELD(offset, Vec2){0, 0};
    NN_FIELD(size, Vec2){100, 100};

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

enum class TextAlign { Left, Center, Right };

class Label : public Component {
public:
    NN_FIELDS(Label);
    NN_FIELD(text, std::string);
    NN_FIELD(color, Color){1, 1, 1, 1};
    NN_FIELD(fontSize, float) = 36;
    TextAlign alignment = TextAlign::Center;
    // What keeps a text readable over anything the view shows: a dark rim round the glyphs (its width
    // in reference pixels, 0 for none) and a panel behind the text (drawn when it is not transparent).
    NN_FIELD(outline, float) = 0;
    NN_FIELD(outlineColor, Color){0, 0, 0, 0.9f};
    NN_FIELD(backing, Color){0, 0, 0, 0};
    // A key drawn as a key cap before the text ("E", "Left Shift"): which key does what the text says.
    NN_FIELD(badge, std::string);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.enumField("alignment", &Label::alignment, {"left", "center", "right"});
    }
};

// An image's enabled flag is its component's enabled flag.
class Image : public Component {
public:
    NN_FIELDS(Image);
    NN_FIELD(sprite, std::string);
    NN_FIELD(color, Color){1, 1, 1, 1};
    NN_FIELD(fillAmount, float) = 1;
    // Drawn through the same brightness curve as the scene: a calibration picture shows what the
    // setting does to the house's darkest parts.
    NN_FIELD(followsBrightness, bool) = false;

    void setFillAmount(float f);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

class Button : public Component {
public:
    NN_FIELDS(Button);
    NN_FIELD(usable, bool) = true;
    NN_FIELD(onClick, Bindings);
    // A key (by its key name, e.g. "H") that presses the button while nothing covers it, so a
    // button of the open view can be reached while the mouse looks.
    NN_FIELD(hotkey, std::string);
    // Takes the keys' focus when its panel comes up: a dialog's safe choice ("Stay", "No").
    NN_FIELD(focusFirst, bool) = false;

    // Runs the bound operations in order; false (and nothing runs) when the button cannot take a press.
    bool press();
    bool canPress() const;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

class Toggle : public Component {
public:
    NN_FIELDS(Toggle);
    NN_FIELD(isOn, bool) = false;
    NN_FIELD(usable, bool) = true;
    NN_FIELD(onValueChanged, Bindings); // each gets the new value

    void setOn(bool on); // runs the bindings when the value changes
    bool press();        // flips the value

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// A value picked along a track: dragged with a pointer, stepped with the keys while focused.
class Slider : public Component {
public:
    NN_FIELDS(Slider);
    NN_FIELD(value, float) = 0;
    NN_FIELD(minValue, float) = 0;
    NN_FIELD(maxValue, float) = 1;
    NN_FIELD(step, float) = 0.1f; // what one key press moves; the value snaps to it
    NN_FIELD(usable, bool) = true;
    NN_FIELD(onValueChanged, Bindings); // each gets the new value

    // Clamps and snaps; runs the bindings when the value changes.
    void setValue(float v);
    // The value at a share (0..1) of the track, and back.
    void setFraction(float f);
    float fraction() const;
    bool stepBy(int steps);
    bool canUse() const { return usable && isActiveAndEnabled(); }

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// The brightness curve the scene's picture goes through (brightness 0.3..2): black and white stay,
// everything between is lifted above 1 and sunk below it.
float brightnessCurve(float channel, float brightness);

// Presses the button (or flips the toggle) at this path; false with a log line when it is missing, cannot
// take a press, or lies behind an advert that covers the screen.
bool pressButton(Engine& engine, std::string_view path);

// Runs one binding; logs and returns false when its target, class or operation is gone.
bool invokeBinding(Engine& engine, const Binding& b, const OpArg* overrideArg = nullptr);

} // namespace nn::platform
