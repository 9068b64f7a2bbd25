#pragma once

// Tweens in game time: moves, rotations, jumps and light-colour fades over a duration, optionally looping
// back and forth for ever. A tween ends with its object.

#include <cstdint>
#include <vector>

#include "platform/core/types.h"

namespace nn::platform {

class Light;
class SceneObject;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InOutSine };
enum class Axis { X, Y, Z };

class Tweens;

// Returned by every tween call so the caller can set its loop and ease; stale handles do nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle(Tweens* owner, std::uint32_t slot, std::uint32_t generation)
        : owner_(owner), slot_(slot), generation_(generation) {}
    // Endless back-and-forth.
    TweenHandle& loopBackAndForth();
    TweenHandle& ease(Ease e);
    bool running() const;
    void kill();

private:
    Tweens* owner_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

class Tweens {
public:
    explicit Tweens(Engine& engine) : engine_(engine) {}

    TweenHandle move(SceneObject& o, Vec3 to, float duration, Space space = Space::World);
    TweenHandle moveAxis(SceneObject& o, Axis axis, float to, float duration, Space space = Space::World);
    TweenHandle rotate(SceneObject& o, Vec3 eulerDegrees, float duration, Space space = Space::World);
    TweenHandle jump(SceneObject& o, Vec3 to, float height, int jumps, float duration);
    TweenHandle fadeLightColor(Light& light, Color to, float duration);
    void killAll(SceneObject& o);

    void advance(float gameDelta);
    std::size_t count() const { return live_; }
    void clear();

private:
    friend class TweenHandle;
    enum class Kind { Move, MoveAxis, Rotate, Jump, LightColor };
    struct Tween {
        Kind kind = Kind::Move;
        ObjectId target;
        Space space = Space::World;
        Axis axis = Axis::X;
        Ease easing = Ease::Linear;
        Vec3 from{0}, to{0};
        Quat fromRot{1, 0, 0, 0}, toRot{1, 0, 0, 0};
        Color fromColor, toColor;
        float height = 0;
        int jumps = 1;
        float duration = 0;
        double elapsed = 0; // a float sum of frame deltas drifts a frame late over a second
        bool loop = false;
        bool live = false;
        std::uint32_t generation = 0;
    };
    TweenHandle add(Tween t);
    void apply(Tween& t, float progress);

    Engine& engine_;
    std::vector<Tween> tweens_;
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

} // namespace nn::platform
