#include "platform/render/light_reach.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/render_components.h"

namespace nn::platform {

namespace {

// Walls shrink by this on every side: boxes that touch them (the floor under a wall, the wall next
// along) are not hidden by them, and neither are points lifted this far off a face.
constexpr float kInset = 0.001f;
// Samples start this far off the shape, towards the light.
constexpr float kLift = 0.002f;
constexpr int kMostPerSide = 12;

struct Axes {
    std::array<glm::vec3, 3> dir; // unit
    glm::vec3 half;               // half sizes
};

Axes axesOf(const glm::mat4& m) {
    Axes a;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 col(m[i]);
        const float len = glm::length(col);
        a.dir[static_cast<std::size_t>(i)] = len > 1e-9f ? col / len : glm::vec3(i == 0, i == 1, i == 2);
        a.half[i] = 0.5f * len;
    }
    return a;
}

} // namespace

bool LightReach::wallLike(const glm::mat4& model) {
    glm::vec3 size(glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                   glm::length(glm::vec3(model[2])));
    // A box sheared by a parent's uneven scale is no plain slab: its faces are no rectangles.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const float d = glm::dot(glm::vec3(model[i]), glm::vec3(model[j]));
        if (std::abs(d) > 1e-3f * size[i] * size[j]) return false;
    }
    std::sort(&size[0], &size[0] + 3);
    return size[0] <= 0.35f && size[1] >= 0.8f;
}

bool LightReach::isWall(const MeshRenderer& r, const glm::mat4& world) {
    if (!r.isStatic || r.shape != MeshShape::Box || !r.model.empty()) return false;
    if (!r.materials.empty() && r.materials.front().color.a < 0.999f) return false;
    return wallLike(world);
}

void LightReach::clear() {
    walls_.clear();
    lastBlocker_ = -1;
    lastHider_ = -1;
}

void LightReach::addWall(const glm::mat4& model) {
    const Axes a = axesOf(model);
    Wall w;
    w.centre = glm::vec3(model[3]);
    glm::vec3 extent(0);
    for (int i = 0; i < 3; ++i) {
        const float h = std::max(a.half[i] - kInset, 0.5f * a.half[i]);
        const glm::vec3& d = a.dir[static_cast<std::size_t>(i)];
        // Rows of toLocal: the axis over the half size.
        for (int c = 0; c < 3; ++c)
            w.toLocal[c][i] = d[c] / std::max(h, 1e-6f);
        extent += glm::abs(d) * h;
    }
    w.lo = w.centre - extent;
    w.hi = w.centre + extent;
    int thin = 0;
    for (int i = 1; i < 3; ++i)
        if (a.half[i] < a.half[thin]) thin = i;
    const int iu = (thin + 1) % 3, iv = (thin + 2) % 3;
    w.normal = a.dir[static_cast<std::size_t>(thin)];
    w.u = a.dir[static_cast<std::size_t>(iu)] / std::max(a.half[iu], 1e-6f);
    w.v = a.dir[static_cast<std::size_t>(iv)] / std::max(a.half[iv], 1e-6f);
    walls_.push_back(w);
}

bool LightReach::inside(const Wall& w, const glm::vec3& p) const {
    const glm::vec3 q = w.toLocal * (p - w.centre);
    return std::abs(q.x) <= 1 && std::abs(q.y) <= 1 && std::abs(q.z) <= 1;
}

bool LightReach::blockedBy(const Wall& w, const glm::vec3& a, const glm::vec3& b) const {
    const glm::vec3 lo = glm::min(a, b), hi = glm::max(a, b);
    if (hi.x < w.lo.x || lo.x > w.hi.x || hi.y < w.lo.y || lo.y > w.hi.y || hi.z < w.lo.z || lo.z > w.hi.z)
        return false;
    // The segment against the cube -1..1 in the wall's own frame, slab by slab.
    const glm::vec3 p = w.toLocal * (a - w.centre);
    const glm::vec3 d = w.toLocal * (b - a);
    float t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (std::abs(p[i]) > 1) return false;
            continue;
        }
        float ta = (-1 - p[i]) / d[i], tb = (1 - p[i]) / d[i];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

bool LightReach::blocked(const glm::vec3& a, const glm::vec3& b) const {
    const int n = walls();
    if (lastBlocker_ >= 0 && lastBlocker_ < n &&
        !std::binary_search(skip_.begin(), skip_.end(), lastBlocker_) &&
        blockedBy(walls_[static_cast<std::size_t>(lastBlocker_)], a, b))
        return true;
    std::size_t s = 0;
    for (int i = 0; i < n; ++i) {
        if (s < skip_.size() && skip_[s] == i) {
            ++s;
            continue;
        }
        if (blockedBy(walls_[static_cast<std::size_t>(i)], a, b)) {
            lastBlocker_ = i;
            return true;
        }
    }
    return false;
}

bool LightReach::reaches(const glm::vec3& light, float range, const glm::mat4& box) const {
    const Axes a = axesOf(box);
    const glm::vec3 centre(box[3]);
    const glm::vec3 rel = light - centre;
    glm::vec3 local; // the light in the box's frame, in half sizes
    for (int i = 0; i < 3; ++i)
        local[i] = glm::dot(rel, a.dir[static_cast<std::size_t>(i)]) / std::max(a.half[i], 1e-6f);
    if (std::abs(local.x) <= 1 && std::abs(local.y) <= 1 && std::abs(local.z) <= 1) return true;
    if (walls_.empty()) return true;
    // A lamp inside a wall (a bulb sunk in the ceiling) is not hidden by that wall.
    skip_.clear();
    for (int i = 0; i < walls(); ++i)
        if (inside(walls_[static_cast<std::size_t>(i)], light)) skip_.push_back(i);

    const float range2 = range * range;
    auto at = [&](const glm::vec3& q) { // q in half sizes, -1..1
        glm::vec3 p = centre;
        for (int i = 0; i < 3; ++i)
            p += a.dir[static_cast<std::size_t>(i)] * (q[i] * a.half[i]);
        return p;
    };
    auto sees = [&](const glm::vec3& p) {
        const glm::vec3 toLight = light - p;
        const float d2 = glm::dot(toLight, toLight);
        if (d2 >= range2) return false;
        const glm::vec3 lifted = p + toLight * (kLift / std::max(std::sqrt(d2), 1e-6f));
        return !blocked(light, lifted);
    };
    // The point nearest the lamp first: where it shines brightest, and most often in sight.
    if (sees(at(glm::clamp(local, glm::vec3(-1), glm::vec3(1))))) return true;
    // Then points over each face turned to the lamp, at the centres of a grid's cells.
    for (int k = 0; k < 3; ++k) {
        if (std::abs(local[k]) <= 1) continue;
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        auto cells = [&](int axis) {
            const float len = 2 * a.half[axis];
            return std::clamp(static_cast<int>(std::ceil(len / kSpacing)), 1, kMostPerSide);
        };
        const int nu = cells(u), nv = cells(v);
        glm::vec3 q(0);
        q[k] = local[k] > 0 ? 1.0f : -1.0f;
        for (int i = 0; i < nu; ++i) {
            q[u] = (2.0f * static_cast<float>(i) + 1.0f) / static_cast<float>(nu) - 1.0f;
            for (int j = 0; j < nv; ++j) {
                q[v] = (2.0f * static_cast<float>(j) + 1.0f) / static_cast<float>(nv) - 1.0f;
                if (sees(at(q))) return true;
            }
        }
    }
    return false;
}

bool LightReach::hides(const glm::vec3& eye, const glm::mat4& box) const {
    std::array<glm::vec3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[static_cast<std::size_t>(i)] =
            glm::vec3(box * glm::vec4(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f, 1));
    const glm::vec3 centre(box[3]);
    auto hidesBy = [&](const Wall& w) {
        const float eyeSide = glm::dot(w.normal, eye - w.centre);
        // An eye at the wall itself: the near plane may cut it, so it hides nothing.
        if (std::abs(eyeSide) < 0.05f) return false;
        // The box's reach either way of its centre, across the wall.
        const float across = 0.5f * (std::abs(glm::dot(w.normal, glm::vec3(box[0]))) +
                                     std::abs(glm::dot(w.normal, glm::vec3(box[1]))) +
                                     std::abs(glm::dot(w.normal, glm::vec3(box[2]))));
        const float centreSide = glm::dot(w.normal, centre - w.centre);
        if (eyeSide > 0 ? centreSide > -across : centreSide < across) return false;
        for (const glm::vec3& c : corners) {
            const float side = glm::dot(w.normal, c - w.centre);
            if (side * eyeSide >= 0) return false;
            const glm::vec3 hit = eye + (c - eye) * (eyeSide / (eyeSide - side)) - w.centre;
            if (std::abs(glm::dot(hit, w.u)) > 1 || std::abs(glm::dot(hit, w.v)) > 1) return false;
        }
        return true;
    };
    const int n = walls();
    if (lastHider_ >= 0 && lastHider_ < n && hidesBy(walls_[static_cast<std::size_t>(lastHider_)]))
        return true;
    for (int i = 0; i < n; ++i) {
        if (hidesBy(walls_[static_cast<std::size_t>(i)])) {
            lastHider_ = i;
            return true;
        }
    }
    return false;
}

} // namespace nn::platform
