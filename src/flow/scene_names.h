#pragma once

// The build order the code relies on: the menu first, the loading scene two places after it, the house
// after that.
namespace nn::game::scenes {

inline constexpr const char* kMainMenu = "Main Menu";
inline constexpr const char* kGameplay = "Zazoru Rozad Urar demo_scene";
inline constexpr int kMainMenuPosition = 0;
inline constexpr int kLoadingPosition = 2;
inline constexpr int kGameplayPosition = 3;
// The ninth night, counted from 0.
inline constexpr int kLastLevel = 8;

} // namespace nn::game::scenes
