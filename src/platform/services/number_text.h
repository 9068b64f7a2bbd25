#pragma once

// Numbers as text the same way on every build: some standard libraries (the browser build's) have no
// float std::to_chars or std::from_chars, and the files and the screen must read the same there.

#include <string>

namespace nn::platform {

// The shortest text that reads back as the same float, as std::to_chars(first, last, value) writes it:
// fixed or scientific, whichever is shorter, fixed on a tie ("0.3", "300", "1e+10", "-inf", "nan").
std::string shortestFloatText(float value);
// The same text made with printf and strtof alone; shortestFloatText is this where to_chars is missing.
std::string shortestFloatTextPortable(float value);

// A float at the start of [first, last) as std::from_chars reads one in its general format: no leading
// space or plus sign, "inf" and "nan" understood. Returns the end of what was read, or nullptr when
// there is no number there or it does not fit a float.
const char* readFloat(const char* first, const char* last, float& value);
const char* readFloatPortable(const char* first, const char* last, float& value);

} // namespace nn::platform
