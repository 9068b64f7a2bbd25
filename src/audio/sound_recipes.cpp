/*
 * Synthesises the game's sound effects and music from oscillators, noise and filters. A recipe is
 * a function that takes a Track and lays short timed events or full-length layers onto it; the
 * callbacks it passes return a level or pitch for the time s, in seconds since that sound began.
 * Steps that work on the whole track, such as saturate and reverb, come after the sounds they are
 * meant to colour. Random choices come from generators with fixed seeds, so adding or removing a
 * draw shifts the later draws from the same generator. registerSoundRecipes at the end ties the
 * recipes to their string keys.
 */
#include "audio/sound_recipes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/sound/clip_synth.h"
#include "platform/sound/synth_kit.h"

namespace nn::game {

namespace {

using namespace platform::synth;

constexpr Vowel kBabyAh{1100, 2100, 3800, 6};
constexpr Vowel kBabyEe{520, 3000, 4200, 7};
constexpr Vowel kBabyOo{480, 1050, 3300, 6};
constexpr Vowel kBabyUh{800, 1600, 3500, 6};
constexpr Vowel kScreamAh{1000, 1550, 3000, 5};

// The number of wails is rounded to the clip and the cycle is then stretched to fit, so the last
// cycle ends with the clip. At 5 s, 5 / 1.6 rounds to 3 wails with a cycle of 1.67 s: 1.27 s of
// crying and 0.4 s left for the in-breath. The max keeps one wail in a very short clip and
// prevents a division by zero.
void babyCry(Track& t) {
    float rate = t.rate();
    int wails = std::max(1, static_cast<int>(std::lround(t.seconds() / 1.6f)));
    float cycle = t.seconds() / static_cast<float>(wails);
    Noise rng(0xC41);
    for (int w = 0; w < wails; ++w) {
        double at = w * cycle;
        float wail = cycle * 0.76f;
        float top = rng.range(480, 540);
        float vibrato = rng.range(5.5f, 7);
        auto seed = static_cast<std::uint32_t>(100 + w);
        voice(
            t, seed, at, wail, kBabyAh, 0.12f,
            [=, jitter = Drift(seed, 11, rate)](float s) mutable {
                // The pitch starts at 82 percent of top, reaches top after 0.18 s, and from 60
                // percent of the wail sinks to 78 percent: 410, 500, then 390 Hz for a top of 500.
                // The fall gets a negative argument before that point, so this counts on smooth
                // giving 0 there.
                float rise = smooth(s / 0.18f);
                float fall = smooth((s - 0.6f * wail) / (0.4f * wail));
                float hz = top * (0.82f + 0.18f * rise) * (1 - 0.22f * fall);
                return hz * (1 + 0.035f * sine(vibrato * s) + 0.015f * jitter.next());
            },
            [=](float s) { return swell(s, 0.07f, 0.25f, wail) * (0.85f + 0.15f * sine(2.3f * s)); },
            // "w" opening into "aah".
            [](float s) { return 0.55f + 0.45f * smooth(s / 0.14f); });
        // The catching, stuttered in-breath before the next wail.
        float gap = cycle - wail;
        // Both breaths are sized from the gap so that they follow the cycle length. With a gap of
        // 0.4 s the first runs from 0.04 to 0.18 s after the wail and the second from 0.22 s to
        // the end of the gap.
        breath(t, seed, at + wail + 0.04f, gap * 0.35f, 1500, 2100, 2, 0.2f, 0.02f, 0.04f);
        breath(t, seed + 7, at + wail + 0.06f + gap * 0.4f, gap * 0.45f, 1700, 2400, 2, 0.25f, 0.03f, 0.06f);
    }
}

// Fits are rounded to the clip as in babyCry, here at about 1.4 s apiece. The spacing of the
// bursts is capped at 0.15 s and also limited so that they fill at most 70 percent of a fit,
// leaving time for the in-breath. In a 1 s clip with six bursts the limit is 0.7 / 6, or about
// 0.117 s.
void babyLaugh(Track& t) {
    float rate = t.rate();
    int fits = std::max(1, static_cast<int>(std::lround(t.seconds() / 1.4f)));
    float group = t.seconds() / static_cast<float>(fits);
    Noise rng(0x1A9);
    for (int g = 0; g < fits; ++g) {
        int bursts = 5 + (rng.uniform() < 0.5f ? 1 : 0);
        float gap = std::min(0.15f, group * 0.7f / static_cast<float>(bursts));
        float hz0 = rng.range(520, 600);
        double at = g * group + 0.02;
        for (int b = 0; b < bursts; ++b) {
            // The stride of 16 is larger than the six bursts a fit can have, so bursts in
            // different fits do not share a seed. Pitch drops by 5 percent of hz0 per burst, which
            // brings a sixth burst to 75 percent of the first.
            auto seed = static_cast<std::uint32_t>(300 + g * 16 + b);
            float base = hz0 * (1 - 0.05f * static_cast<float>(b));
            // "h" then a bright "a" that drops in pitch.
            breath(t, seed, at, 0.05, 2000, 1600, 1.5f, 0.35f, 0.01f, 0.02f);
            voice(
                t, seed, at + 0.03, 0.1, kBabyAh, 0.15f,
                [=, jitter = Drift(seed, 20, rate)](float s) mutable {
                    return base * (1.1f - 0.1f * s / 0.1f) * (1 + 0.02f * jitter.next());
                },
                [](float s) { return hit(s, 0.012f, 0.04f); }, kSteady);
            // This also runs after the last burst, so the in-breath below is placed one full gap
            // after that burst began, plus 0.04 s.
            at += gap;
        }
        // The squeaky in-breath that ends a fit of giggles.
        voice(
            t, static_cast<std::uint32_t>(399 + g), at + 0.04, 0.2, kBabyEe, 0.45f,
            [](float s) { return 700 + 900 * s; },
            [](float s) { return 0.35f * swell(s, 0.05f, 0.06f, 0.2f); }, kSteady);
    }
}

// The times here are fixed and do not stretch with the clip: the last whimper ends at 0.94 s. The
// cry climbs from 430 to 640 Hz, while the whimpers fall from 520 to 430 Hz and from 500 to about
// 400 Hz, each softer than the sound before it.
void babyReact(Track& t) {
    float rate = t.rate();
    // A startled "ah?" rising like a question, then two small whimpers.
    voice(
        t, 11, 0.02, 0.38, kBabyAh, 0.15f,
        [jitter = Drift(11, 12, rate)](float s) mutable {
            return (430 + 210 * smooth(s / 0.34f)) * (1 + 0.015f * jitter.next());
        },
        [](float s) { return swell(s, 0.03f, 0.12f, 0.38f); },
        [](float s) { return 0.6f + 0.4f * smooth(s / 0.1f); });
    voice(
        t, 12, 0.5, 0.18, kBabyUh, 0.2f, [](float s) { return 520 - 500 * s; },
        [](float s) { return 0.6f * swell(s, 0.03f, 0.08f, 0.18f); }, kSteady);
    voice(
        t, 13, 0.72, 0.22, kBabyUh, 0.25f, [](float s) { return 500 - 450 * s; },
        [](float s) { return 0.45f * swell(s, 0.03f, 0.1f, 0.22f); }, kSteady);
}

void babyMove(Track& t) {
    float rate = t.rate();
    // A blanket rustling in two shuffles, and a soft coo.
    Noise rng(0x30E);
    HighPass hp(1500, rate);
    LowPass lp(6500, rate);
    layer(t, [&](float s) {
        // The two bumps are the shuffles, centred on 0.25 s and 0.72 s, the second at 70 percent
        // strength. The envelope is applied after the filters, so they keep running on steady
        // noise between shuffles. About 3 percent of the samples also get a strong spike, which
        // the filters soften into crackle.
        float env = bump(s, 0.25f, 0.13f) + 0.7f * bump(s, 0.72f, 0.11f);
        float crackle = rng.uniform() < 0.03f ? rng.white() * 3 : 0;
        return lp(hp(crackle + 0.35f * rng.white())) * env;
    });
    voice(
        t, 21, 0.4, 0.35, kBabyOo, 0.25f, [](float s) { return 380 + 40 * sine(1.4f * s) - 60 * s; },
        [](float s) { return 0.45f * swell(s, 0.08f, 0.15f, 0.35f); }, kSteady);
}

// Two voices with different seeds sing the same line, the second 1.3 percent sharp, so they drift
// against each other and sound thicker than one. The pitch leaps from 550 to 1150 Hz in a quarter
// of a second and sinks to 830 Hz over the last 40 percent.
void scream(Track& t) {
    float rate = t.rate();
    float len = t.seconds() - 0.05f;
    for (int layerIndex = 0; layerIndex < 2; ++layerIndex) {
        float detune = layerIndex == 0 ? 1.0f : 1.013f;
        auto seed = static_cast<std::uint32_t>(40 + layerIndex);
        voice(
            t, seed, 0.02, len, kScreamAh, 0.22f,
            [=, rough = Drift(seed, 28, rate)](float s) mutable {
                float rise = smooth(s / 0.25f);
                float fall = smooth((s - 0.6f * len) / (0.4f * len));
                float hz = 550 + 600 * rise - 320 * fall;
                return hz * detune * (1 + 0.04f * sine(5.5f * s) + 0.03f * rough.next());
            },
            [=, waver = Drift(seed + 9, 6, rate)](float s) mutable {
                return swell(s, 0.06f, 0.6f, len) * (0.9f + 0.1f * waver.next());
            },
            [](float s) { return 0.8f + 0.2f * smooth(s / 0.2f); });
    }
    // The order matters. Saturating the sum distorts both voices together, the high-pass then also
    // removes low content the distortion added, and the reverb comes last so that its tail is not
    // distorted.
    saturate(t, 2.2f);
    highPass(t, 180);
    reverb(t, 0.25f, 0.4f);
}

void shockStab(Track& t) {
    float rate = t.rate();
    // A deep boom under the stab.
    {
        // A gliding pitch needs a Phasor, which adds up phase sample by sample; sine(hz * s) with
        // a changing hz would sound at the wrong pitch. Fixed tones elsewhere use sine(f * s)
        // directly, since sine counts in whole turns. The callback holds this local by reference,
        // so the phasor has to outlive the event call.
        Phasor phase;
        event(t, 0, 1.0, [&](float s) {
            float hz = 45 + 50 * std::exp(-s / 0.08f);
            return 0.9f * sine(phase.next(hz, rate)) * hit(s, 0.003f, 0.35f);
        });
    }
    // A dissonant cluster of brass and low strings, struck hard and then choked.
    constexpr std::array<float, 8> kCluster{65.41f, 130.81f, 138.59f, 185.0f,
                                            196.0f, 277.18f, 369.99f, 392.0f};
    for (std::size_t n = 0; n < kCluster.size(); ++n) {
        std::array<Saw, 3> saws;
        LowPass lp1, lp2;
        // Starting at 0 makes the first sample set the cutoffs, which the filters do not have when
        // they are made. After that the countdown refreshes them once in 32 samples, which avoids
        // working out the exponential and the filter settings for each sample.
        int retune = 0;
        float hz = kCluster[n];
        event(t, 0.002 * static_cast<double>(n), 1.25, [&](float s) {
            if (--retune <= 0) {
                // The filter opens at 5000 Hz and closes towards 700 Hz, passing about 2280 Hz
                // after 0.15 s, so the brassy edge dies before the note does.
                float cutoff = 700 + 4300 * std::exp(-s / 0.15f);
                lp1.setCutoff(cutoff, rate);
                lp2.setCutoff(cutoff, rate);
                retune = 32;
            }
            float x =
                saws[0].next(hz * 0.994f, rate) + saws[1].next(hz, rate) + saws[2].next(hz * 1.006f, rate);
            // The second factor is the choke: it falls from 1 towards 0.35 with a time constant of
            // 0.12 s, on top of the slower decay of hit.
            float env = hit(s, 0.004f, 0.6f) * (0.35f + 0.65f * std::exp(-s / 0.12f));
            return 0.22f * lp2(lp1(x)) * env;
        });
    }
    // High strings screeching with a fast tremolo.
    constexpr std::array<float, 3> kScreech{1480, 1568, 1661};
    for (float hz : kScreech) {
        Saw saw;
        Resonator body(hz * 1.5f, 1.5f, rate);
        event(t, 0.01, 1.2, [&](float s) {
            float tremolo = 0.6f + 0.4f * sine(13 * s);
            return 0.12f * body.band(saw.next(hz, rate)) * tremolo * hit(s, 0.02f, 0.45f);
        });
    }
    // The crash of the hit.
    {
        Noise noise(0x5C0);
        HighPass hp(2500, rate);
        event(t, 0, 0.9, [&](float s) { return 0.25f * hp(noise.white()) * hit(s, 0.002f, 0.18f); });
    }
    // Driven hard, the stab holds its loudness instead of one spike.
    saturate(t, 3.5f);
    reverb(t, 0.35f, 0.8f);
}

void shockScreech(Track& t) {
    float rate = t.rate();
    float len = t.seconds();
    // A slam: a low thud with a crack on top.
    {
        Phasor phase;
        event(t, 0, 0.6, [&](float s) {
            float hz = 55 + 70 * std::exp(-s / 0.05f);
            return 0.8f * sine(phase.next(hz, rate)) * hit(s, 0.002f, 0.22f);
        });
        Noise noise(0x5C2);
        HighPass hp(1800, rate);
        event(t, 0, 0.3, [&](float s) { return 0.4f * hp(noise.white()) * hit(s, 0.001f, 0.06f); });
    }
    // Violins screeching a semitone apart, bowed hard, sliding down as they tremble.
    constexpr std::array<float, 4> kScreech{1245, 1319, 1397, 1865};
    for (std::size_t n = 0; n < kScreech.size(); ++n) {
        Saw saw;
        Resonator body(kScreech[n] * 1.3f, 2, rate);
        float hz0 = kScreech[n];
        event(t, 0.004 * static_cast<double>(n), len, [&](float s) {
            // The slide of 12 percent is spread over the whole clip, so a longer clip slides more
            // slowly. The 7.5 Hz wobble multiplies the slide and so stays in proportion to it.
            float hz = hz0 * (1 - 0.12f * smooth(s / len)) * (1 + 0.012f * sine(7.5f * s));
            float tremolo = 0.7f + 0.3f * sine(17 * s);
            return 0.3f * (body.band(saw.next(hz, rate)) + 0.35f * saw.next(hz, rate)) * tremolo *
                   swell(s, 0.01f, 0.35f, len);
        });
    }
    saturate(t, 2.5f);
    reverb(t, 0.3f, 0.6f);
}

void thunder(Track& t) {
    float rate = t.rate();
    float len = t.seconds();
    // Shared by the crack and the rumble. The crack draws from it first, so a change to the
    // crack's length or draws also changes the noise the rumble is made from.
    Noise noise(0x7D);
    // The crack: bright noise snapping, with crackles in its first half-second.
    {
        HighPass hp(1200, rate);
        event(t, 0.03, 0.6, [&](float s) {
            // The chance of a crackle starts at 2 percent per sample and dies away with a time
            // constant of 0.15 s. The snap has a weaker second peak at 0.13 s, so the crack does
            // not sound like a single click.
            float crackle = noise.uniform() < 0.02f * std::exp(-s / 0.15f) ? noise.white() * 4 : 0;
            float snap = std::exp(-s / 0.05f) + 0.6f * bump(s, 0.13f, 0.03f);
            return hp(noise.white() * snap + crackle) * 2.5f;
        });
    }
    // The rumble: brown noise, low-passed, rolling in a few slow swells.
    float brown = 0;
    LowPass low1(170, rate), low2(170, rate), mid(700, rate);
    layer(t, [&](float s) {
        float w = noise.white();
        // A running sum of noise with a leak. Without the factor 0.997 the sum could wander off
        // without limit; with it, even a constant input of 1 would settle at 0.06 / 0.003 = 20.
        brown = 0.997f * brown + 0.06f * w;
        float rumble = low2(low1(brown)) * 5;
        float presence = mid(w) * 0.5f;
        // The rolls sit at fixed times, the last centred on 3.2 s, and get weaker as they go, so a
        // short clip holds fewer of them. The final swell is scaled to the clip and fades whatever
        // is still sounding at its end.
        float rolls = 0.7f * bump(s, 0.45f, 0.3f) + 0.55f * bump(s, 1.35f, 0.4f) +
                      0.4f * bump(s, 2.3f, 0.45f) + 0.22f * bump(s, 3.2f, 0.5f);
        float env = (0.25f * smooth(s / 0.15f) * std::exp(-s / 1.5f) + rolls) * swell(s, 0.05f, 0.8f, len);
        return (rumble + presence * std::exp(-s / 0.8f)) * env;
    });
}

void knocking(Track& t) {
    // Three knocks on a wooden door, a pause, and again.
    int groups = std::max(1, static_cast<int>(std::lround(t.seconds() / 1.1f)));
    float group = t.seconds() / static_cast<float>(groups);
    Noise rng(0x4E0);
    // Knocks fall at about 0.04, 0.26 and 0.48 s into a group, moved by up to 0.01 s so that they
    // do not sound mechanical. The third is the strongest. In a group of 1.1 s that leaves about
    // 0.6 s of pause.
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < 3; ++k) {
            double at = g * group + 0.04 + 0.22 * k + rng.range(-0.01f, 0.01f);
            float level = (k == 2 ? 1.0f : 0.85f) * rng.range(0.9f, 1);
            woodKnock(t, at, level, rng.range(0.96f, 1.04f), static_cast<std::uint32_t>(500 + g * 3 + k));
        }
    }
    reverb(t, 0.12f, 0.3f);
}

void ballBounce(Track& t) {
    float rate = t.rate();
    // Each bounce lower and sooner than the last.
    double at = 0;
    float gap = 0.19f, level = 1;
    Noise rng(0xBA11);
    // The gaps shrink by a constant factor, so the bounce times close in on 0.19 / 0.38 = 0.5 s
    // and would never reach the end of a longer clip. The lower limit on gap is what ends the loop
    // there: six bounces, the last at about 0.45 s.
    while (at < t.seconds() && gap > 0.015f) {
        Phasor phase;
        HighPass slapFilter(1500, rate);
        float lvl = level;
        event(t, at, 0.15, [&](float s) {
            float hz = 140 + 130 * std::exp(-s / 0.015f);
            float body = sine(phase.next(hz, rate)) * hit(s, 0.001f, 0.04f);
            float ping = 0.3f * sine(640 * s) * std::exp(-s / 0.012f);
            float slap = 0.5f * slapFilter(rng.white()) * std::exp(-s / 0.003f);
            return (body + ping + slap) * lvl;
        });
        at += gap;
        gap *= 0.62f;
        level *= 0.62f;
    }
}

void runningFootsteps(Track& t) {
    float rate = t.rate();
    // At least two steps, so that both feet are heard. A 2 s clip gives 7 steps, 0.286 s apart.
    int steps = std::max(2, static_cast<int>(std::lround(t.seconds() / 0.3f)));
    float spacing = t.seconds() / static_cast<float>(steps);
    Noise rng(0xF007);
    for (int i = 0; i < steps; ++i) {
        // The offset of 0.015 s is larger than the random shift of 0.012 s, so the first step
        // cannot start before the clip does.
        double at = i * spacing + 0.015 + rng.range(-0.012f, 0.012f);
        // Even steps are stronger than odd ones, like a left and a right foot. The tune drawn
        // below is shared by the thump and the first scuff, so one step keeps one character.
        float level = (i % 2 == 0 ? 1.0f : 0.85f) * rng.range(0.85f, 1);
        float tune = rng.range(0.9f, 1.1f);
        // The heel's thud on a wooden floor, then the sole's scuff.
        Noise grit(static_cast<std::uint32_t>(700 + i));
        LowPass thudFilter(380, rate);
        event(t, at, 0.15, [&](float s) {
            float thump = sine(80 * tune * s) * hit(s, 0.002f, 0.03f);
            float heel = thudFilter(grit.white()) * 3 * hit(s, 0.001f, 0.025f);
            return (thump + heel) * level;
        });
        tap(t, static_cast<std::uint32_t>(800 + i), at + 0.035, 1800 * tune, 0.8f, 0.03f, 0.35f * level);
        tap(t, static_cast<std::uint32_t>(900 + i), at + 0.03, 4200, 1, 0.012f, 0.15f * level);
    }
}

void utensils(Track& t) {
    // Knives and forks clinking on each other and on a plate.
    Noise rng(0x07E);
    double at = 0.03;
    int n = 0;
    auto clink = [&](double when, float level) {
        float f0 = rng.range(1800, 3400);
        // The upper modes are not whole multiples of f0, which makes the ring metallic instead of
        // a musical tone. For f0 = 2000 Hz they lie at 5520, 10800 and 17860 Hz, and the higher
        // ones are given shorter decays.
        std::array<Mode, 4> metal{{{f0, 0.22f, 1},
                                   {f0 * 2.76f, 0.12f, 0.6f},
                                   {f0 * 5.40f, 0.06f, 0.4f},
                                   {f0 * 8.93f, 0.035f, 0.25f}}};
        modes(t, when, level, 1, metal, 0.8f);
        tap(t, static_cast<std::uint32_t>(1000 + n++), when, 5000, 1.5f, 0.002f, level);
    };
    // Stopping 0.2 s before the end leaves the last clink time to ring; a clip of 0.23 s or less
    // gets no clinks. The step at the bottom is at least 0.09 s, so the loop is sure to finish.
    // clink draws from the same rng, so an extra clink changes the timing of those that follow.
    while (at < t.seconds() - 0.2) {
        float level = rng.range(0.4f, 1);
        clink(at, level);
        if (rng.uniform() < 0.3f) clink(at + rng.range(0.04f, 0.07f), level * 0.6f);
        if (rng.uniform() < 0.2f) {
            static constexpr std::array<Mode, 3> kPlate{
                {{900, 0.05f, 1}, {2100, 0.03f, 0.5f}, {3300, 0.02f, 0.3f}}};
            modes(t, at + 0.02, 0.5f * level, rng.range(0.9f, 1.1f), kPlate, 0.3f);
        }
        at += rng.range(0.09f, 0.3f);
    }
    reverb(t, 0.15f, 0.25f);
}

void runningWater(Track& t) {
    float rate = t.rate();
    // The hiss of a running tap, its level wandering and gurgling.
    {
        Noise noise(0xA7E);
        HighPass hp(350, rate);
        LowPass lp1(3500, rate), lp2(5000, rate);
        Drift slow(0xA7F, 0.7f, rate), gurgle(0xA80, 9, rate);
        layer(t, [&](float) {
            // The two drifts weigh 0.4 together, less than the base of 0.6, so the hiss keeps
            // sounding as long as both stay between -1 and 1.
            float amp = 0.6f + 0.25f * slow.next() + 0.15f * gurgle.next();
            return lp2(lp1(hp(noise.white()))) * amp;
        });
    }
    // Bubbles: dozens of tiny rising whistles a second.
    Noise rng(0xB0B);
    auto count = static_cast<int>(t.seconds() * 45);
    for (int k = 0; k < count; ++k) {
        double at = rng.uniform() * t.seconds();
        float f0 = rng.range(500, 1800);
        float tau = rng.range(0.008f, 0.03f);
        float level = rng.range(0.05f, 0.3f);
        Phasor phase;
        // A bubble lasts five time constants, by which point it has decayed to under 1 percent and
        // can be cut without a click. The min term ramps it in over the first millisecond for the
        // same reason. Its pitch rises by 40 percent over that life.
        event(t, at, tau * 5, [&](float s) {
            float hz = f0 * (1 + 0.4f * s / (tau * 5));
            return level * sine(phase.next(hz, rate)) * std::exp(-s / tau) * std::min(1.0f, s * 1000);
        });
    }
}

void doorCreakAndThud(Track& t) {
    float rate = t.rate();
    // The creak takes 68 percent of the clip but no more than 0.95 s, a limit reached at about 1.4
    // s. The thud is timed from its end, so the door closes 0.05 s after the hinge falls silent.
    float creakEnd = std::min(0.95f, t.seconds() * 0.68f);
    // The hinge's stick-slip: a train of tiny jolts, its rate wandering, ringing the door's wood.
    {
        Noise rng(0xD00);
        Resonator r1(620, 18, rate), r2(1240, 14, rate), r3(2150, 10, rate);
        Drift wander(0xD01, 3, rate);
        Phasor jolts;
        float last = 0;
        event(t, 0, creakEnd, [&](float s) {
            float contour = sine(0.5f * s / creakEnd);
            float joltsPerSecond = 45 + 50 * contour + 20 * wander.next();
            float p = jolts.next(joltsPerSecond, rate);
            // The phase drops below its last value when it wraps, so one sample per jolt is
            // nonzero and the resonators ring from it. Contour covers half a turn: about 45 jolts
            // a second at both ends and 95 in the middle, before the drift. Such sparse single
            // samples leave the resonators quiet, hence the large gain below.
            float x = p < last ? 0.7f + 0.3f * rng.uniform() : 0;
            last = p;
            float y = r1.band(x) + 0.7f * r2.band(x) + 0.4f * r3.band(x);
            return 40 * y * swell(s, 0.08f, 0.15f, creakEnd);
        });
    }
    // The door closing: a low thud and the latch.
    double at = creakEnd + 0.05;
    {
        Phasor phase;
        Noise noise(0xD02);
        LowPass lp(300, rate);
        event(t, at, 0.5, [&](float s) {
            float hz = 55 + 40 * std::exp(-s / 0.03f);
            float body = sine(phase.next(hz, rate)) * hit(s, 0.002f, 0.12f);
            float air = lp(noise.white()) * 4 * hit(s, 0.002f, 0.05f);
            return body + air;
        });
    }
    static constexpr std::array<Mode, 3> kLatch{
        {{2200, 0.02f, 1}, {3500, 0.015f, 0.6f}, {5100, 0.01f, 0.4f}}};
    modes(t, at + 0.02, 0.35f, 1, kLatch, 0.1f);
    reverb(t, 0.25f, 0.35f);
}

void uiClick(Track& t) {
    event(t, 0, 0.06, [](float s) {
        return sine(1900 * s) * std::exp(-s / 0.006f) + 0.5f * sine(4200 * s) * std::exp(-s / 0.003f);
    });
    tap(t, 0xC1C, 0, 3000, 1, 0.0015f, 0.8f);
}

void timeOutTick(Track& t) {
    // A clock's tick on every whole second, growing a little louder as time runs out.
    auto ticks = std::max(1, static_cast<int>(std::ceil(t.seconds() - 1e-4f)));
    // Ticks start at 0, so a 10 s clip has ten, at 0 to 9 s. The small amount taken off before
    // rounding up stops a length a hair over 10 s from getting an eleventh tick at the very end.
    for (int k = 0; k < ticks; ++k) {
        // Runs from 0.7 on the first tick to 1 on the last. The max avoids dividing zero by zero
        // when there is a single tick.
        float level = 0.7f + 0.3f * static_cast<float>(k) / static_cast<float>(std::max(1, ticks - 1));
        event(t, k, 0.08, [=](float s) {
            return level *
                   (sine(2600 * s) * std::exp(-s / 0.005f) + 0.6f * sine(1250 * s) * std::exp(-s / 0.012f));
        });
        tap(t, static_cast<std::uint32_t>(1100 + k), k, 5000, 1, 0.001f, 0.5f * level);
    }
}

void levelComplete(Track& t) {
    // A rising major arpeggio that rings on as a chord.
    constexpr std::array<float, 4> kArpeggio{523.25f, 659.25f, 783.99f, 1046.5f};
    float len = t.seconds();
    // The notes start 0.11 s apart but are all given the time left in the clip, so they ring
    // together as a chord. The pad repeats the arpeggio an octave lower, and the late high bell is
    // an octave above its top note. The clip has to be longer than 0.5 s for that bell to have any
    // length.
    for (std::size_t i = 0; i < kArpeggio.size(); ++i) {
        double at = 0.11 * static_cast<double>(i);
        bell(t, at, len - at, kArpeggio[i], 0.8f, 1.2f);
    }
    padChord(t, 0.4, len - 0.4, {261.63f, 329.63f, 392.0f, 523.25f}, 1800, 0.25f, 0.15f, 1.2f);
    bell(t, 0.5, len - 0.5, 2093, 0.2f, 0.8f);
    reverb(t, 0.3f, 0.7f);
}

void levelFailed(Track& t) {
    float rate = t.rate();
    float len = t.seconds();
    // A muted horn walking down a minor triad, its last note sagging under a low minor chord.
    struct Note {
        float at, length, hz;
    };
    const std::array<Note, 4> line{{{0.0f, 0.34f, 392.0f},
                                    {0.3f, 0.34f, 311.13f},
                                    {0.6f, 0.34f, 261.63f},
                                    {0.9f, std::max(0.4f, len - 0.95f), 196.0f}}};
    // The first three notes last 0.34 s but start 0.3 s apart, so they overlap slightly. The last
    // fills the rest: in a 3 s clip it gets 2.05 s and stops 0.05 s before the end, and it never
    // gets less than 0.4 s.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Note& n = line[i];
        bool last = i + 1 == line.size();
        Saw saw;
        LowPass lp1, lp2;
        int retune = 0;
        float envLevel = 0;
        event(t, n.at, n.length, [&](float s) {
            float env = swell(s, 0.03f, last ? 0.6f : 0.08f, n.length);
            if (--retune <= 0) {
                // The cutoff follows the loudness, from 300 Hz in silence to 2500 Hz at full
                // level, so the horn brightens as it swells and dulls as it fades.
                float cutoff = 300 + 2200 * envLevel;
                lp1.setCutoff(cutoff, rate);
                lp2.setCutoff(cutoff, rate);
                retune = 32;
            }
            envLevel = env;
            // The sag takes the last note down 6 percent, from 196 to about 184 Hz, between 0.2
            // and 1.1 s into it. Vibrato fades in after 0.3 s.
            float sag = last ? 1 - 0.06f * smooth((s - 0.2f) / 0.9f) : 1;
            float vibrato = last ? 1 + 0.012f * sine(5 * s) * smooth((s - 0.3f) / 0.3f) : 1;
            return 0.5f * lp2(lp1(saw.next(n.hz * sag * vibrato, rate))) * env;
        });
    }
    padChord(t, 0.9, len - 0.9, {130.81f, 155.56f, 196.0f}, 700, 0.12f, 0.2f, 0.7f);
    reverb(t, 0.3f, 0.6f);
}

void breathing(Track& t) {
    // Slow, frightened breaths: a rising, hissing inhale and a longer, lower exhale.
    int cycles = std::max(1, static_cast<int>(std::lround(t.seconds() / 2)));
    float cycle = t.seconds() / static_cast<float>(cycles);
    Noise rng(0xB4E);
    // With a 5 s clip there are 3 cycles of 1.67 s: the inhale lasts from 0.02 to 0.65 s and the
    // exhale from 0.75 to 1.58 s. The inhale builds slowly and stops short, the exhale does the
    // reverse. Both use the same vary, so a pair shifts in pitch together.
    for (int c = 0; c < cycles; ++c) {
        double at = c * cycle;
        float vary = rng.range(0.92f, 1.08f);
        auto seed = static_cast<std::uint32_t>(1200 + c * 2);
        breath(t, seed, at + 0.02, cycle * 0.38f, 1200 * vary, 1900 * vary, 1.2f, 0.8f, cycle * 0.25f, 0.08f);
        breath(t, seed + 1, at + cycle * 0.45f, cycle * 0.5f, 900 * vary, 600 * vary, 0.9f, 1.0f, 0.08f,
               cycle * 0.3f);
    }
}

// Paper: a swish of bright noise that rises and falls, with a soft thump when a cover shuts.
void paperSwish(Track& t, double at, double length, float hz, std::uint32_t seed) {
    float rate = t.rate();
    Noise noise(seed);
    Resonator body(hz, 0.8f, rate);
    HighPass hp(900, rate);
    // The fades are fixed at 0.04 and 0.15 s, so a length below 0.19 s would leave them no room;
    // the shortest one used here is 0.22 s. Crinkle takes its own noise draw, which roughens the
    // level independently of the sound it scales.
    event(t, at, length, [&](float s) {
        float crinkle = 0.6f + 0.4f * std::abs(noise.white());
        return body.band(hp(noise.white())) * crinkle * swell(s, 0.04f, 0.15f, static_cast<float>(length));
    });
}

void paperOpen(Track& t) {
    paperSwish(t, 0, 0.35, 2600, 0xB00C);
    woodKnock(t, 0.02, 0.35f, 0.7f, 0xB0C1);
}

void paperTurn(Track& t) {
    paperSwish(t, 0, 0.4, 3400, 0x9A6E);
}

// The knock comes near the end of the swish, as the cover lands. In paperOpen it comes at the
// start and is softer.
void paperClose(Track& t) {
    paperSwish(t, 0, 0.22, 2200, 0xC105);
    woodKnock(t, 0.18, 0.6f, 0.6f, 0xC1D5);
}

void pickUp(Track& t) {
    float rate = t.rate();
    // Lifted: a soft rising whoop and a little handling noise.
    Phasor phase;
    event(t, 0, 0.3, [&](float s) {
        // The pitch climbs exponentially from 320 to about 836 Hz in 0.3 s; putBack falls from 700
        // to about 324 Hz. The overtone uses twice the same phase, so it stays exactly an octave
        // above throughout the glide.
        double p = phase.next(320 * std::exp(s * 3.2f), rate);
        return (sine(p) + 0.3f * sine(2 * p)) * swell(s, 0.01f, 0.18f, 0.3f) * 0.7f;
    });
    tap(t, 0x91C, 0, 2500, 1, 0.02f, 0.4f);
}

void putBack(Track& t) {
    float rate = t.rate();
    // Set down: a falling whoop and a small wooden knock.
    Phasor phase;
    event(t, 0, 0.22, [&](float s) {
        double p = phase.next(700 * std::exp(-s * 3.5f), rate);
        return (sine(p) + 0.3f * sine(2 * p)) * swell(s, 0.01f, 0.12f, 0.22f) * 0.6f;
    });
    woodKnock(t, 0.17, 0.7f, 1.2f, 0x9B4);
}

void impact(Track& t) {
    float rate = t.rate();
    // Something heavy hitting the floor: a dropping thud with a crunch in it.
    Phasor phase;
    Noise noise(0x1AC);
    LowPass lp(600, rate);
    Resonator crunch(1200, 1.2f, rate);
    event(t, 0, t.seconds(), [&](float s) {
        float hz = 50 + 100 * std::exp(-s / 0.025f);
        float body = sine(phase.next(hz, rate)) * hit(s, 0.001f, 0.08f);
        float w = noise.white();
        return body + lp(w) * 2 * hit(s, 0.001f, 0.03f) + crunch.band(w) * 0.8f * hit(s, 0.001f, 0.015f);
    });
    saturate(t, 1.5f);
}

void inventoryGet(Track& t) {
    // A bright two-note chime with a sparkle after it.
    float len = t.seconds();
    bell(t, 0, len, 1318.5f, 0.8f, 0.5f);
    bell(t, 0.09, len - 0.09, 1975.5f, 0.7f, 0.5f);
    bell(t, 0.17, len - 0.17, 2637.0f, 0.25f, 0.3f);
    bell(t, 0.21, len - 0.21, 3951.0f, 0.15f, 0.25f);
    reverb(t, 0.25f, 0.5f);
}

// Music: a drone, a slow chord pad, a sparse melody and some wind, in a hall.
enum class Timbre { Flute, MusicBox, Bell };

// Chords must not be empty, since music picks one by the bar number modulo their count, and
// chordSeconds and beatSeconds must be above zero because it divides by them.
struct MusicStyle {
    float root;                               // the drone's key note, in Hz
    std::vector<std::array<float, 3>> chords; // semitones above the root's second octave up
    std::array<float, 7> scale;               // the melody's semitones above the root's fourth octave up
    float chordSeconds;                       // about; fitted to the clip
    float beatSeconds;                        // the melody's step
    // The chance, from 0 to 1, that a beat stays silent.
    float restChance;
    Timbre timbre;
    float padCutoff;
    // At zero or below, the wind layer is left out.
    float wind;
    // Music adds small offsets to this for its other generators, so the layers of one piece do not
    // share the same noise.
    std::uint32_t seed;
};

void melodyNote(Track& t, Timbre timbre, double at, float length, float hz, float level, std::uint32_t seed) {
    float rate = t.rate();
    switch (timbre) {
    case Timbre::Flute: {
        Phasor phase;
        Noise noise(seed);
        LowPass airy(2000, rate);
        // The extra half second holds the 0.45 s fade, so the flute keeps sounding through its
        // beat and fades under the next note. The other two timbres ignore length and ring for
        // their own time.
        event(t, at, length + 0.5f, [&](float s) {
            float vibrato = 1 + 0.006f * sine(5 * s) * smooth((s - 0.3f) / 0.4f);
            double p = phase.next(hz * vibrato, rate);
            float tone = sine(p) + 0.2f * sine(2 * p) + 0.08f * sine(3 * p) + 0.05f * airy(noise.white());
            return level * tone * swell(s, 0.15f, 0.45f, length + 0.5f);
        });
        break;
    }
    case Timbre::MusicBox: {
        // Two tines a hair apart: the slow beating makes it sound old and wrong.
        std::array<Mode, 4> tines{
            {{hz, 0.9f, 1}, {hz * 1.004f, 0.9f, 0.6f}, {hz * 3, 0.15f, 0.3f}, {hz * 5.2f, 0.05f, 0.12f}}};
        modes(t, at, level, 1, tines, 1.8f);
        break;
    }
    case Timbre::Bell:
        bell(t, at, 4, hz, level, 2.0f);
        break;
    }
}

void music(Track& t, const MusicStyle& style) {
    float rate = t.rate();
    float len = t.seconds();
    // Used for the melody alone; drone and wind have their own generators, so changing them leaves
    // the tune as it is.
    Noise rng(style.seed);

    // The drone: the root and its octave, the low-pass slowly opening and closing.
    {
        // The detuned saw beats slowly against the first: at a root of 55 Hz they differ by 0.22
        // Hz, one beat in about 4.5 s. The cutoff below moves between 260 and 420 Hz over 13 s.
        Saw low, lowDetuned, octave;
        LowPass lp1, lp2;
        Drift breathe(style.seed + 1, 0.08f, rate);
        int retune = 0;
        layer(t, [&](float s) {
            if (--retune <= 0) {
                float cutoff = 260 + 160 * (0.5f + 0.5f * sine(s / 13.0f));
                lp1.setCutoff(cutoff, rate);
                lp2.setCutoff(cutoff, rate);
                retune = 64;
            }
            float x = low.next(style.root, rate) + lowDetuned.next(style.root * 1.004f, rate) +
                      0.5f * octave.next(style.root * 2.002f, rate);
            return 0.22f * lp2(lp1(x)) * (0.8f + 0.2f * breathe.next());
        });
    }
    // Wind: noise through a slowly wandering resonance.
    if (style.wind > 0) {
        Noise noise(style.seed + 2);
        Resonator howl;
        Drift wander(style.seed + 3, 0.15f, rate), gust(style.seed + 4, 0.1f, rate);
        int retune = 0;
        layer(t, [&](float) {
            if (--retune <= 0) {
                howl.tune(550 + 300 * wander.next(), 3, rate);
                retune = 64;
            }
            return style.wind * howl.band(noise.white()) * (0.6f + 0.4f * gust.next());
        });
    }

    // Chords and melody fitted to whole bars, so the loop ends on a bar line.
    auto bars = static_cast<std::size_t>(std::max(1L, std::lround(len / style.chordSeconds)));
    // The bar is stretched to fit the clip and the beat to fit the bar. For 60 s at about 8 s a
    // chord, 7.5 rounds to 8 bars of 7.5 s, and a 2 s beat then becomes 4 beats of 1.875 s.
    float bar = len / static_cast<float>(bars);
    auto beats = std::max(1, static_cast<int>(std::lround(bar / style.beatSeconds)));
    float beat = bar / static_cast<float>(beats);
    float padBase = style.root * 4;
    float melodyBase = style.root * 8;
    // Kept outside the bar loop so that the melody carries on from its last note when the chord
    // changes.
    int degree = 0;
    for (std::size_t b = 0; b < bars; ++b) {
        const auto& chord = style.chords[b % style.chords.size()];
        std::vector<float> notes;
        for (float st : chord)
            notes.push_back(semitones(padBase, st));
        double at = static_cast<double>(b) * bar;
        // The pad runs 2 s past its bar with fades of 2 s at both ends, so one chord fades out
        // while the next fades in.
        padChord(t, at, bar + 2.0, notes, style.padCutoff, 0.18f, 2.0f, 2.0f);

        for (int k = 0; k < beats; ++k) {
            if (rng.uniform() < style.restChance) continue;
            // Mostly small steps, sometimes a leap; kept within the scale's range.
            int step = static_cast<int>(std::lround(rng.range(-2.4f, 2.4f)));
            degree = std::clamp(degree + step, -3, 9);
            // Turns a scale step into an octave and a place in the seven-note scale. Degree 9
            // gives octave 1, index 2, which in kMinor is 3 + 12 = 15 semitones. Integer division
            // rounds towards zero, so -3 / 7 would give octave 0; negative degrees are set to -1
            // by hand, and -3 becomes index 4, 7 - 12 = -5 semitones. This holds down to -7, well
            // below the clamp.
            int octaveUp = degree >= 0 ? degree / 7 : -1;
            int index = ((degree % 7) + 7) % 7;
            float st = style.scale[static_cast<std::size_t>(index)] + 12.0f * static_cast<float>(octaveUp);
            float held = beat * (rng.uniform() < 0.3f ? 2.0f : 1.0f);
            // The seed spacing of 64 per bar keeps the notes' seeds apart as long as a bar has no
            // more than 64 beats.
            melodyNote(t, style.timbre, at + k * beat, held, semitones(melodyBase, st), 0.3f,
                       style.seed + static_cast<std::uint32_t>(b * 64 + static_cast<std::size_t>(k)));
        }
    }
    reverb(t, 0.45f, 0.92f);
}

constexpr std::array<float, 7> kMinor{0, 2, 3, 5, 7, 8, 10};
// Differs from kMinor in its second note, one semitone above the root instead of two, which
// matches the second chord of gameplayMusic.
constexpr std::array<float, 7> kPhrygian{0, 1, 3, 5, 7, 8, 10};

void gameplayMusic(Track& t) {
    music(t, {73.42f,
              {{0, 3, 7}, {1, 5, 8}, {0, 3, 7}, {-4, -1, 3}},
              kPhrygian,
              8,
              2.0f,
              0.45f,
              Timbre::Flute,
              700,
              0.05f,
              0x6A3E});
}

void menuMusic1(Track& t) {
    music(t, {55.0f,
              {{0, 3, 7}, {-4, 0, 3}, {5, 8, 12}, {7, 11, 14}},
              kMinor,
              6,
              0.5f,
              0.2f,
              Timbre::MusicBox,
              900,
              0.02f,
              0x3E01});
}

// The last chord holds 6 and 9, which are not in kMinor, so the melody rubs against it. In an 8 s
// bar, 8 / 1.5 rounds to 5 beats of 1.6 s.
void menuMusic2(Track& t) {
    music(t, {65.41f,
              {{0, 3, 7}, {-4, 0, 3}, {5, 8, 12}, {6, 9, 12}},
              kMinor,
              8,
              1.5f,
              0.4f,
              Timbre::Bell,
              600,
              0.08f,
              0x3E02});
}

} // namespace

// The recipes are local to this source file, so a new one can be reached by its key only after it
// is added here. The flag is true for the music, breathing, crying, laughing, running steps and
// water, and false for the rest.
void registerSoundRecipes(platform::SynthRecipes& recipes) {
    recipes.add("music:gameplay", {gameplayMusic, 0.55f, true});
    recipes.add("music:menu1", {menuMusic1, 0.55f, true});
    recipes.add("music:menu2", {menuMusic2, 0.55f, true});
    recipes.add("sting:complete", {levelComplete, 0.8f, false});
    recipes.add("sting:failed", {levelFailed, 0.8f, false});
    recipes.add("sting:shock1", {shockStab, 0.95f, false});
    recipes.add("sting:shock2", {shockScreech, 0.95f, false});
    recipes.add("tick", {timeOutTick, 0.6f, false});
    recipes.add("click", {uiClick, 0.6f, false});
    recipes.add("breathing", {breathing, 0.6f, true});
    recipes.add("baby:cry", {babyCry, 0.8f, true});
    recipes.add("baby:laugh", {babyLaugh, 0.8f, true});
    recipes.add("baby:react", {babyReact, 0.75f, false});
    recipes.add("baby:move", {babyMove, 0.6f, false});
    recipes.add("ball", {ballBounce, 0.7f, false});
    recipes.add("footsteps:run", {runningFootsteps, 0.75f, true});
    recipes.add("utensils", {utensils, 0.6f, false});
    recipes.add("thunder", {thunder, 0.9f, false});
    recipes.add("water", {runningWater, 0.5f, true});
    recipes.add("knock", {knocking, 0.85f, false});
    recipes.add("scream", {scream, 0.85f, false});
    recipes.add("door", {doorCreakAndThud, 0.8f, false});
    recipes.add("pickup", {pickUp, 0.6f, false});
    recipes.add("paper:open", {paperOpen, 0.5f, false});
    recipes.add("paper:turn", {paperTurn, 0.45f, false});
    recipes.add("paper:close", {paperClose, 0.5f, false});
    recipes.add("putback", {putBack, 0.6f, false});
    recipes.add("impact", {impact, 0.85f, false});
    recipes.add("inventory", {inventoryGet, 0.6f, false});
}

} // namespace nn::game
