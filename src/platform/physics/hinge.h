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
    NN_FIELDS(HingeMotion);
    NN_FIELD(hinge, ObjectRef); // empty: the child named "Hinge"
    NN_FIELD(openAngle, float) = 90;
    NN_FIELD(duration, float) = 0.8f;
    NN_FIELD(openTriggers, std::vector<std::string>){"OpenCabinet", "OpenCab"};
    NN_FIELD(closeTriggers, std::vector<std::string>){"CloseCabinet", "CloseCab"};
    NN_FIELD(onOpened, Bindings);
    NN_FIELD(onClosed, Bindings);

    void start() override;
    void update() override;
    void swing(bool open);
    bool isOpen() const { return open_; }
    bool moving() const { return moving_; }

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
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
