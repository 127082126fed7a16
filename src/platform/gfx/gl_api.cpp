// Run-time loading of the GL entry points (see gl_api.h): one lookup per
// name; the first missing one is reported and creation fails. Optional entry
// points are taken when the context's version or extension list has them.
#include "gl_api.h"

#include <cstring>

namespace plat::gl {

#define POLYMEND_GL_DEFINE(type, name) type p_##name = nullptr;
POLYMEND_GL_FUNCTIONS(POLYMEND_GL_DEFINE)
#undef POLYMEND_GL_DEFINE

uint64_t callCount = 0;
PFNGLGETGRAPHICSRESETSTATUSPROC p_glGetGraphicsResetStatus = nullptr;
PFNGLCLIPCONTROLPROC p_glClipControl = nullptr;

namespace {

bool hasExtension(const char* name) {
    GLint n = 0;
    p_glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(p_glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// GL 4.5 or later (where robustness and clip control are core).
bool atLeast45() {
    GLint major = 0, minor = 0;
    p_glGetIntegerv(GL_MAJOR_VERSION, &major);
    p_glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 5);
}

}  // namespace

bool loadGlApi(ProcLookup lookup, std::string* missing) {
#define POLYMEND_GL_LOAD(type, name)                 \
    p_##name = reinterpret_cast<type>(lookup(#name)); \
    if (!p_##name) {                                 \
        if (missing) *missing = #name;               \
        return false;                                \
    }
    POLYMEND_GL_FUNCTIONS(POLYMEND_GL_LOAD)
#undef POLYMEND_GL_LOAD
    const bool core45 = atLeast45();
    p_glGetGraphicsResetStatus = nullptr;
    if (hasExtension("GL_ARB_robustness"))
        p_glGetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(lookup("glGetGraphicsResetStatusARB"));
    if (!p_glGetGraphicsResetStatus && (core45 || hasExtension("GL_KHR_robustness")))
        p_glGetGraphicsResetStatus = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(lookup("glGetGraphicsResetStatus"));
    p_glClipControl = nullptr;
    if (core45 || hasExtension("GL_ARB_clip_control"))
        p_glClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(lookup("glClipControl"));
    return true;
}

}  // namespace plat::gl
