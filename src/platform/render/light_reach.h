#pragma once

// Which shapes a lamp can reach past the house's walls. The lit pass has no shadows: without this a
// lamp lights everything within its range, through walls and floors, and every pixel of the rooms
// around it pays for it. A shape is reached when some point of it within the lamp's range can see
// the lamp past every wall: walls are solid boxes that stay where they are (thin slabs: walls,
// floors, ceilings); doors, windows and furniture let light by.
//
// Boxes are unit cubes (-0.5 .. 0.5 on each axis) under a model matrix, as the renderer draws them.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace nn::platform {

class MeshRenderer;

class LightReach {
public:
    // Whether a box of this model matrix is shaped like a wall: its thinnest side a slab's, the next
    // one long.
    static bool wallLike(const glm::mat4& model);
    // Whether a renderer drawn as its box at world is a wall: static, opaque and shaped like one.
    static bool isWall(const MeshRenderer& r, const glm::mat4& world);

    void clear();
    void addWall(const glm::mat4& model);
    int walls() const { return static_cast<int>(walls_.size()); }

    // Whether a point light at `light` with `range` reaches some part of the box in sight. Boxes
    // smaller than a sampling step are tried at a few points, big ones at points about every
    // kSpacing metres over the faces turned to the light.
    bool reaches(const glm::vec3& light, float range, const glm::mat4& box) const;

    // Whether the segment from a to b passes through a wall.
    bool blocked(const glm::vec3& a, const glm::vec3& b) const;

    // Whether a single wall hides the whole box from an eye: every corner lies past the wall's middle
    // plane and is seen through it. Sure, never a guess (a box behind two walls side by side stays).
    bool hides(const glm::vec3& eye, const glm::mat4& box) const;

    static constexpr float kSpacing = 0.5f;

private:
    struct Wall {
        glm::mat3 toLocal; // world direction to the wall's axes, divided by its half sizes
        glm::vec3 centre;
        glm::vec3 lo, hi; // bounds in world space
        // The middle plane across its thinnest side: its normal, and its axes over their half sizes.
        glm::vec3 normal;
        glm::vec3 u, v;
    };
    bool blockedBy(const Wall& w, const glm::vec3& a, const glm::vec3& b) const;
    bool inside(const Wall& w, const glm::vec3& p) const;

    std::vector<Wall> walls_;
    mutable int lastBlocker_ = -1; // a wall that hid the sample before is the likeliest to hide the next
    mutable int lastHider_ = -1;
    mutable std::vector<int> skip_; // per query: walls that hold the light itself
};

} // namespace nn::platform
