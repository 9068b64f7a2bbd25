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
    Vec2 referenceResolution{1920, 1080};
    int sortOrder = 0;
    // A canvas of play (the aiming dot, prompts): left out while a panel with buttons is up elsewhere.
    bool hideWhilePanelUp = false;

    template <class D>
    static void describe(D& d) {
        d.field("referenceResolution", &Canvas::referenceResolution)
            .field("sortOrder", &Canvas::sortOrder)
            .field("hideWhilePanelUp", &Canvas::hideWhilePanelUp);
    }
};

// Placement inside the parent rectangle: anchors and pivot in 0..1, offset and size in reference pixels.
class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 100};

    template <class D>
    static void describe(D& d) {
        d.field("anchorMin", &UiRect::anchorMin)
            .field("anchorMax", &UiRect::anchorMax)
            .field("pivot", &UiRect::pivot)
            .field("offset", &UiRect::offset)
            .field("size", &UiRect::size);
    }
};

enum class TextAlign { Left, Center, Right };

class Label : public Component {
public:
    std::string text;
    Color color{1, 1, 1, 1};
    float fontSize = 36;
    TextAlign alignment = TextAlign::Center;
    // What keeps a text readable over anything the view shows: a dark rim round the glyphs (its width
    // in reference pixels, 0 for none) and a panel behind the text (drawn when it is not transparent).
    float outline = 0;
    Color outlineColor{0, 0, 0, 0.9f};
    Color backing{0, 0, 0, 0};
    // A key drawn as a key cap before the text ("E", "Left Shift"): which key does what the text says.
    std::string badge;

    template <class D>
    static void describe(D& d) {
        d.field("text", &Label::text)
            .field("color", &Label::color)
            .field("fontSize", &Label::fontSize)
            .enumField("alignment", &Label::alignment, {"left", "center", "right"})
            .field("outline", &Label::outline)
            .field("outlineColor", &Label::outlineColor)
            .field("backing", &Label::backing)
            .field("badge", &Label::badge);
    }
};

// An image's enabled flag is its component's enabled flag.
class Image : public Component {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
    float fillAmount = 1;
    // Drawn through the same brightness curve as the scene: a calibration picture shows what the
    // setting does to the house's darkest parts.
    bool followsBrightness = false;

    void setFillAmount(float f);

    template <class D>
    static void describe(D& d) {
        d.field("sprite", &Image::sprite)
            .field("color", &Image::color)
            .field("fillAmount", &Image::fillAmount)
            .field("followsBrightness", &Image::followsBrightness);
    }
};

class Button : public Component {
public:
    bool usable = true;
    Bindings onClick;
    // A key (by its key name, e.g. "H") that presses the button while nothing covers it, so a
    // button of the open view can be reached while the mouse looks.
    std::string hotkey;

    // Runs the bound operations in order; false (and nothing runs) when the button cannot take a press.
    bool press();
    bool canPress() const;

    template <class D>
    static void describe(D& d) {
        d.field("usable", &Button::usable)
            .field("onClick", &Button::onClick)
            .field("hotkey", &Button::hotkey);
    }
};

class Toggle : public Component {
public:
    bool isOn = false;
    bool usable = true;
    Bindings onValueChanged; // each gets the new value

    void setOn(bool on); // runs the bindings when the value changes
    bool press();        // flips the value

    template <class D>
    static void describe(D& d) {
        d.field("isOn", &Toggle::isOn)
            .field("usable", &Toggle::usable)
            .field("onValueChanged", &Toggle::onValueChanged);
    }
};

// A value picked along a track: dragged with a pointer, stepped with the keys while focused.
class Slider : public Component {
public:
    float value = 0;
    float minValue = 0;
    float maxValue = 1;
    float step = 0.1f; // what one key press moves; the value snaps to it
    bool usable = true;
    Bindings onValueChanged; // each gets the new value

    // Clamps and snaps; runs the bindings when the value changes.
    void setValue(float v);
    // The value at a share (0..1) of the track, and back.
    void setFraction(float f);
    float fraction() const;
    bool stepBy(int steps);
    bool canUse() const { return usable && isActiveAndEnabled(); }

    template <class D>
    static void describe(D& d) {
        d.field("value", &Slider::value)
            .field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .field("step", &Slider::step)
            .field("usable", &Slider::usable)
            .field("onValueChanged", &Slider::onValueChanged);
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
