#pragma once

// Timed sequences: coroutines owned by a component that run in steps separated by waits.
//
//     Sequence Foo::Blink() {
//         co_await wait(1);      // one second of game time
//         co_await waitReal(5);  // five seconds of real time, whatever the time scale
//         co_await nextFrame();  // resume on a later frame
//         co_await endOfFrame(); // resume after this frame's tweens
//     }
//
// A sequence dies with its owner: destroying the owner's object, or hiding it, destroys the coroutine
// frame, so a step never runs against a dead component. An object hidden with
// SceneObject::hideKeepingSequences() keeps its sequences: they wait while it is hidden and carry on once it
// is shown again.

#include <cstdint>
#include <exception>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/coroutine.h"

namespace nn::platform {

class Component;
class Scheduler;

class Sequence {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        std::uint32_t slot = 0;
        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
        std::exception_ptr error;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    // The scheduler takes the frame over when the sequence is started.
    Handle release() { return std::exchange(handle_, {}); }

private:
    explicit Sequence(Handle h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Identifies a started sequence; stale once it ended or was cancelled.
struct SequenceId {
    std::uint32_t slot = UINT32_MAX;
    std::uint32_t generation = 0;
    bool operator==(const SequenceId&) const = default;
};

enum class WaitKind { GameTime, RealTime, NextFrame, EndOfFrame };

struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

class Log;

// Resumes waiting sequences. Game-time and real-time waits sit in due-time queues, so a waiting sequence
// costs nothing per frame; zero waits and end-of-frame waits sit in per-frame lists.
class Scheduler {
public:
    explicit Scheduler(Log* log = nullptr) : log_(log) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the sequence's first step at once, up to its first wait. The id goes into track (the owner's
    // list) before that step runs, so a step that hides or pauses its own object already reaches it.
    SequenceId start(Component* owner, Sequence seq, std::vector<SequenceId>* track = nullptr);
    void cancel(SequenceId id);
    bool running(SequenceId id) const;
    void setHeld(SequenceId id, bool held);

    // Called by the frame loop.
    void setClock(double gameTime, double realTime, std::uint64_t frame);
    void resumeDue();
    void resumeEndOfFrame();

    std::size_t liveCount() const { return live_; }
    void cancelAll();

    // Used by the awaiters.
    void suspend(std::uint32_t slot, WaitKind kind, double seconds);

    // The owner's object is hidden: a held sequence that falls due waits until it is shown again.
    using ActiveTest = bool (*)(Component*);
    void setActiveTest(ActiveTest t) { activeTest_ = t; }

private:
    struct Slot {
        Sequence::Handle handle;
        Component* owner = nullptr;
        std::uint32_t generation = 0;
        std::uint32_t token = 0; // bumps on every suspend, so stale queue entries are skipped
        bool running = false;
        bool cancelRequested = false;
        bool held = false;
        bool live = false;
    };
    struct Timed {
        double due;
        std::uint64_t order;
        std::uint32_t slot;
        std::uint32_t token;
        bool operator>(const Timed& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    struct Framed {
        std::uint32_t slot;
        std::uint32_t token;
        std::uint64_t frame;
    };
    using TimedQueue = std::priority_queue<Timed, std::vector<Timed>, std::greater<>>;

    void resume(std::uint32_t slot);
    void release(std::uint32_t slot);
    void drainTimed(TimedQueue& q, double now);
    bool ready(std::uint32_t slot, std::uint32_t token) const;

    Log* log_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    TimedQueue gameQueue_, realQueue_;
    std::vector<Framed> nextFrame_, endOfFrame_, parked_, scratch_;
    double gameTime_ = 0, realTime_ = 0;
    std::uint64_t frame_ = 0, order_ = 0;
    std::size_t live_ = 0;
    ActiveTest activeTest_ = nullptr;
};

} // namespace nn::platform
