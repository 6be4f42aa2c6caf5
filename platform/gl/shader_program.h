// Compiling and linking the GLSL programs of the platform layer's OpenGL backends (the Direct3D
// device's fixed-function programs, the ImGui renderer). A rejected shader or program gives 0
// and, when asked for, GL's reason.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace gl
{

// Compiles one shader stage; 0 when GL rejects it.
inline GLuint CompileShader(GLenum stage, const char* source, std::string* reason = nullptr)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    if (reason)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        *reason = log;
    }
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
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    if (reason)
    {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        *reason = log;
    }
    glDeleteProgram(program);
    return 0;
}

} // namespace gl
