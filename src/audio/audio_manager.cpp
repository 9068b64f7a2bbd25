/*
 * Plays and stops sounds by name. awake gives each entry its own SoundSource on this object, and
 * the other methods reach the sounds through those sources, so they do nothing audible before
 * awake has run. Entry 0 is treated apart, as the background sound.
 */
#include "audio/audio_manager.h"

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace nn::game {

using platform::SoundSource;

void AudioManager::awake() {
    if (!claimInstanceIfFree(this)) {
        // Another manager already holds the place. Returning here keeps the duplicate from adding
        // sources of its own.
        engine().destroy(&object());
        return;
    }
    engine().markSurvivesLoads(&object());
    for (Sound& s : sounds) {
        auto* src = object().add<SoundSource>();
        src->clip = s.clip;
        src->volume = s.volum;
        src->loop = s.loop;
        src->playOnStart = s.playOnAwake;
        s.source = platform::CompRef<SoundSource>(src);
        if (s.playOnAwake) src->play();
    }
}

Sound* AudioManager::entry(const std::string& name) {
    for (Sound& s : sounds) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

void AudioManager::Play(const std::string& name) {
    Sound* s = entry(name);
    if (!s) {
        services().log.error("Sound " + name + " not found");
        return;
    }
    // Checked after the lookup, so an unknown name is reported even while muted.
    if (isSoundMute) return;
    if (auto* src = s->source.get()) src->play();
}

void AudioManager::Stop(const std::string& name) {
    Sound* s = entry(name);
    if (!s) {
        services().log.error("Sound " + name + " not found");
        return;
    }
    if (auto* src = s->source.get()) src->stop();
}

void AudioManager::BgController(bool play) {
    if (sounds.empty()) return;
    if (auto* src = sounds[0].source.get()) {
        if (play)
            src->play();
        else
            src->stop();
    }
}

void AudioManager::KillAllSounds() {
    // Starts at 1 to leave the background sound running; BgController is what stops that one.
    for (std::size_t i = 1; i < sounds.size(); ++i) {
        if (auto* src = sounds[i].source.get()) src->stop();
    }
}

void AudioManager::Vibrate() {
    bool was = canVibrate;
    canVibrate = !canVibrate;
    // Buzzes only when the switch goes from off to on, as a sample of what was turned on.
    if (!was) services().device.vibrate();
}

} // namespace nn::game
