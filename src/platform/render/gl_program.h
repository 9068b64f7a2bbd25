#pragma once

// One GLSL program, built from source parts with the version line put first. Both renderers build
// theirs through it, so a shader fault reads the same in the log wherever it is.

#include <initializer_list>
#include <string_view>

namespace nn::platform {

class Log;

class GlProgram {
public:
    GlProgram() = default;
    // Needs the GL context that built it current.
    ~GlProgram() { release(); }
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; false, with "<owner>: the <what> shader does not compile: ..." (or the program
    // does not link) in the log, and no program kept.
    bool build(Log& log, std::string_view owner, std::string_view what,
               std::initializer_list<const char*> vertex, std::initializer_list<const char*> fragment);
    void release();

    unsigned id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // A uniform's location, -1 when the program has none of that name.
    int loc(const char* name) const;

private:
    unsigned id_ = 0;
};

} // namespace nn::platform
