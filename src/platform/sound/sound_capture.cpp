/*
 * Mixes what the audio model plays into a growing mono float buffer, without a sound device, and
 * turns it into 16-bit samples or a WAV file. Each mixing call extends the buffer from its present
 * end to the given time, taking positions and volumes from the model and settings as they stand at
 * the call. The model must therefore already have advanced to that time. Clip samples come from
 * memory, then the disk cache, then synthesis.
 */
#include "platform/sound/sound_capture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/services/settings.h"

namespace nn::platform {

namespace {

// The mixer's volume steps: 128 to full.
constexpr float kVolumeSteps = 128;

float unitRange(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Writes the low byte first whatever the host's byte order, as WAV requires: 0x1234 goes out as 34
// 12.
void put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

// The rate is held to at least 1 because mixUntil divides by it.
SoundCapture::SoundCapture(const Settings& settings, const SynthRecipes& recipes, int sampleRate,
                           SoundCache cache)
    : settings_(settings), recipes_(recipes), rate_(std::max(1, sampleRate)), cache_(std::move(cache)) {}

const std::vector<std::int16_t>& SoundCapture::samplesOf(const AudioClip& clip) {
    std::string key = clip.synth + "@" + std::to_string(clip.duration);
    auto it = made_.find(key);
    if (it != made_.end()) return it->second;
    std::vector<std::int16_t> s;
    if (auto kept = cache_.read(clip, rate_)) {
        s = std::move(*kept);
    } else {
        s = synthesizeClip(recipes_, clip, rate_);
        // The result is ignored: if the entry cannot be kept, these samples still serve this
        // capture.
        if (cache_.enabled()) cache_.write(clip, rate_, s);
    }
    return made_.emplace(key, std::move(s)).first->second;
}

void SoundCapture::mixUntil(const AudioModel& model, double until) {
    // Whole frames only: 0.5 s at 44100 Hz ends at frame 22050. A time at or before the present
    // end adds nothing, so frames already mixed are never mixed twice.
    auto end = static_cast<std::size_t>(std::max(0.0, std::floor(until * rate_)));
    if (end <= mix_.size()) return;
    const std::size_t begin = mix_.size();
    const std::size_t span = end - begin;
    mix_.resize(end, 0.0f);
    const double spanSeconds = static_cast<double>(span) / rate_;
    for (const SoundSource* s : model.playing()) {
        if (model.holds(*s) || !s->clip.clip) continue;
        const AudioClip& clip = *s->clip.clip;
        const std::vector<std::int16_t>& samples = samplesOf(clip);
        if (samples.empty()) continue;
        float group = clip.synth.starts_with("music:") ? settings_.musicVolume : settings_.effectsVolume;
        float volume = unitRange(s->effectiveVolume()) * unitRange(settings_.masterVolume) * unitRange(group);
        // Rounded to the mixer's steps so that levels match its own: 0.503 becomes 64/128 = 0.5,
        // and 0.003 rounds to zero and is skipped.
        volume = std::round(volume * kVolumeSteps) / kVolumeSteps;
        if (volume <= 0) continue;
        // The source stands at the end of the span now; a source that started within it starts later.
        double startAt = static_cast<double>(s->playbackTime()) - spanSeconds;
        std::size_t first = 0;
        // With a 0.1 s span and a one-shot at 0.04 s, startAt is -0.06, so at 44100 Hz the first
        // 2646 of 4410 frames are left alone and the clip then plays from its top.
        if (startAt < 0 && !s->loop) {
            first = std::min(span, static_cast<std::size_t>(std::lround(-startAt * rate_)));
            startAt = 0;
        }
        const auto length = static_cast<long long>(samples.size());
        auto at = static_cast<long long>(std::llround(startAt * rate_));
        for (std::size_t i = first; i < span; ++i, ++at) {
            long long index = at;
            if (s->loop) {
                index %= length;
                // The remainder takes the sign of the dividend, so a position before the start
                // needs shifting: with 1000 samples, -1 becomes 999.
                if (index < 0) index += length;
            } else if (index >= length) {
                break;
            }
            // Sources add up without a limit here, so the sum may pass full scale until samples()
            // clamps it.
            mix_[begin + i] +=
                volume * static_cast<float>(samples[static_cast<std::size_t>(index)]) / 32768.0f;
        }
    }
}

// The upper limit is one step below 1, since 1.0 would scale to 32768, which 16 bits cannot hold;
// -1.0 gives -32768, which fits.
std::vector<std::int16_t> SoundCapture::samples() const {
    std::vector<std::int16_t> out(mix_.size());
    for (std::size_t i = 0; i < mix_.size(); ++i)
        out[i] = static_cast<std::int16_t>(
            std::lround(std::clamp(mix_[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    return out;
}

bool SoundCapture::writeWav(const std::filesystem::path& file, std::string* error) const {
    std::vector<std::int16_t> s = samples();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot write the sound capture " + file.string();
        return false;
    }
    const auto bytes = static_cast<std::uint32_t>(s.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. One second at 44100 Hz gives 88200 + 36 = 88236.
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<std::uint32_t>(rate_));
    // Bytes per second, then below it bytes per frame and bits per sample; all three follow from
    // mono 16-bit samples.
    put32(out, static_cast<std::uint32_t>(rate_ * 2));
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (std::int16_t v : s)
        put16(out, static_cast<std::uint16_t>(v));
    if (!out) {
        if (error) *error = "cannot write the sound capture " + file.string();
        return false;
    }
    return true;
}

} // namespace nn::platform
