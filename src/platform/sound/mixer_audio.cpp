#include "platform/sound/mixer_audio.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/sound/clip_synth.h"
#include "platform/sound/sound_cache.h"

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

struct Sound {
    AudioClip clip;
    bool music = false;
    // In the device's layout, written by the maker until made is set; Mix_QuickLoad_RAW does not copy
    // them.
    std::vector<std::int16_t> samples;
    std::atomic<bool> made{false};
    bool asked = false; // handed to the maker in a hurry
    Mix_Chunk* chunk = nullptr;
};

// Makes the sounds on a thread of its own, in the order asked, so that neither the start nor a frame
// waits for the music: a source whose sound is not made yet starts once it is (part-way in, if it is
// a one-shot that should have been playing for a while). Made sounds are read from and kept in the
// cache.
class SoundMaker {
public:
    SoundMaker(const SynthRecipes& recipes, int rate, int channels, SoundCache cache)
        : recipes_(recipes), rate_(rate), channels_(channels), cache_(std::move(cache)) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread: each sound is made when asked for.
        }
    }
    ~SoundMaker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    SoundMaker(const SoundMaker&) = delete;
    SoundMaker& operator=(const SoundMaker&) = delete;

    // first: ahead of everything asked so far.
    void ask(Sound& s, bool first) {
        if (!thread_.joinable()) {
            make(s);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            auto at = std::find(queue_.begin(), queue_.end(), &s);
            if (at != queue_.end()) {
                if (!first) return;
                queue_.erase(at);
            }
            if (first)
                queue_.push_front(&s);
            else
                queue_.push_back(&s);
        }
        wake_.notify_one();
    }

    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

    bool cacheFailed() const { return cacheFailed_.load(std::memory_order_relaxed); }
    // The first damaged entry met, once: it is made again and written over.
    std::string takeDamage() {
        std::lock_guard lock(damageMutex_);
        std::string d = std::move(damage_);
        damage_.clear();
        return d;
    }

private:
    void run() {
        // The frame and the rasteriser come first.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        cache_.removeOtherBuilds();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            Sound* s = queue_.front();
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            make(*s);
            lock.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    void make(Sound& s) {
        if (s.made.load(std::memory_order_acquire)) return;
        std::vector<std::int16_t> mono;
        std::string damage;
        if (auto kept = cache_.read(s.clip, rate_, &damage)) {
            mono = std::move(*kept);
        } else {
            if (!damage.empty()) {
                std::lock_guard lock(damageMutex_);
                if (damage_.empty()) damage_ = damage;
            }
            mono = synthesizeClip(recipes_, s.clip, rate_);
            if (cache_.enabled() && !cache_.write(s.clip, rate_, mono))
                cacheFailed_.store(true, std::memory_order_relaxed);
        }
        if (channels_ == 1) {
            s.samples = std::move(mono);
        } else {
            const auto n = static_cast<std::size_t>(channels_);
            s.samples.resize(mono.size() * n);
            for (std::size_t i = 0; i < s.samples.size(); ++i)
                s.samples[i] = mono[i / n];
        }
        s.made.store(true, std::memory_order_release);
    }

    const SynthRecipes& recipes_;
    const int rate_;
    const int channels_;
    const SoundCache cache_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Sound*> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::atomic<bool> cacheFailed_{false};
    std::mutex damageMutex_;
    std::string damage_;
    std::thread thread_;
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
    Sound* addSound(const AudioClip& clip);
    // The sound's chunk once it is made; null before, and when it is silent.
    Mix_Chunk* chunkOf(Sound& sound);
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
    std::filesystem::path cacheFolder;
    bool warnedCache = false;
    bool warnedDamage = false;
    std::unique_ptr<SoundMaker> maker; // set up last, stopped first: it writes into the sounds
};

MixerAudioOutput::Impl::~Impl() {
    maker.reset();
    Mix_HaltChannel(-1);
    for (Voice& v : voices)
        if (v.partial) Mix_FreeChunk(v.partial);
    for (auto& [name, sound] : byName)
        if (sound->chunk) Mix_FreeChunk(sound->chunk);
    for (auto& sound : others)
        if (sound->chunk) Mix_FreeChunk(sound->chunk);
}

Sound* MixerAudioOutput::Impl::addSound(const AudioClip& clip) {
    auto sound = std::make_unique<Sound>();
    sound->clip = clip;
    sound->music = clip.synth.starts_with("music:");
    Sound* raw = sound.get();
    if (byName.contains(clip.name))
        others.push_back(std::move(sound));
    else
        byName.emplace(clip.name, std::move(sound));
    return raw;
}

Sound* MixerAudioOutput::Impl::soundFor(const AudioClip& clip) {
    auto matches = [&](const Sound& s) {
        return s.clip.synth == clip.synth && s.clip.duration == clip.duration;
    };
    auto it = byName.find(clip.name);
    if (it != byName.end() && matches(*it->second)) return it->second.get();
    for (auto& s : others)
        if (matches(*s)) return s.get();
    return addSound(clip);
}

Mix_Chunk* MixerAudioOutput::Impl::chunkOf(Sound& sound) {
    if (sound.chunk) return sound.chunk;
    if (!sound.made.load(std::memory_order_acquire)) {
        if (!sound.asked) {
            sound.asked = true;
            maker->ask(sound, true);
        }
        return nullptr;
    }
    if (!warnedDamage) {
        if (std::string d = maker->takeDamage(); !d.empty()) {
            warnedDamage = true;
            log.warning("audio: a kept sound is damaged (" + d + "); it is made again");
        }
    }
    if (maker->cacheFailed() && !warnedCache) {
        warnedCache = true;
        log.warning("audio: cannot keep made sounds in " + cacheFolder.string() +
                    "; they are made again next time");
    }
    if (!sound.samples.empty()) {
        sound.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sound.samples.data()),
                                        static_cast<Uint32>(sound.samples.size() * sizeof(std::int16_t)));
    }
    return sound.chunk;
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
    // Not made yet: the model keeps it playing, and the next frames try again.
    Mix_Chunk* chunk = chunkOf(*sound);
    if (!chunk) return;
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
                                                         const SynthRecipes& recipes,
                                                         const std::filesystem::path& cacheFolder) {
    auto silent = [&](const std::string& reason) {
        log.warning("audio: no sound device (" + reason + "); playing silent");
        return nullptr;
    };
    if (deviceTaken) return silent("another output has it");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
    // No changes allowed: SDL converts to whatever the hardware wants, and the clips can be made in
    // exactly the format asked for.
    if (Mix_OpenAudioDevice(kRequestedRate, AUDIO_S16SYS, 1, kChunkFrames, nullptr, 0) != 0) {
        // The subsystem stays up: quitting it waits up to 100 ms for SDL's device-watching thread
        // (ALSA without a card), which ends with the process anyway.
        return silent(Mix_GetError());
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
    impl->cacheFolder = cacheFolder;
    impl->maker = std::make_unique<SoundMaker>(recipes, rate, channels, SoundCache(cacheFolder));
    // Effects are short: they are made ahead, in the background. Music waits until it is played.
    std::size_t ahead = 0;
    for (const auto& [name, clip] : clips.all()) {
        Sound* sound = impl->addSound(clip);
        if (!sound->music) {
            impl->maker->ask(*sound, false);
            ++ahead;
        }
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    log.info("audio: " + std::string(driver ? driver : "?") + " at " + std::to_string(rate) + " Hz; " +
             std::to_string(ahead) + " of " + std::to_string(clips.all().size()) +
             " clips made ahead, the rest when first played" +
             (cacheFolder.empty() ? std::string() : "; kept in " + cacheFolder.string()));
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

void MixerAudioOutput::waitForSounds() {
    impl_->maker->waitIdle();
}

bool MixerAudioOutput::made(std::string_view clip) const {
    auto it = impl_->byName.find(clip);
    return it != impl_->byName.end() && it->second->made.load(std::memory_order_acquire);
}

} // namespace nn::platform
