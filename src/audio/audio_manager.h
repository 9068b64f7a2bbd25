#pragma once

#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// One named entry of the sound manager.
struct Sound {
    NN_FIELDS(Sound);
    NN_FIELD(name, std::string);
    NN_FIELD(clip, platform::ClipRef);
    NN_FIELD(volum, float) = 1;
    NN_FIELD(loop, bool) = false;
    NN_FIELD(playOnAwake, bool) = false;
    NN_FIELD(source, platform::CompRef<platform::SoundSource>); // made by the manager

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// The named-sound player; the first one made lives for the whole run, later copies remove themselves.
class AudioManager : public platform::Component, public platform::SingleInstance<AudioManager> {
public:
    NN_FIELDS(AudioManager);
    NN_FIELD(sounds, std::vector<Sound>);
    NN_FIELD(isSoundMute, bool) = false;
    NN_FIELD(canVibrate, bool) = true;

    void awake() override;

    void Play(const std::string& name);
    void Stop(const std::string& name);
    void BgController(bool play);
    void KillAllSounds();
    void Vibrate();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Play", &AudioManager::Play)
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
