// The device's enums as GL values: compare functions, blend factors and
// equations, texture addressing and filtering, primitive classes and vertex
// declaration element types. Unknown values map to the GL default of the state
// (Always, One, Add, Repeat, linear filtering), so a bad value never reaches
// GL as an error.
#pragma once

#include <cstdint>

#include "gl_api.h"
#include "platform/gfx/device.h"

namespace plat {

GLenum glCompare(uint32_t compare);
GLenum glBlend(uint32_t blend);
GLenum glBlendEquationOf(uint32_t op);
GLint glWrap(uint32_t address);
// Minification filter from the min and mip filters; mipmapped only when the
// bound texture has more than one level.
GLint glMinFilter(uint32_t minFilter, uint32_t mipFilter, bool hasMips);
GLint glMagFilter(uint32_t magFilter);
// The GL primitive of the list a primitive type is expanded into (strips and
// fans become lists).
GLenum glListMode(Primitive p);
// Vertices per primitive of a list mode (1, 2 or 3).
uint32_t verticesPerPrimitive(GLenum listMode);
// GL layout of one vertex declaration element; false for types the device ignores.
bool glElementType(uint8_t declType, GLint* size, GLenum* glType, GLboolean* normalized);

}  // namespace plat
