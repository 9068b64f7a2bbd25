#pragma once

// What a renderer draws: shapes with materials, seen from a camera. The model holds no GPU state; a
// window backend reads these components each frame.

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace nn::platform {

enum class MeshShape { Box, Plane, Sphere, Cylinder, Capsule, Prop };

struct Material {
    NN_FIELDS(Material);
    NN_FIELD(color, Color){0.8f, 0.8f, 0.8f, 1};
    NN_FIELD(emissive, Color){0, 0, 0, 1};
    // A texture made in code by name ("wood", "tiles", "wallpaper", "checker"...); empty for plain colour.
    NN_FIELD(texture, std::string);
    NN_FIELD(textureScale, float) = 1;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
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
    NN_FIELDS(MeshRenderer);
    MeshShape shape = MeshShape::Box;
    NN_FIELD(prop,
             std::string); // for MeshShape::Prop: the name of a composed prop in the engine's prop library
    NN_FIELD(model, std::string);
    // Only these parts of the model (the names of its objects, matching by their start; "!name" leaves
    // a part out); all of it when empty. The parts keep their place in the whole model's box.
    NN_FIELD(modelParts, std::vector<std::string>);
    NN_FIELD(fallbackFor, std::string);
    NN_FIELD(modelOnly, bool) = false;
    NN_FIELD(materials, std::vector<Material>){Material{}};
    NN_FIELD(highlighted, bool) = false;
    NN_FIELD(highlightColor, Color){1.0f, 0.85f, 0.4f, 1};
    NN_FIELD(castShadows, bool) = true;
    // Static geometry never moves; a renderer may batch it once.
    NN_FIELD(isStatic, bool) = false;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.enumField("shape", &MeshRenderer::shape, {"box", "plane", "sphere", "cylinder", "capsule", "prop"});
    }
};

// A stand-in for an animated character's skinned mesh: drawn as a capsule body with a head.
class SkinnedMeshStandIn : public Component {
public:
    NN_FIELDS(SkinnedMeshStandIn);
    NN_FIELD(color, Color){0.85f, 0.72f, 0.62f, 1};
    NN_FIELD(height, float) = 0.6f;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// The view. The highest-priority enabled camera on an active object draws the scene.
class Camera : public Component {
public:
    NN_FIELDS(Camera);
    NN_FIELD(fieldOfView, float) = 60; // vertical, degrees
    // The player's own view: drawn with the field of view the player chose, fieldOfView scaled by
    // it against 60 degrees, so a zoom that narrows fieldOfView still narrows it.
    NN_FIELD(playerView, bool) = false;
    NN_FIELD(nearPlane, float) = 0.05f;
    NN_FIELD(farPlane, float) = 200;
    NN_FIELD(priority, int) = 0;
    NN_FIELD(ambient, Color){0.06f, 0.06f, 0.08f, 1};
    NN_FIELD(fogColor, Color){0.01f, 0.01f, 0.015f, 1};
    NN_FIELD(fogDensity, float) = 0.06f;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::platform
