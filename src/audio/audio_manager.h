/*
 * Declares the sound table and the component that plays from it. Both types describe their fields
 * by name, and the manager also lists its operations, so they can be reached by name as well as
 * from code. The table is filled before awake, which copies each entry's settings into a new
 * source.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// One named entry of the sound manager.
struct Sound {
    std::string name;
    platform::ClipRef clip;
    float volum = 1;
    bool loop = false;
    // Also makes awake start the sound at once.
    bool playOnAwake = false;
    platform::CompRef<platform::SoundSource> source; // made by the manager

    template <class D>
    static void describe(D& d) {
        d.field("name", &Sound::name)
            .field("clip", &Sound::clip)
            .field("volum", &Sound::volum)
            .field("loop", &Sound::loop)
            .field("playOnAwake", &Sound::playOnAwake)
            .field("source", &Sound::source);
    }
};

// The named-sound player; the first one made lives for the whole run, later copies remove themselves.
class AudioManager : public platform::Component, public platform::SingleInstance<AudioManager> {
public:
    // The order matters: the first entry is the background sound that BgController drives and
    // KillAllSounds spares.
    std::vector<Sound> sounds;
    // Read by Play alone: it holds back new sounds but does not silence running ones.
    bool isSoundMute = false;
    bool canVibrate = true;

    void awake() override;

    void Play(const std::string& name);
    void Stop(const std::string& name);
    void BgController(bool play);
    void KillAllSounds();
    void Vibrate();

    template <class D>
    static void describe(D& d) {
        d.field("sounds", &AudioManager::sounds)
            .field("isSoundMute", &AudioManager::isSoundMute)
            .field("canVibrate", &AudioManager::canVibrate)
            .op("Play", &AudioManager::Play)
            .op("Stop", &AudioManager::Stop)
            .op("BgController", &AudioManager::BgController)
            .op("KillAllSounds", &AudioManager::KillAllSounds)
            .op("Vibrate", &AudioManager::Vibrate);
    }

private:
    // The first entry with exactly this name, or null. The pointer leads into sounds and is good
    // only until that vector changes.
    Sound* entry(const std::string& name);
};

} // namespace nn::game
