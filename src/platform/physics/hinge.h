#pragma once

// The swing of a hinged door or cabinet: stands in for its animation clips. It plays when the object's
// animation controller is given one of its triggers, turns the hinge about its local Y over the
// duration in game time, and runs its bindings when the swing ends (as the clips' events would).

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace nn::platform {

class HingeMotion : public Component {
public:
    ObjectRef hinge; // empty: the child named "Hinge"
    float openAngle = 90;
    float duration = 0.8f;
    std::vector<std::string> openTriggers{"OpenCabinet", "OpenCab"};
    std::vector<std::string> closeTriggers{"CloseCabinet", "CloseCab"};
    Bindings onOpened;
    Bindings onClosed;

    void start() override;
    void update() override;
    void swing(bool open);
    bool isOpen() const { return open_; }
    bool moving() const { return moving_; }

    template <class D>
    static void describe(D& d) {
        d.field("hinge", &HingeMotion::hinge)
            .field("openAngle", &HingeMotion::openAngle)
            .field("duration", &HingeMotion::duration)
            .field("openTriggers", &HingeMotion::openTriggers)
            .field("closeTriggers", &HingeMotion::closeTriggers)
            .field("onOpened", &HingeMotion::onOpened)
            .field("onClosed", &HingeMotion::onClosed);
    }

private:
    SceneObject* hingeObject() const;
    std::size_t seenTriggers_ = 0;
    bool open_ = false;
    bool moving_ = false;
    float from_ = 0, to_ = 0, elapsed_ = 0;
    float closedYaw_ = 0;
};

} // namespace nn::platform
