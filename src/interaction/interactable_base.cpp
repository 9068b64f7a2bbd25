#include "interaction/interactable_base.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"

namespace nn::game {

using platform::MeshRenderer;
using platform::SceneObject;

namespace {
std::vector<KelInteractableBaseScript*>& roster() {
    static std::vector<KelInteractableBaseScript*> list;
    return list;
}
} // namespace

KelInteractableBaseScript::~KelInteractableBaseScript() {
    std::erase(roster(), this);
}

void KelInteractableBaseScript::onEnable() {
    if (std::find(roster().begin(), roster().end(), this) == roster().end()) roster().push_back(this);
}

void KelInteractableBaseScript::onDisable() {
    std::erase(roster(), this);
}

const std::vector<KelInteractableBaseScript*>& KelInteractableBaseScript::takingPart() {
    return roster();
}

void KelInteractableBaseScript::awake() {
    std::string name = objectHighlightMaterial.empty() ? "ObjectHighlightMaterial" : objectHighlightMaterial;
    const platform::SceneLibrary* lib = engine().sceneLibrary();
    const platform::Material* m = lib ? lib->material(name) : nullptr;
    if (m) {
        overlay_ = *m;
        hasOverlay_ = true;
        // Written back so that an empty field names the material really in use.
        objectHighlightMaterial = name;
    } else {
        services().log.error("KelInteractableBaseScript:: the highlight material \"" + name +
                             "\" cannot be found");
    }
}

void KelInteractableBaseScript::discoverObject() {
    hasBeenDiscovered = true;
}

std::vector<MeshRenderer*> KelInteractableBaseScript::renderers() const {
    std::vector<MeshRenderer*> out;
    std::vector<SceneObject*> stack{&object()};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // An inactive object is dropped with its whole subtree, because children are pushed only
        // past this check.
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (auto* r = dynamic_cast<MeshRenderer*>(c.get())) out.push_back(r);
        }
        for (SceneObject* child : o->children())
            stack.push_back(child);
    }
    return out;
}

void KelInteractableBaseScript::highlightObject() {
    if (!hasBeenDiscovered) discoverObject();
    if (!hasOverlay_ || highlightMaterialSet || !highlightOnMouseOver) return;
    for (MeshRenderer* r : renderers()) {
        // The overlay takes the main texture of what it covers.
        if (!r->materials.empty() && !r->materials.front().texture.empty())
            overlay_.texture = r->materials.front().texture;
        // Pushed last, so that unHighlightObject() can remove it with pop_back().
        r->materials.push_back(overlay_);
        r->highlighted = true;
    }
    highlightMaterialSet = true;
}

void KelInteractableBaseScript::unHighlightObject() {
    if (!hasOverlay_ || !highlightMaterialSet) return;
    for (MeshRenderer* r : renderers()) {
        if (r->highlighted && !r->materials.empty()) r->materials.pop_back();
        r->highlighted = false;
    }
    highlightMaterialSet = false;
}

void KelInteractableStaticScript::awake() {
    KelInteractableBaseScript::awake();
    // Set after the base step, replacing whatever kind the field held.
    interactionType = eInteractionType::STATIC;
}

void KelInteractableActivateScript::awake() {
    KelInteractableBaseScript::awake();
    interactionType = eInteractionType::ACTIVATE;
}

} // namespace nn::game
