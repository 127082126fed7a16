// Run-time loading of the GL entry points (see gl_api.h): one SDL lookup per
// name; the first missing one is reported and creation fails.
#include "gl_api.h"

#include <SDL.h>

namespace plat::gl {

#define POLYMEND_GL_DEFINE(type, name) type p_##name = nullptr;
POLYMEND_GL_FUNCTIONS(POLYMEND_GL_DEFINE)
#undef POLYMEND_GL_DEFINE

PFNGLGETGRAPHICSRESETSTATUSPROC p_glGetGraphicsResetStatus = nullptr;
PFNGLCLIPCONTROLPROC p_glClipControl = nullptr;

bool loadGlApi(std::string* missing) {
#define POLYMEND_GL_LOAD(type, name)                                        \
    p_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));        \
    if (!p_##name) {                                                        \
        if (missing) *missing = #name;                                      \
        return false;                                                       \
    }
    POLYMEND_GL_FUNCTIONS(POLYMEND_GL_LOAD)
#undef POLYMEND_GL_LOAD
    p_glGetGraphicsResetStatus = nullptr;
    if (SDL_GL_ExtensionSupported("GL_ARB_robustness"))
        p_glGetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(SDL_GL_GetProcAddress("glGetGraphicsResetStatusARB"));
    if (!p_glGetGraphicsResetStatus)
        p_glGetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(SDL_GL_GetProcAddress("glGetGraphicsResetStatus"));
    p_glClipControl = nullptr;
    if (SDL_GL_ExtensionSupported("GL_ARB_clip_control"))
        p_glClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    return true;
}

}  // namespace plat::gl
