/*
 * Builds GL programs: compileShaderStage makes one stage from joined source pieces, and
 * linkShaderProgram links two stages and then deletes them, so each stage serves one link. Both
 * return 0 on failure, with the driver's log.
 */
#include "gl_program.h"

namespace plat {

// In pmClip, depth 0 becomes -w and depth w stays w; with a width of 800, x shifts by w/800, which
// is half of the 2/800 that one pixel spans in normalized coordinates.
const char* const kGlslVertexCommon = R"GLSL(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aTex0;
layout(location = 4) in vec4 aTex1;
layout(location = 5) in vec4 aTangent;
uniform vec4 pm_Viewport;
vec4 pmClip(vec4 clip) {
    clip.z = clip.z * 2.0 - clip.w;
    clip.x += clip.w / pm_Viewport.z;
    clip.y = -clip.y + clip.w / pm_Viewport.w;
    return clip;
}
)GLSL";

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
    // The binding must come before the link, because GL applies it only at link time.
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
