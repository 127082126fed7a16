// Compiling and linking GLSL programs, for the device's own programs and for
// effects. Internal to src/platform/gfx.
#pragma once

#include <string>

#include "gl_api.h"

namespace plat {

// One shader stage from source pieces joined in order. 0 on failure, with the
// driver's log in *log.
GLuint compileShaderStage(GLenum kind, const char* const* pieces, int count, std::string* log);

// Links a vertex and a fragment stage, fragment output 0 bound to `fragOut`;
// both stages are deleted either way. 0 on failure, with the driver's log in *log.
GLuint linkShaderProgram(GLuint vertex, GLuint fragment, const char* fragOut, std::string* log);

}  // namespace plat
