#pragma once

#include <cstdint>

namespace nn::platform {
class KeyValueStore;
}

namespace nn::game {

// The keys the game keeps on the device; every value is a 32-bit integer, 0 when absent.
namespace keys {
inline constexpr const char* levelAt = "levelAt";
inline constexpr const char* Sounds = "Sounds";
inline constexpr const char* Music = "Music";
inline constexpr const char* VibrateMode = "VibrateMode";
inline constexpr const char* FirstTime = "FirstTime";
inline constexpr const char* OnceOnly = "OnceOnly";
inline constexpr const char* Ekbaar = "Ekbaar";
inline constexpr const char* PehliBaar = "PehliBaar";
inline constexpr const char* IsWeRated = "IsWeRated";
inline constexpr const char* Cash = "Cash";
inline constexpr const char* ConsentSet = "ConsentSet";
// 1 once the game-ended panel has shown: every night is open from then on, until a new game.
inline constexpr const char* EndingSeen = "EndingSeen";
} // namespace keys

// The progress mark only ever rises through this: written when the candidate is higher.
void raiseLevelAt(platform::KeyValueStore& store, std::int32_t candidate);

// Before the menu's first run has set them up, sound, music and vibration are on: a night started
// straight from the command line on a fresh device is heard. Only absent keys are written, and
// "FirstTime" is left to the menu, which still shows its first-run panels.
void settingsDefaultOn(platform::KeyValueStore& store);

} // namespace nn::game
