#pragma once

// What a renderer draws: shapes with materials, seen from a camera. The model holds no GPU state; a
// window backend reads these components each frame.

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace nn::platform {

enum class MeshShape { Box, Plane, Sphere, Cylinder, Capsule, Prop };

struct Material {
    Color color{0.8f, 0.8f, 0.8f, 1};
    Color emissive{0, 0, 0, 1};
    // A texture made in code by name ("wood", "tiles", "wallpaper", "checker"...); empty for plain colour.
    std::string texture;
    float textureScale = 1;

    template <class D>
    static void describe(D& d) {
        d.field("color", &Material::color)
            .field("emissive", &Material::emissive)
            .field("texture", &Material::texture)
            .field("textureScale", &Material::textureScale);
    }
};

// A shape the size of the object's scale (a unit box, a unit-diameter sphere...). The extra highlight
// material of an interactable is drawn as a glow while highlighted is set.
//
// With a model (a furniture catalog id such as "Blend Swap CC-0#caballito") the model is drawn instead,
// its catalog box filling the same unit box, in its own colours; the first material's emission lights
// its glowing parts (all of it when none of its materials glows). The shape and materials stay as what is
// drawn when the model cannot be had.
//
// A renderer with fallbackFor (a model id) is a piece of a composed stand-in: drawn only when that model
// cannot be had. One with modelOnly draws its model or nothing (a part the stand-in already shows).
class MeshRenderer : public Component {
public:
    MeshShape shape = MeshShape::Box;
    std::string prop; // for MeshShape::Prop: the name of a composed prop in the engine's prop library
    std::string model;
    // Only these parts of the model (the names of its objects, matching by their start; "!name" leaves
    // a part out); all of it when empty. The parts keep their place in the whole model's box.
    std::vector<std::string> modelParts;
    std::string fallbackFor;
    bool modelOnly = false;
    std::vector<Material> materials{Material{}};
    bool highlighted = false;
    Color highlightColor{1.0f, 0.85f, 0.4f, 1};
    bool castShadows = true;
    // Static geometry never moves; a renderer may batch it once.
    bool isStatic = false;

    template <class D>
    static void describe(D& d) {
        d.enumField("shape", &MeshRenderer::shape, {"box", "plane", "sphere", "cylinder", "capsule", "prop"})
            .field("prop", &MeshRenderer::prop)
            .field("model", &MeshRenderer::model)
            .field("modelParts", &MeshRenderer::modelParts)
            .field("fallbackFor", &MeshRenderer::fallbackFor)
            .field("modelOnly", &MeshRenderer::modelOnly)
            .field("materials", &MeshRenderer::materials)
            .field("highlighted", &MeshRenderer::highlighted)
            .field("highlightColor", &MeshRenderer::highlightColor)
            .field("castShadows", &MeshRenderer::castShadows)
            .field("isStatic", &MeshRenderer::isStatic);
    }
};

// A stand-in for an animated character's skinned mesh: drawn as a capsule body with a head.
class SkinnedMeshStandIn : public Component {
public:
    Color color{0.85f, 0.72f, 0.62f, 1};
    float height = 0.6f;

    template <class D>
    static void describe(D& d) {
        d.field("color", &SkinnedMeshStandIn::color).field("height", &SkinnedMeshStandIn::height);
    }
};

// The view. The highest-priority enabled camera on an active object draws the scene.
class Camera : public Component {
public:
    float fieldOfView = 60; // vertical, degrees
    // The player's own view: drawn with the field of view the player chose, fieldOfView scaled by
    // it against 60 degrees, so a zoom that narrows fieldOfView still narrows it.
    bool playerView = false;
    float nearPlane = 0.05f;
    float farPlane = 200;
    int priority = 0;
    Color ambient{0.06f, 0.06f, 0.08f, 1};
    Color fogColor{0.01f, 0.01f, 0.015f, 1};
    float fogDensity = 0.06f;

    template <class D>
    static void describe(D& d) {
        d.field("fieldOfView", &Camera::fieldOfView)
            .field("playerView", &Camera::playerView)
            .field("nearPlane", &Camera::nearPlane)
            .field("farPlane", &Camera::farPlane)
            .field("priority", &Camera::priority)
            .field("ambient", &Camera::ambient)
            .field("fogColor", &Camera::fogColor)
            .field("fogDensity", &Camera::fogDensity);
    }
};

} // namespace nn::platform
