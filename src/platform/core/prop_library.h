#pragma once

// Composed props: named pieces of the basic shapes that a MeshRenderer with shape "prop" draws by name.
// The engine holds none of its own; the game registers its furniture at start-up.

#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/named_library.h"
#include "platform/core/render_components.h"

namespace nn::platform {

// A shape of this size centred at this point of a unit box, as a matrix in that box.
inline glm::mat4 placeInUnitBox(Vec3 centre, Vec3 size) {
    return glm::scale(glm::translate(glm::mat4(1), centre), size);
}

struct PropPiece {
    MeshShape shape = MeshShape::Box; // a basic shape, not Prop
    glm::mat4 local{1};               // in the prop's unit box
    int material = 0;                 // which of the renderer's materials it wears

    // A shape of this size centred at this point of the unit box.
    static PropPiece at(MeshShape shape, Vec3 centre, Vec3 size, int material) {
        return {shape, placeInUnitBox(centre, size), material};
    }
};

// A prop's pieces by its name.
using PropLibrary = NamedLibrary<std::vector<PropPiece>>;

} // namespace nn::platform
