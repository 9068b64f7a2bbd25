// The UI model's slider, nested buttons on a panel, the on-screen controls that wait for a finger, and a
// canvas of play that steps aside for panels: laid out and pressed without GL.

#include <string>

#include <gtest/gtest.h>

#include "platform/core/input.h"
#include "platform/core/ui.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"
#include "support/engine_world.h"

namespace nn::platform {
namespace {

// Both layout and pointer events are worked out against this one size, and pointer() also uses its
// height to turn y over.
constexpr Vec2 kWindow{1920, 1080};

// Records the values its bindings deliver.
class ValueSink : public Component {
public:
    // Starts outside the slider's range of 0 to 1, so a delivered 0 can be told from no delivery.
    float last = -1;
    int calls = 0;
    void take(float v) {
        last = v;
        ++calls;
    }
    // The scene text names the operation by the string "Take", so the string here and the one in
    // onValueChanged have to agree.
    template <class D>
    static void describe(D& d) {
        d.op("Take", &ValueSink::take);
    }
};

// The tests find objects by paths made of these names, such as Canvas/Panel/Night/Lock. Night is a
// button that is not usable, while its child Lock carries a button that is.
const char* kScene = R"({"name": "Widgets", "objects": [
  {"name": "Sink", "components": [{"class": "ValueSink"}]},
  {"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
    {"name": "Controls", "components": [{"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
                                          "offset": [200, 200], "size": [300, 300]}],
     "children": [{"name": "Stick", "components": [{"class": "UiRect", "size": [200, 200]},
                                                    {"class": "Image", "sprite": "stick"}]}]},
    {"name": "Panel", "components": [{"class": "UiRect", "size": [1200, 800]}, {"class": "Image", "sprite": "panel"}],
     "children": [
       {"name": "Volume", "components": [{"class": "UiRect", "offset": [0, 200], "size": [600, 60]},
          {"class": "Slider", "minValue": 0, "maxValue": 1, "step": 0.1, "value": 0.5,
           "onValueChanged": [{"target": "Sink", "class": "ValueSink", "op": "Take"}]}]},
       {"name": "Night", "components": [{"class": "UiRect", "offset": [-200, -100], "size": [200, 200]},
          {"class": "Image", "sprite": "button"}, {"class": "Button", "usable": false}],
        "children": [{"name": "Lock", "components": [{"class": "Image", "sprite": "button"}, {"class": "Button"}]}]},
       {"name": "Ok", "components": [{"class": "UiRect", "offset": [200, -100], "size": [200, 100]},
          {"class": "Image", "sprite": "button"}, {"class": "Button"}]}]}]},
  {"name": "Play", "components": [{"class": "Canvas", "hideWhilePanelUp": true}], "children": [
    {"name": "Dot", "components": [{"class": "UiRect", "size": [10, 10]}, {"class": "Image", "sprite": "dot"}]}]}
]})";

class UiWidgets : public ::testing::Test {
protected:
    // The class has to be registered before the load, because the scene names ValueSink and an
    // unknown class fails it. A fatal failure here keeps gtest from running the test body.
    void SetUp() override {
        world.addClass<ValueSink>("ValueSink");
        std::vector<std::string> errors;
        ASSERT_TRUE(world.tryLoad(kScene, errors)) << (errors.empty() ? "" : errors[0]);
        world.frames(1);
    }
    SceneObject* at(const std::string& path) { return world.engine().findByPath(path); }
    // Lays the whole UI out again on each call, so a change to an active flag or a setting shows
    // at once. An object that got no node yields a default box, which laidOut() takes as absent.
    UiBox box(const std::string& path) {
        for (const UiNode& n : layoutUi(world.engine(), kWindow))
            if (n.object == at(path)) return n.box;
        return {};
    }
    bool laidOut(const std::string& path) { return box(path).size().x > 0; }
    // Takes y upwards, as the boxes have it, and sends it downwards: 900 becomes 1080 - 900 = 180.
    // An id other than kMouse stands for a finger.
    void pointer(UiPointerEvent::Kind kind, Vec2 yUp, std::int64_t id = UiPointerEvent::kMouse) {
        ui.pointer(world.engine(), {kind, id, {yUp.x, kWindow.y - yUp.y}}, kWindow);
    }
    Slider* volume() { return at("Canvas/Panel/Volume")->get<Slider>(); }
    float sunk() { return at("Sink")->get<ValueSink>()->last; }
    testing::EngineWorld world;
    // Holds the focus and the drag from one call to the next within a test; gtest makes a new
    // fixture for each test.
    UiInteraction ui;
};

TEST_F(UiWidgets, ASliderFollowsAPointerDraggedAlongItsTrack) {
    UiBox b = box("Canvas/Panel/Volume");
    // The knob's centre stops short of both ends of the box. For a box of 600 by 60 the inset is
    // 19.2, which leaves a track of 561.6.
    float knob = b.size().y * 0.32f;
    float y = b.center().y;
    pointer(UiPointerEvent::Kind::Down, {b.min.x + knob, y});
    // Pressing is enough to move the value from 0.5 to 0; no drag is needed.
    EXPECT_FLOAT_EQ(volume()->value, 0);
    EXPECT_FLOAT_EQ(sunk(), 0);
    pointer(UiPointerEvent::Kind::Move, {b.min.x + knob + (b.size().x - 2 * knob) * 0.72f, y});
    EXPECT_NEAR(volume()->value, 0.7f, 1e-5f); // snapped to its step
    // The pointer is now past the right end of the box, yet the drag goes on and the value stops
    // at maxValue.
    pointer(UiPointerEvent::Kind::Move, {b.max.x + 300, y});
    EXPECT_FLOAT_EQ(volume()->value, 1);
    pointer(UiPointerEvent::Kind::Up, {b.max.x + 300, y});
    pointer(UiPointerEvent::Kind::Move, {b.min.x, y}); // let go: no longer follows
    EXPECT_FLOAT_EQ(volume()->value, 1);
    // The press delivered 0 and the two moves 0.7 and 1; neither the release nor the move after it
    // delivered anything.
    EXPECT_EQ(at("Sink")->get<ValueSink>()->calls, 3);
}

TEST_F(UiWidgets, TheKeysStepAFocusedSliderAndMoveThroughTheRest) {
    // With nothing focused yet, the first step lands on the slider.
    ui.navigate(world.engine(), UiNav::Next, kWindow);
    ASSERT_EQ(ui.focused(), at("Canvas/Panel/Volume"));
    // Each key press is one step of 0.1, so two to the right take 0.5 to 0.7 and one to the left
    // brings it to 0.6.
    ui.navigate(world.engine(), UiNav::Right, kWindow);
    ui.navigate(world.engine(), UiNav::Right, kWindow);
    EXPECT_NEAR(volume()->value, 0.7f, 1e-5f);
    ui.navigate(world.engine(), UiNav::Left, kWindow);
    EXPECT_NEAR(volume()->value, 0.6f, 1e-5f);
    // Off the slider, left and right move the focus; the lock on a locked button is part of the panel.
    ui.navigate(world.engine(), UiNav::Next, kWindow);
    // Night itself is passed over, being unusable, but its child can still take the focus.
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/Night/Lock"));
    ui.navigate(world.engine(), UiNav::Right, kWindow);
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/Ok"));
    EXPECT_NEAR(volume()->value, 0.6f, 1e-5f);
    // Lock's parent Night has an image too, but the panel found is the one further up.
    EXPECT_EQ(uiPanelOf(*at("Canvas/Panel/Night/Lock")), at("Canvas/Panel"));
}

TEST_F(UiWidgets, TheOnScreenControlsWaitForAFingerOrTheSetting) {
    // With the panel off, it cannot be what keeps the stick out of the layout.
    at("Canvas/Panel")->setActive(false);
    EXPECT_FALSE(laidOut("Canvas/Controls/Stick"));
    EXPECT_EQ(onScreenControls(world.engine()), nullptr);
    world.settings.touchControls = true;
    EXPECT_TRUE(laidOut("Canvas/Controls/Stick"));
    // Switched back so that the last check rests on the finger alone.
    world.settings.touchControls = false;
    // A finger anywhere shows them from then on.
    pointer(UiPointerEvent::Kind::Down, {1500, 900}, 3);
    // The finger is lifted before the layout is checked, so the controls must outlast the touch
    // itself.
    pointer(UiPointerEvent::Kind::Up, {1500, 900}, 3);
    EXPECT_TRUE(world.engine().input().touchSeen);
    EXPECT_TRUE(laidOut("Canvas/Controls/Stick"));
}

TEST_F(UiWidgets, ACanvasOfPlayStepsAsideWhileAPanelIsUp) {
    EXPECT_FALSE(laidOut("Play/Dot"));
    // No frame runs between this and the next check: the layout has to see the panel's state
    // directly.
    at("Canvas/Panel")->setActive(false);
    EXPECT_TRUE(laidOut("Play/Dot"));
}

} // namespace
} // namespace nn::platform
