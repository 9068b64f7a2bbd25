#pragma once

#include "interaction/interactable_base.h"
#include "platform/core/audio.h"

namespace nn::game {

// An animated cabinet, wardrobe or hinged door. Which way the next use goes follows cabinetOpen, which the
// cabinet's animations set through setCabinetOpen / setCabinetClosed.
class DemoCabinetScript : public platform::Component {
public:
    NN_FIELDS(DemoCabinetScript);
    NN_FIELD(cabinetOpen, bool) = false;
    NN_FIELD(doorOpenerLeft, platform::ObjectRef);

    void openCabinet();
    void closeCabinet();
    void setCabinetOpen() { cabinetOpen = true; }
    void setCabinetClosed() { cabinetOpen = false; }
    bool isCabinetOpen() const { return cabinetOpen; }

    template <class D>
    static void describe(D& d) {
        using C = DemoCabinetScript;
        describeFields<NnSelf>(d);
        d.op("openCabinet", &C::openCabinet)
            .op("closeCabinet", &C::closeCabinet)
            .op("setCabinetOpen", &C::setCabinetOpen)
            .op("setCabinetClosed", &C::setCabinetClosed);
    }

private:
    void setOpenerLabel(const char* text);
    void fire(const char* first, const char* second);
};

// The handle the player uses to open or close a DemoCabinetScript.
class DemoCabinetInteractionScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoCabinetInteractionScript);
    NN_FIELD(cabinetOpen, platform::ClipRef);
    NN_FIELD(cabinetClose, platform::ClipRef);
    NN_FIELD(cabinet, platform::ObjectRef);

    void awake() override;
    void activate() override;

    platform::Sequence Delay();

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }

private:
    void playOwn(const platform::ClipRef& clip);
};

} // namespace nn::game
