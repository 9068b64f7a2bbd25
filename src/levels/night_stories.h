#pragma once

// Each night's own story in the shared house (flow/story_effects.h): what its pickups, cabinets, doors
// and items do on that night. Each is defined beside the night's scripts and registered once with them.

namespace nn::game {

void addNightOneStory();   // l1_first.cpp
void addNightThreeStory(); // l3_first.cpp
void addNightFourStory();  // l4_toys.cpp
void addNightFiveStory();  // l5_almari.cpp
void addNightSixStory();   // l6_second.cpp
void addNightSevenStory(); // l7_first.cpp
void addNightEightStory(); // l8_first.cpp
void addNightNineStory();  // l9_first.cpp

} // namespace nn::game
