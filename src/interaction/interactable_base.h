#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/render_components.h"

namespace nn::game {

// The base of every interactable: what the interaction manager does with it, how close the player must
// be, the label shown while it is targeted, and the highlight overlay.
class KelInteractableBaseScript : public platform::Component {
public:
    NN_FIELDS(KelInteractableBaseScript);
    enum class eInteractionType { STATIC, PICKUP, ACTIVATE, JOURNAL, AUDIODIARY, INVENTORY };

    eInteractionType interactionType = eInteractionType::STATIC;
    NN_FIELD(canInteractWithWhileHoldingObject, bool) = true;
    NN_FIELD(highlightOnMouseOver, bool) = true;
    // A material resource by name; empty loads "ObjectHighlightMaterial".
    NN_FIELD(objectHighlightMaterial, std::string);
    NN_FIELD(highlightMaterialSet, bool) = false;
    NN_FIELD(hasBeenDiscovered, bool) = false;
    NN_FIELD(interactionDistance, float) = 2.0f;
    NN_FIELD(interactionString, std::string) = "<DEFAULT INTERACTION STRING>";

    // The creation step; subclasses run it first and then set their kind.
    ~KelInteractableBaseScript() override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    virtual void interact() {}
    // Used with a thing in the hands; most interactables do what they always do.
    virtual void interactHolding(platform::SceneObject& /*held*/) { interact(); }
    // Whether it answers the aim with this in the hands (null: empty hands).
    virtual bool answersHands(const platform::SceneObject* /*held*/) const { return true; }
    virtual void discoverObject();
    // The interactables taking part now, of every engine: what the aim may settle on near the dot.
    static const std::vector<KelInteractableBaseScript*>& takingPart();

    void highlightObject();
    void unHighlightObject();
    eInteractionType getInteractionType() const { return interactionType; }
    bool interactionsAllowedWhenHoldingObject() const { return canInteractWithWhileHoldingObject; }
    float getInteractionDistance() const { return interactionDistance; }

    template <class D>
    static void describe(D& d) {
        using B = KelInteractableBaseScript;
        describeFields<NnSelf>(d);
        d.enumField("interactionType", &B::interactionType,
                    {"STATIC", "PICKUP", "ACTIVATE", "JOURNAL", "AUDIODIARY", "INVENTORY"});
    }

protected:
    // Mesh renderers of the object and its active children.
    std::vector<platform::MeshRenderer*> renderers() const;
    bool hasOverlay_ = false;
    platform::Material overlay_;
};

// Shows its label when targeted; nothing more.
class KelInteractableStaticScript : public KelInteractableBaseScript {
public:
    void awake() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableBaseScript>();
    }
};

// The base of everything used in place: the interaction manager calls activate().
class KelInteractableActivateScript : public KelInteractableBaseScript {
public:
    void awake() override;
    virtual void activate() {}

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableBaseScript>();
    }
};

} // namespace nn::game
