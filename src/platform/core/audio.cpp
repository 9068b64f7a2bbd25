/*
 * Keeps the time of playing sounds itself, so they end on schedule with or without an output.
 * play() enters a source in the model's playing_ list, advance() moves it along, and it leaves
 * through stop() or by reaching its clip's end. The output, if set, is told after the model's own
 * state has changed.
 */
#include "platform/core/audio.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace nn::platform {

void AudioClipLibrary::add(AudioClip clip) {
    // The key is copied first because the move empties clip.name. A clip of the same name is
    // replaced.
    std::string key = clip.name;
    clips_[key] = std::move(clip);
}

const AudioClip* AudioClipLibrary::find(std::string_view name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : &it->second;
}

void AudioModel::setListenerVolume(float v) {
    listenerVolume_ = std::clamp(v, 0.0f, 1.0f);
}

void AudioModel::addPlaying(SoundSource* s) {
    // Replaying a source that is still playing must not list it twice, or it would advance twice a
    // frame.
    if (std::find(playing_.begin(), playing_.end(), s) == playing_.end()) playing_.push_back(s);
}

void AudioModel::removePlaying(SoundSource* s) {
    std::erase(playing_, s);
}

bool AudioModel::holds(const SoundSource& source) const {
    return suspended_ || (listenerPaused_ && !source.ignoreListenerPause);
}

void AudioModel::advance(float realDelta) {
    // The index moves on only when the source stays; erasing brings the next one to the same
    // place.
    for (std::size_t i = 0; i < playing_.size();) {
        SoundSource* s = playing_[i];
        if (holds(*s)) {
            ++i;
            continue;
        }
        s->time_ += realDelta;
        // Without a clip the length is 0, so even a looping source ends here.
        float length = s->clip.clip ? s->clip.clip->duration : 0;
        if (s->loop && length > 0) {
            // Keeps the overshoot: a 2 s loop reaching 2.2 s goes on from 0.2 s. A long frame may
            // take off several lengths.
            while (s->time_ >= length)
                s->time_ -= length;
            ++i;
        } else if (s->time_ >= length) {
            s->playing_ = false;
            s->time_ = 0;
            playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
            if (output_) output_->stopped(*s);
        } else {
            ++i;
        }
    }
}

void SoundSource::play() {
    // A source on a hidden object cannot play, as with any engine.
    if (!isActiveAndEnabled() || !clip.clip) return;
    time_ = 0;
    playing_ = true;
    engine().audio().addPlaying(this);
    if (auto* out = engine().audio().output()) out->started(*this);
}

void SoundSource::stop() {
    // Makes repeated stops harmless, so hiding and then destroying a source reports one stop.
    if (!playing_) return;
    playing_ = false;
    time_ = 0;
    engine().audio().removePlaying(this);
    if (auto* out = engine().audio().output()) out->stopped(*this);
}

float SoundSource::effectiveVolume() const {
    float v = std::clamp(volume, 0.0f, 1.0f);
    return ignoreListenerVolume ? v : v * engine().audio().listenerVolume();
}

bool SoundSource::audible() const {
    if (!playing_) return false;
    if (engine().audio().holds(*this)) return false;
    return effectiveVolume() > 0;
}

// Runs on every enabling, so the sound starts over each time its object is shown again.
void SoundSource::onEnable() {
    if (playOnStart) play();
}

void SoundSource::onDisable() {
    stop();
}
// playing_ holds plain pointers, so the source must leave it before being freed.
void SoundSource::onDestroy() {
    stop();
}

} // namespace nn::platform
