/*
 * Ties a component to its object, engine and scheduler. setEnabled decides when the component
 * takes part, and sequences_ records the sequences it owns so that they can be held or cancelled
 * together.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"

namespace nn::platform {

// Serials start at 1, which leaves 0 free for a CompRef that names no particular component.
std::uint64_t Component::nextSerial_ = 0;

Component::~Component() = default;

Engine& Component::engine() const {
    return object_->engine();
}
Services& Component::services() const {
    return object_->engine().services();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (object_ && object_->watched()) object_->queueWatchedChange();
    // On a hidden object only the flag changes; no onEnable or onDisable runs from here.
    if (!object_ || !object_->activeInHierarchy()) return;
    if (on)
        engine().componentTakesPart(*this);
    else if (takingPart_) {
        // Disabling a component stops its updates, not its sequences.
        takingPart_ = false;
        onDisable();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && object_->activeInHierarchy();
}

SequenceId Component::startSequence(Sequence seq) {
    Scheduler& s = engine().scheduler();
    // Finished sequences are dropped here, so the list does not grow with every start.
    std::erase_if(sequences_, [&](SequenceId id) { return !s.running(id); });
    if (destroyed_ || !object_->activeInHierarchy() || object_->pendingDestroy())
        return {}; // like the sequence ending at once
    SequenceId id = s.start(this, std::move(seq), &sequences_);
    // A sequence that never waits may be over already, so its id is not kept.
    if (!s.running(id)) std::erase(sequences_, id);
    return id;
}

void Component::stopSequence(SequenceId id) {
    engine().scheduler().cancel(id);
    std::erase(sequences_, id);
}

void Component::stopAllSequences() {
    std::vector<SequenceId> ids;
    // Takes the list away first, so a cancel that changes sequences_ cannot disturb the loop.
    ids.swap(sequences_);
    for (SequenceId id : ids)
        engine().scheduler().cancel(id);
}

void Component::holdSequences(bool held) {
    for (SequenceId id : sequences_)
        engine().scheduler().setHeld(id, held);
}

} // namespace nn::platform
