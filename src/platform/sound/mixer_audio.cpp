#include "platform/sound/mixer_audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/sound/clip_synth.h"

namespace nn::platform {

namespace {

constexpr int kRequestedRate = 44100;
constexpr int kChunkFrames = 1024; // about 23 ms of latency
constexpr int kFirstChannels = 32;
// A one-shot the model has already played this far into (the output came late) starts part-way in,
// so that it still ends when the model ends it. Below this it starts from the top: nobody hears the
// difference, and a short sound keeps its attack.
constexpr float kLateStart = 0.1f;

// SDL_mixer has a single device; two outputs would fight over its channels.
bool deviceTaken = false;

float unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The music tracks take most of the time; made side by side, start-up waits only for the longest.
std::vector<std::vector<std::int16_t>> synthesizeAll(const SynthRecipes& recipes,
                                                     const std::vector<const AudioClip*>& clips, int rate) {
    std::vector<std::vector<std::int16_t>> made(clips.size());
    // Longest first, so no long track is left to start last.
    std::vector<std::size_t> order(clips.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clips[a]->duration > clips[b]->duration; });
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < order.size(); k = next++)
            made[order[k]] = synthesizeClip(recipes, *clips[order[k]], rate);
    };
    std::size_t helpers =
        std::min<std::size_t>(clips.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers, same result
        }
    }
    work();
    for (std::thread& t : threads)
        t.join();
    return made;
}

struct Sound {
    std::string synth;
    float duration = 0;
    bool music = false;
    std::vector<std::int16_t> samples; // the device's layout; Mix_QuickLoad_RAW does not copy them
    Mix_Chunk* chunk = nullptr;
};

struct Voice {
    const SoundSource* source; // only followed while the model still lists it as playing
    std::uint64_t serial;      // tells a new source at a freed source's address from the old one
    const AudioClip* clip;
    Sound* sound;
    Mix_Chunk* partial; // owned: a chunk starting part-way into the sound, or null
    int channel;
    int volume;
    bool paused;
};

} // namespace

struct MixerAudioOutput::Impl {
    Impl(Log& l, const Settings& s, const SynthRecipes& r) : log(l), settings(s), recipes(r) {}
    ~Impl();

    Sound* soundFor(const AudioClip& clip);
    Sound* addSound(const AudioClip& clip, std::vector<std::int16_t> mono);
    int volumeFor(const SoundSource& source, const Sound& sound) const;
    int takeChannel();
    void start(const SoundSource& source);
    void follow(Voice& v, const SoundSource& source, bool paused);
    void release(std::size_t index);
    Voice* find(const SoundSource* source, std::size_t* index);

    Log& log;
    const Settings& settings;
    const SynthRecipes& recipes;
    int rate = kRequestedRate;
    int deviceChannels = 1;
    std::map<std::string, std::unique_ptr<Sound>, std::less<>> byName;
    // Clips that share a library clip's name but not its sound (made on first use).
    std::vector<std::unique_ptr<Sound>> others;
    std::vector<Voice> voices;
    std::vector<int> freeChannels;
    int channelCount = 0;
    std::vector<const SoundSource*> restarted; // compared, never dereferenced
    bool warnedPlay = false;
};

MixerAudioOutput::Impl::~Impl() {
    Mix_HaltChannel(-1);
    for (Voice& v : voices)
        if (v.partial) Mix_FreeChunk(v.partial);
    for (auto& [name, sound] : byName)
        if (sound->chunk) Mix_FreeChunk(sound->chunk);
    for (auto& sound : others)
        if (sound->chunk) Mix_FreeChunk(sound->chunk);
}

Sound* MixerAudioOutput::Impl::addSound(const AudioClip& clip, std::vector<std::int16_t> mono) {
    auto sound = std::make_unique<Sound>();
    sound->synth = clip.synth;
    sound->duration = clip.duration;
    sound->music = clip.synth.starts_with("music:");
    if (deviceChannels == 1) {
        sound->samples = std::move(mono);
    } else {
        sound->samples.resize(mono.size() * static_cast<std::size_t>(deviceChannels));
        for (std::size_t i = 0; i < sound->samples.size(); ++i)
            sound->samples[i] = mono[i / static_cast<std::size_t>(deviceChannels)];
    }
    if (!sound->samples.empty()) {
        sound->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sound->samples.data()),
                                         static_cast<Uint32>(sound->samples.size() * sizeof(std::int16_t)));
    }
    Sound* raw = sound.get();
    if (byName.contains(clip.name))
        others.push_back(std::move(sound));
    else
        byName.emplace(clip.name, std::move(sound));
    return raw;
}

Sound* MixerAudioOutput::Impl::soundFor(const AudioClip& clip) {
    auto matches = [&](const Sound& s) { return s.synth == clip.synth && s.duration == clip.duration; };
    auto it = byName.find(clip.name);
    if (it != byName.end() && matches(*it->second)) return it->second.get();
    for (auto& s : others)
        if (matches(*s)) return s.get();
    return addSound(clip, synthesizeClip(recipes, clip, rate));
}

int MixerAudioOutput::Impl::volumeFor(const SoundSource& source, const Sound& sound) const {
    float group = sound.music ? settings.musicVolume : settings.effectsVolume;
    float v = unit(source.effectiveVolume()) * unit(settings.masterVolume) * unit(group);
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

int MixerAudioOutput::Impl::takeChannel() {
    if (freeChannels.empty()) {
        int grown = Mix_AllocateChannels(std::max(1, channelCount * 2));
        for (int c = grown - 1; c >= channelCount; --c)
            freeChannels.push_back(c);
        channelCount = std::max(channelCount, grown);
    }
    if (freeChannels.empty()) return -1;
    int c = freeChannels.back();
    freeChannels.pop_back();
    return c;
}

void MixerAudioOutput::Impl::start(const SoundSource& source) {
    Sound* sound = soundFor(*source.clip.clip);
    if (!sound->chunk) return;
    Mix_Chunk* chunk = sound->chunk;
    Mix_Chunk* partial = nullptr;
    if (!source.loop && source.playbackTime() > kLateStart) {
        std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(deviceChannels);
        auto skip = static_cast<std::size_t>(std::lround(source.playbackTime() * static_cast<float>(rate))) *
                    frameBytes;
        if (skip >= chunk->alen) return; // already over; the model ends it soon
        partial = Mix_QuickLoad_RAW(chunk->abuf + skip, static_cast<Uint32>(chunk->alen - skip));
        if (!partial) return;
        chunk = partial;
    }
    int channel = takeChannel();
    if (channel < 0) {
        if (partial) Mix_FreeChunk(partial);
        return;
    }
    int volume = volumeFor(source, *sound);
    Mix_Volume(channel, volume);
    if (Mix_PlayChannel(channel, chunk, source.loop ? -1 : 0) < 0) {
        if (!warnedPlay) log.warning("audio: cannot play " + source.clip.name + " (" + Mix_GetError() + ")");
        warnedPlay = true;
        if (partial) Mix_FreeChunk(partial);
        freeChannels.push_back(channel);
        return;
    }
    voices.push_back({&source, source.serial(), source.clip.clip, sound, partial, channel, volume, false});
}

void MixerAudioOutput::Impl::follow(Voice& v, const SoundSource& source, bool paused) {
    int volume = volumeFor(source, *v.sound);
    if (volume != v.volume) {
        Mix_Volume(v.channel, volume);
        v.volume = volume;
    }
    if (paused != v.paused) {
        if (paused)
            Mix_Pause(v.channel);
        else
            Mix_Resume(v.channel);
        v.paused = paused;
    }
    // A one-shot the mixer finished a little before the model stays silent; a source switched to
    // looping after it started must go on.
    if (!paused && source.loop && !Mix_Playing(v.channel)) {
        if (v.partial) {
            Mix_FreeChunk(v.partial);
            v.partial = nullptr;
        }
        Mix_PlayChannel(v.channel, v.sound->chunk, -1);
    }
}

void MixerAudioOutput::Impl::release(std::size_t index) {
    Voice& v = voices[index];
    Mix_HaltChannel(v.channel);
    if (v.partial) Mix_FreeChunk(v.partial);
    freeChannels.push_back(v.channel);
    voices[index] = voices.back();
    voices.pop_back();
}

Voice* MixerAudioOutput::Impl::find(const SoundSource* source, std::size_t* index) {
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (voices[i].source == source) {
            *index = i;
            return &voices[i];
        }
    }
    return nullptr;
}

MixerAudioOutput::MixerAudioOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MixerAudioOutput::~MixerAudioOutput() {
    impl_.reset();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceTaken = false;
}

std::unique_ptr<MixerAudioOutput> MixerAudioOutput::open(Log& log, const Settings& settings,
                                                         const AudioClipLibrary& clips,
                                                         const SynthRecipes& recipes) {
    auto silent = [&](const std::string& reason) {
        log.warning("audio: no sound device (" + reason + "); playing silent");
        return nullptr;
    };
    if (deviceTaken) return silent("another output has it");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
    // No changes allowed: SDL converts to whatever the hardware wants, and the clips can be made in
    // exactly the format asked for.
    if (Mix_OpenAudioDevice(kRequestedRate, AUDIO_S16SYS, 1, kChunkFrames, nullptr, 0) != 0) {
        std::string reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent(reason);
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || channels < 1 || channels > 2) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent("the device took an unexpected format");
    }
    deviceTaken = true;

    auto impl = std::make_unique<Impl>(log, settings, recipes);
    impl->rate = rate;
    impl->deviceChannels = channels;
    impl->channelCount = Mix_AllocateChannels(kFirstChannels);
    for (int c = impl->channelCount - 1; c >= 0; --c)
        impl->freeChannels.push_back(c);
    std::vector<const AudioClip*> list;
    for (const auto& [name, clip] : clips.all())
        list.push_back(&clip);
    auto began = std::chrono::steady_clock::now();
    std::vector<std::vector<std::int16_t>> made = synthesizeAll(recipes, list, rate);
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    for (std::size_t i = 0; i < list.size(); ++i)
        impl->addSound(*list[i], std::move(made[i]));
    const char* driver = SDL_GetCurrentAudioDriver();
    log.info("audio: " + std::string(driver ? driver : "?") + " at " + std::to_string(rate) + " Hz, " +
             std::to_string(list.size()) + " clips made in " + std::to_string(took.count()) + " ms");
    return std::unique_ptr<MixerAudioOutput>(new MixerAudioOutput(std::move(impl)));
}

void MixerAudioOutput::started(const SoundSource& source) {
    auto& r = impl_->restarted;
    if (std::find(r.begin(), r.end(), &source) == r.end()) r.push_back(&source);
}

void MixerAudioOutput::stopped(const SoundSource& source) {
    std::size_t index = 0;
    if (impl_->find(&source, &index)) impl_->release(index);
    std::erase(impl_->restarted, &source);
}

void MixerAudioOutput::frame(const AudioModel& model) {
    Impl& m = *impl_;
    const auto& playing = model.playing();
    auto listed = [&](const SoundSource* s) {
        return std::find(playing.begin(), playing.end(), s) != playing.end();
    };
    auto restarted = [&](const SoundSource* s) {
        return std::find(m.restarted.begin(), m.restarted.end(), s) != m.restarted.end();
    };
    // Whatever the model no longer plays goes quiet, whether or not the output was told.
    for (std::size_t i = 0; i < m.voices.size();) {
        if (listed(m.voices[i].source))
            ++i;
        else
            m.release(i);
    }
    for (const SoundSource* s : playing) {
        std::size_t index = 0;
        Voice* v = m.find(s, &index);
        if (v && (restarted(s) || v->serial != s->serial() || v->clip != s->clip.clip)) {
            m.release(index);
            v = nullptr;
        }
        bool paused = model.holds(*s);
        if (v)
            m.follow(*v, *s, paused);
        else if (!paused && s->clip.clip)
            m.start(*s); // a paused source starts when the listener resumes: the model holds it at 0
    }
    m.restarted.clear();
}

int MixerAudioOutput::sampleRate() const {
    return impl_->rate;
}

int MixerAudioOutput::voiceCount() const {
    return static_cast<int>(impl_->voices.size());
}

} // namespace nn::platform
