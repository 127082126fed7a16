#include "gl_program.h"

namespace plat {

GLuint compileShaderStage(GLenum kind, const char* const* pieces, int count, std::string* log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, count, pieces, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    char text[4096] = {};
    glGetShaderInfoLog(s, sizeof text - 1, nullptr, text);
    if (log) *log = text;
    glDeleteShader(s);
    return 0;
}

GLuint linkShaderProgram(GLuint vertex, GLuint fragment, const char* fragOut, std::string* log) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vertex);
    glAttachShader(p, fragment);
    glBindFragDataLocation(p, 0, fragOut);
    glLinkProgram(p);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) return p;
    char text[4096] = {};
    glGetProgramInfoLog(p, sizeof text - 1, nullptr, text);
    if (log) *log = text;
    glDeleteProgram(p);
    return 0;
}

}  // namespace plat
