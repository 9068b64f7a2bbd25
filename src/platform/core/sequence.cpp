#include "platform/core/sequence.h"

#include <algorithm>

#include "platform/services/log.h"

namespace nn::platform {

namespace {
// The clocks are sums of float frame deltas, each off by up to one part in 2^24, so they can fall just short
// of a wait's end (500 frames of 1/50 s sum to 9.9999998 s) and the wait would resume a frame late. The
// slack grows with the wait and stays far below a frame.
double dueSlack(double seconds) {
    return 1e-6 * std::max(1.0, seconds);
}
} // namespace

void WaitAwaiter::await_suspend(Sequence::Handle h) const {
    h.promise().scheduler->suspend(h.promise().slot, kind, seconds);
}

Scheduler::~Scheduler() {
    cancelAll();
}

SequenceId Scheduler::start(Component* owner, Sequence seq, std::vector<SequenceId>* track) {
    Sequence::Handle h = seq.release();
    if (!h) return {};
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.handle = h;
    s.owner = owner;
    s.live = true;
    s.running = false;
    s.cancelRequested = false;
    s.held = false;
    ++s.token;
    ++live_;
    h.promise().scheduler = this;
    h.promise().slot = slot;
    SequenceId id{slot, s.generation};
    if (track) track->push_back(id);
    resume(slot);
    return id;
}

void Scheduler::resume(std::uint32_t slot) {
    Slot& s = slots_[slot];
    s.running = true;
    ++s.token;
    Sequence::Handle h = s.handle;
    h.resume();
    // slots_ may have grown while the step ran (it started other sequences): index again.
    Slot& after = slots_[slot];
    after.running = false;
    if (h.done()) {
        if (h.promise().error && log_) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                log_->error(std::string("a timed sequence failed: ") + e.what());
            } catch (...) {
                log_->error("a timed sequence failed");
            }
        }
        release(slot);
    } else if (after.cancelRequested) {
        release(slot);
    }
}

void Scheduler::release(std::uint32_t slot) {
    Slot& s = slots_[slot];
    if (!s.live) return;
    Sequence::Handle h = s.handle;
    s.handle = {};
    s.live = false;
    s.owner = nullptr;
    ++s.generation;
    ++s.token;
    --live_;
    free_.push_back(slot);
    if (h) h.destroy();
}

void Scheduler::cancel(SequenceId id) {
    if (id.slot >= slots_.size()) return;
    Slot& s = slots_[id.slot];
    if (!s.live || s.generation != id.generation) return;
    if (s.running) {
        s.cancelRequested = true; // the frame is executing; it goes when it next suspends
        return;
    }
    release(id.slot);
}

bool Scheduler::running(SequenceId id) const {
    return id.slot < slots_.size() && slots_[id.slot].live && slots_[id.slot].generation == id.generation &&
           !slots_[id.slot].cancelRequested;
}

void Scheduler::setHeld(SequenceId id, bool held) {
    if (running(id)) slots_[id.slot].held = held;
}

void Scheduler::cancelAll() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].live && !slots_[i].running) release(i);
    }
}

void Scheduler::setClock(double gameTime, double realTime, std::uint64_t frame) {
    gameTime_ = gameTime;
    realTime_ = realTime;
    frame_ = frame;
}

void Scheduler::suspend(std::uint32_t slot, WaitKind kind, double seconds) {
    Slot& s = slots_[slot];
    ++s.token;
    switch (kind) {
    case WaitKind::GameTime:
    case WaitKind::RealTime: {
        const bool game = kind == WaitKind::GameTime;
        const double now = game ? gameTime_ : realTime_;
        const double due = now + seconds - dueSlack(seconds);
        // A wait inside the slack (or zero, or negative) would fall due in the frame it was made, even
        // again and again within one drain: it waits for the next frame instead.
        if (!(due > now)) {
            nextFrame_.push_back({slot, s.token, frame_});
        } else {
            (game ? gameQueue_ : realQueue_).push({due, order_++, slot, s.token});
        }
        break;
    }
    case WaitKind::NextFrame:
        nextFrame_.push_back({slot, s.token, frame_});
        break;
    case WaitKind::EndOfFrame:
        endOfFrame_.push_back({slot, s.token, frame_});
        break;
    }
}

bool Scheduler::ready(std::uint32_t slot, std::uint32_t token) const {
    const Slot& s = slots_[slot];
    return s.live && !s.running && !s.cancelRequested && s.token == token;
}

void Scheduler::drainTimed(TimedQueue& q, double now) {
    while (!q.empty() && q.top().due <= now) {
        Timed t = q.top();
        q.pop();
        if (!ready(t.slot, t.token)) continue;
        if (slots_[t.slot].held && activeTest_ && !activeTest_(slots_[t.slot].owner)) {
            parked_.push_back({t.slot, t.token, frame_});
            continue;
        }
        resume(t.slot);
    }
}

void Scheduler::resumeDue() {
    // Snapshot the per-frame lists: a sequence that waits again while resuming goes to a later frame.
    if (!parked_.empty()) {
        scratch_.clear();
        scratch_.swap(parked_);
        for (const Framed& p : scratch_) {
            if (!ready(p.slot, p.token)) continue;
            if (activeTest_ && !activeTest_(slots_[p.slot].owner)) {
                parked_.push_back(p);
                continue;
            }
            resume(p.slot);
        }
    }
    if (!nextFrame_.empty()) {
        scratch_.clear();
        std::size_t keep = 0;
        for (const Framed& e : nextFrame_) {
            if (e.frame < frame_)
                scratch_.push_back(e);
            else
                nextFrame_[keep++] = e;
        }
        nextFrame_.resize(keep);
        for (const Framed& p : scratch_) {
            if (!ready(p.slot, p.token)) continue;
            if (slots_[p.slot].held && activeTest_ && !activeTest_(slots_[p.slot].owner)) {
                parked_.push_back(p);
                continue;
            }
            resume(p.slot);
        }
    }
    drainTimed(gameQueue_, gameTime_);
    drainTimed(realQueue_, realTime_);
}

void Scheduler::resumeEndOfFrame() {
    if (endOfFrame_.empty()) return;
    scratch_.clear();
    scratch_.swap(endOfFrame_);
    for (const Framed& p : scratch_) {
        if (!ready(p.slot, p.token)) continue;
        if (slots_[p.slot].held && activeTest_ && !activeTest_(slots_[p.slot].owner)) {
            parked_.push_back(p);
            continue;
        }
        resume(p.slot);
    }
}

} // namespace nn::platform
