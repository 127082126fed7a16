// Mapping of the device's enums to GL values (see gl_enums.h).
#include "gl_enums.h"

#include "platform/mesh/vertex_decl.h"

namespace plat {

GLenum glCompare(uint32_t c) {
    switch (c) {
        case CmpNever: return GL_NEVER;
        case CmpLess: return GL_LESS;
        case CmpEqual: return GL_EQUAL;
        case CmpLessEqual: return GL_LEQUAL;
        case CmpGreater: return GL_GREATER;
        case CmpNotEqual: return GL_NOTEQUAL;
        case CmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum glBlend(uint32_t b) {
    switch (b) {
        case BlendZero: return GL_ZERO;
        case BlendSrcColor: return GL_SRC_COLOR;
        case BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendSrcAlpha: return GL_SRC_ALPHA;
        case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendDestAlpha: return GL_DST_ALPHA;
        case BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendDestColor: return GL_DST_COLOR;
        case BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        default: return GL_ONE;
    }
}

GLenum glBlendEquationOf(uint32_t op) {
    switch (op) {
        case BlendOpSubtract: return GL_FUNC_SUBTRACT;
        case BlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOpMin: return GL_MIN;
        case BlendOpMax: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLint glWrap(uint32_t a) {
    switch (a) {
        case AddressClamp: return GL_CLAMP_TO_EDGE;
        case AddressMirror: return GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

// The mip filter is ignored when there is only one level or the mip filter is FilterNone;
// otherwise it picks the second half of the GL name. For example, min linear with mip point and
// hasMips true gives GL_LINEAR_MIPMAP_NEAREST, while the same call with hasMips false gives
// GL_LINEAR. Any min filter other than FilterPoint counts as linear.
GLint glMinFilter(uint32_t minF, uint32_t mipF, bool hasMips) {
    if (!hasMips || mipF == FilterNone) return minF == FilterPoint ? GL_NEAREST : GL_LINEAR;
    if (mipF == FilterPoint) return minF == FilterPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    return minF == FilterPoint ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
}

// As with minification, every value except FilterPoint gives linear.
GLint glMagFilter(uint32_t magF) { return magF == FilterPoint ? GL_NEAREST : GL_LINEAR; }

// Strips map to the same list mode as their lists, because the caller expands them. Point lists
// stay points, and every other primitive becomes triangles.
GLenum glListMode(Primitive p) {
    switch (p) {
        case Primitive::PointList: return GL_POINTS;
        case Primitive::LineList:
        case Primitive::LineStrip: return GL_LINES;
        default: return GL_TRIANGLES;
    }
}

// Any mode other than triangles and lines counts 1, which fits GL_POINTS. For GL_LINES, 6 indices
// make 3 primitives.
uint32_t verticesPerPrimitive(GLenum mode) { return mode == GL_TRIANGLES ? 3 : mode == GL_LINES ? 2 : 1; }

bool glElementType(uint8_t type, GLint* size, GLenum* glType, GLboolean* normalized) {
    *normalized = GL_FALSE;
    switch (type) {
        case DeclFloat1: *size = 1; *glType = GL_FLOAT; return true;
        case DeclFloat2: *size = 2; *glType = GL_FLOAT; return true;
        case DeclFloat3: *size = 3; *glType = GL_FLOAT; return true;
        case DeclFloat4: *size = 4; *glType = GL_FLOAT; return true;
        // GL_BGRA as the size reads the four bytes as blue, green, red, alpha, and GL accepts it
        // only with normalized unsigned bytes. The packed colour therefore reaches the shader as
        // r, g, b, a in 0..1.
        case DeclColor: *size = GL_BGRA; *glType = GL_UNSIGNED_BYTE; *normalized = GL_TRUE; return true;
        // Not normalized: each byte arrives as a float from 0 to 255.
        case DeclUByte4: *size = 4; *glType = GL_UNSIGNED_BYTE; return true;
        case DeclUByte4N: *size = 4; *glType = GL_UNSIGNED_BYTE; *normalized = GL_TRUE; return true;
        case DeclShort2: *size = 2; *glType = GL_SHORT; return true;
        case DeclShort4: *size = 4; *glType = GL_SHORT; return true;
        case DeclShort2N: *size = 2; *glType = GL_SHORT; *normalized = GL_TRUE; return true;
        case DeclShort4N: *size = 4; *glType = GL_SHORT; *normalized = GL_TRUE; return true;
        case DeclUShort2N: *size = 2; *glType = GL_UNSIGNED_SHORT; *normalized = GL_TRUE; return true;
        case DeclUShort4N: *size = 4; *glType = GL_UNSIGNED_SHORT; *normalized = GL_TRUE; return true;
        case DeclFloat16x2: *size = 2; *glType = GL_HALF_FLOAT; return true;
        case DeclFloat16x4: *size = 4; *glType = GL_HALF_FLOAT; return true;
        default: return false;
    }
}

}  // namespace plat
