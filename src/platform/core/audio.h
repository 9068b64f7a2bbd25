#pragma once

// The audio model: named clips with a duration, sound sources, and the global listener. It knows when
// every sound ends, so a headless run behaves like one with an output device.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"

namespace nn::platform {

struct AudioClip {
    std::string name;
    float duration = 1;
    std::string synth; // how an output backend makes its samples; free text for the model
};

class AudioClipLibrary {
public:
    void add(AudioClip clip);
    const AudioClip* find(std::string_view name) const;
    const std::map<std::string, AudioClip, std::less<>>& all() const { return clips_; }

private:
    std::map<std::string, AudioClip, std::less<>> clips_;
};

class SoundSource;
class AudioModel;

// What an output backend gets told; the null backend ignores it all.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void started(const SoundSource&) {}
    virtual void stopped(const SoundSource&) {}
    // Once a frame, after the model has advanced: bring the output in line with it.
    virtual void frame(const AudioModel&) {}
};

class AudioModel {
public:
    float listenerVolume() const { return listenerVolume_; }
    void setListenerVolume(float v);
    bool listenerPaused() const { return listenerPaused_; }
    void setListenerPaused(bool p) { listenerPaused_ = p; }
    // Every source holds still, whatever it ignores: an advert covers the game.
    bool suspended() const { return suspended_; }
    void setSuspended(bool s) { suspended_ = s; }
    // Whether this source is held still now (paused with the listener, or suspended).
    bool holds(const SoundSource& source) const;

    // Advances every playing source by the frame's real time.
    void advance(float realDelta);
    void setOutput(AudioOutput* out) { output_ = out; }
    AudioOutput* output() const { return output_; }
    const std::vector<SoundSource*>& playing() const { return playing_; }

private:
    friend class SoundSource;
    void addPlaying(SoundSource* s);
    void removePlaying(SoundSource* s);

    float listenerVolume_ = 1;
    bool listenerPaused_ = false;
    bool suspended_ = false;
    std::vector<SoundSource*> playing_;
    AudioOutput* output_ = nullptr;
};

class SoundSource : public Component {
public:
    NN_FIELDS(SoundSource);
    NN_FIELD(clip, ClipRef);
    NN_FIELD(volume, float) = 1;
    NN_FIELD(loop, bool) = false;
    NN_FIELD(playOnStart, bool) = false;
    NN_FIELD(ignoreListenerVolume, bool) = false;
    NN_FIELD(ignoreListenerPause, bool) = false;

    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    float playbackTime() const { return time_; }
    // What reaches the output: the source's volume, times the listener's unless it ignores it.
    float effectiveVolume() const;
    bool audible() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Play", &SoundSource::play).op("Stop", &SoundSource::stop);
    }

private:
    friend class AudioModel;
    bool playing_ = false;
    float time_ = 0;
};

} // namespace nn::platform
