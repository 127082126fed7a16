// Compiling and linking GLSL programs, for the device's own programs and for
// effects. Internal to src/platform/gfx.
#pragma once

#include <string>

#include "gl_api.h"

namespace plat {

// One shader stage from source pieces joined in order. 0 on failure, with the
// driver's log in *log.
GLuint compileShaderStage(GLenum kind, const char* const* pieces, int count, std::string* log);

// Declarations every vertex stage starts with (after its #version and
// defines): the vertex inputs at the device's attribute locations, the
// viewport uniform pm_Viewport (x, y, width, height in pixels) and
// pmClip(clip), which turns the application's clip space (depth 0..1, y up,
// D3D pixel centres) into GL's: depth -w..w, rows top-down in every target,
// half a pixel toward the centre.
extern const char* const kGlslVertexCommon;

// Links a vertex and a fragment stage, fragment output 0 bound to `fragOut`;
// both stages are deleted either way. 0 on failure, with the driver's log in *log.
GLuint linkShaderProgram(GLuint vertex, GLuint fragment, const char* fragOut, std::string* log);

}  // namespace plat
