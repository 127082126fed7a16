// The GL context under the device: an SDL context on a window, or a headless
// EGL context on Mesa's surfaceless platform.
//
// Window: the attempt decides the options (robust with reset notification for
// attempts 1 and 2, plain for 3, LIBGL_ALWAYS_SOFTWARE for 4), entry points
// come from SDL_GL_GetProcAddress.
// Headless: EGL_PLATFORM_SURFACELESS_MESA with EGL_DEFAULT_DISPLAY, no config
// (EGL_KHR_no_config_context) and no surface: the device draws into its own
// offscreen back buffer, and present() only ends the frame. Entry points come
// from eglGetProcAddress (EGL_KHR_get_all_proc_addresses on Mesa). No X server
// or window system is touched, so tests and the command line render anywhere.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

#include "device_impl.h"
#include "platform/window/gl_window_attributes.h"

namespace plat {

namespace {

void* sdlLookup(const char* name) { return SDL_GL_GetProcAddress(name); }
void* eglLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

}  // namespace

void GfxDevice::prepareWindowAttributes() { prepareGlWindowAttributes(); }

bool GfxDevice::Impl::createContext(int attempt, std::string* error) {
    prepareGlWindowAttributes();
    bool robust = attempt <= 2;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                        robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    if (attempt == 4) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    context = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    if (!context) {
        if (error) *error = std::string("GL context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    if (!loadContext(sdlLookup, robust, error)) return false;
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
    return true;
}

bool GfxDevice::Impl::loadContext(gl::ProcLookup lookup, bool robust, std::string* error) {
    std::string missing;
    if (!gl::loadGlApi(lookup, &missing)) {
        if (error) *error = "GL entry point missing: " + missing;
        return false;
    }
    glLoaded = true;
    gl.invalidate();  // a new context holds GL's defaults
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    info.robust = robust && (flags & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT) && gl::p_glGetGraphicsResetStatus;
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    info.renderer = r ? r : "";
    info.version = v ? v : "";
    return true;
}

bool GfxDevice::Impl::createHeadlessContext(std::string* error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        if (error) *error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        if (error) *error = "EGL surfaceless platform unavailable (Mesa's libEGL needed)";
        return false;
    }
    eglDisplay = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "EGL cannot bind OpenGL";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext c = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (c == EGL_NO_CONTEXT) {
        if (error) *error = "EGL could not create an OpenGL 3.3 core context";
        return false;
    }
    context = c;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
        if (error) *error = "EGL could not make the surfaceless context current";
        return false;
    }
    return loadContext(eglLookup, false, error);
}

void GfxDevice::Impl::destroyContext() {
    if (headless) {
        if (eglDisplay) {
            EGLDisplay display = static_cast<EGLDisplay>(eglDisplay);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context) eglDestroyContext(display, static_cast<EGLContext>(context));
            // The display stays initialised: EGL counts no references, and
            // another headless device may be using it.
        }
    } else if (context) {
        SDL_GL_DeleteContext(context);
    }
    context = nullptr;
    glLoaded = false;
}

void GfxDevice::Impl::makeCurrent() {
    if (!context) return;
    if (headless)
        eglMakeCurrent(static_cast<EGLDisplay>(eglDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(context));
    else
        SDL_GL_MakeCurrent(window, context);
}

void GfxDevice::Impl::swapWindow() {
    if (!headless) SDL_GL_SwapWindow(window);
}

}  // namespace plat
