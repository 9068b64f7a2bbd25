/*
 * Turns lists of GLSL source parts into a linked program that a GlProgram owns. build compiles
 * both stages, links them and stores the id only once linking has succeeded; a failure is logged
 * and what was made is deleted.
 */
#include "platform/render/gl_program.h"

#include <string>
#include <vector>

#include "platform/render/gl_api.h"

#include "platform/services/log.h"

namespace nn::platform {

namespace {

GLuint compile(Log& log, GLenum type, std::initializer_list<const char*> parts, std::string_view owner,
               std::string_view what) {
    // GLSL wants the version line ahead of other code, so the prefix goes in front. Parts must be
    // null-terminated, as no lengths are passed.
    std::vector<const char*> sources{gl::kShaderPrefix};
    sources.insert(sources.end(), parts.begin(), parts.end());
    GLuint s = glCreateShader(type);
    glShaderSource(s, static_cast<GLsizei>(sources.size()), sources.data(), nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        log.error(std::string(owner) + ": the " + std::string(what) + " shader does not compile: " + info);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

bool GlProgram::build(Log& log, std::string_view owner, std::string_view what,
                      std::initializer_list<const char*> vertex,
                      std::initializer_list<const char*> fragment) {
    // Released first, so a failed rebuild leaves no program rather than the old one.
    release();
    GLuint vs = compile(log, GL_VERTEX_SHADER, vertex, owner, what);
    GLuint fs = compile(log, GL_FRAGMENT_SHADER, fragment, owner, what);
    // Both stages are compiled before this test, so one build logs the faults of both.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // This only marks them: GL keeps attached shaders until the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        log.error(std::string(owner) + ": the " + std::string(what) + " program does not link: " + info);
        glDeleteProgram(p);
        return false;
    }
    id_ = p;
    return true;
}

void GlProgram::release() {
    if (id_) glDeleteProgram(id_);
    id_ = 0;
}

int GlProgram::loc(const char* name) const {
    return glGetUniformLocation(id_, name);
}

} // namespace nn::platform
