// Compiling and linking the GLSL programs of the platform layer's OpenGL backends (the Direct3D
// device's fixed-function programs, the ImGui renderer). A rejected shader or program gives 0
// and, when asked for, GL's reason.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace gl
{

namespace detail
{
// Whether GL accepted the shader or program by its status query, with GL's log in `reason` when
// it did not.
inline bool Accepted(GLuint object, GLenum status, PFNGLGETSHADERIVPROC getStatus,
                     PFNGLGETSHADERINFOLOGPROC getLog, std::string* reason)
{
    GLint ok = GL_FALSE;
    getStatus(object, status, &ok);
    if (ok) return true;
    if (reason)
    {
        char log[2048] = {};
        getLog(object, sizeof(log), nullptr, log);
        *reason = log;
    }
    return false;
}
} // namespace detail

// Compiles one shader stage; 0 when GL rejects it.
inline GLuint CompileShader(GLenum stage, const char* source, std::string* reason = nullptr)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    if (detail::Accepted(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, reason))
        return shader;
    glDeleteShader(shader);
    return 0;
}

// Links a program of the two stages and deletes the shaders, which may be 0 (then so is the
// program); 0 when GL rejects the link.
inline GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string* reason = nullptr)
{
    if (!vertex || !fragment)
    {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (detail::Accepted(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, reason))
        return program;
    glDeleteProgram(program);
    return 0;
}

} // namespace gl
