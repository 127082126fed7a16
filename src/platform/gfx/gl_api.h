// The OpenGL 3.3 core entry points the device uses, loaded at run time.
//
// Each entry point is a process-wide function pointer filled by loadGlApi()
// through SDL_GL_GetProcAddress (window) or eglGetProcAddress (headless) with
// a context current. On Linux (GLX and EGL
// through GLVND) the pointers do not depend on the context, so loading again for
// a new context is harmless. The macros below let device code call them by their
// usual names. Internal to src/platform/gfx: never include from a public header.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <string>

// X(type, name): every entry point the device needs; a missing one fails creation.
#define POLYMEND_GL_FUNCTIONS(X)                                                \
    X(PFNGLGETERRORPROC, glGetError)                                            \
    X(PFNGLGETSTRINGPROC, glGetString)                                          \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                        \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                      \
    X(PFNGLENABLEPROC, glEnable)                                                \
    X(PFNGLDISABLEPROC, glDisable)                                              \
    X(PFNGLVIEWPORTPROC, glViewport)                                            \
    X(PFNGLSCISSORPROC, glScissor)                                              \
    X(PFNGLCLEARPROC, glClear)                                                  \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                        \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                        \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                                    \
    X(PFNGLCOLORMASKPROC, glColorMask)                                          \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                          \
    X(PFNGLSTENCILMASKPROC, glStencilMask)                                      \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                          \
    X(PFNGLDEPTHRANGEPROC, glDepthRange)                                        \
    X(PFNGLCULLFACEPROC, glCullFace)                                            \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                          \
    X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                      \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                  \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                          \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                  \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                      \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                        \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                        \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                        \
    X(PFNGLFINISHPROC, glFinish)                                                \
    X(PFNGLFLUSHPROC, glFlush)                                                  \
    X(PFNGLPOINTSIZEPROC, glPointSize)                                          \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                      \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                      \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                        \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                  \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                  \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                  \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                      \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                      \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                          \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                        \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                  \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                        \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                        \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                  \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                              \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                        \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                              \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)              \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)            \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                      \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                    \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                    \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                  \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                      \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                            \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                    \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                  \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                    \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                        \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation)                    \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                      \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                    \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                          \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                        \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                        \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                          \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                          \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                          \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                          \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                        \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                        \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                        \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                            \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                            \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                              \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                        \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                              \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                    \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)              \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                              \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                            \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                      \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                            \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                      \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                        \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)

namespace plat::gl {

// The declarations, the definitions in gl_api.cpp and the loads in loadGlApi() all expand the same
// POLYMEND_GL_FUNCTIONS list. An entry added there is therefore declared, defined and required at
// load time, so a driver without it makes creation fail.
#define POLYMEND_GL_DECLARE(type, name) extern type p_##name;
// X(PFNGLGETERRORPROC, glGetError) expands here to "extern PFNGLGETERRORPROC p_glGetError;". The
// p_ prefix keeps the pointer names apart from the plain gl names, which are defined as macros
// further down.
POLYMEND_GL_FUNCTIONS(POLYMEND_GL_DECLARE)
#undef POLYMEND_GL_DECLARE

// Optional: reports a GPU reset on robust contexts; null when unavailable.
extern PFNGLGETGRAPHICSRESETSTATUSPROC p_glGetGraphicsResetStatus;
// Optional (GL 4.5 or ARB_clip_control): null when the driver has neither.
extern PFNGLCLIPCONTROLPROC p_glClipControl;

// GL calls made through the names below since the process started.
extern uint64_t callCount;

// Counts one call and hands back the entry point (a function, so nested calls
// are sequenced).
template <class F>
inline F counted(F entryPoint) {
    // The count rises before the entry point runs, whatever it then does. Calls made straight
    // through a p_ pointer skip this. That includes the version and extension queries in
    // gl_api.cpp, and any use of the two optional pointers above, which have no counted name.
    ++callCount;
    // The pointer comes back unchanged, so glFlush() becomes counted(p_glFlush)(). A nested call
    // such as glUniform1i(glGetUniformLocation(prog, "t"), 0) adds 2: one for each counted() call.
    return entryPoint;
}

// Looks up one entry point by name (SDL_GL_GetProcAddress or eglGetProcAddress).
using ProcLookup = void* (*)(const char* name);

// Loads every entry point with the current context through `lookup`; false
// with the first missing name in *missing.
bool loadGlApi(ProcLookup lookup, std::string* missing);

}  // namespace plat::gl

// Call sites use the usual names. Each call through these names is counted in
// callCount (the device reports it per frame for benchmarks).
#define glGetError plat::gl::counted(plat::gl::p_glGetError)
// These are object-like macros, so even a bare name counts. "auto f = glFlush;" adds 1 and stores
// p_glFlush, and later calls through f are not counted. GL/glcorearb.h is included above, so its
// declarations are not rewritten; a GL header included after this one would be. glGetError is
// counted too, so checking for errors after each call doubles the count for that stretch of code.
#define glGetString plat::gl::counted(plat::gl::p_glGetString)
// loadGlApi() scans extensions through p_glGetStringi and p_glGetIntegerv directly. With 300
// extensions, that scan adds nothing to callCount, although it makes over 300 GL calls per
// hasExtension() lookup.
#define glGetStringi plat::gl::counted(plat::gl::p_glGetStringi)
#define glGetIntegerv plat::gl::counted(plat::gl::p_glGetIntegerv)
// Each glEnable or glDisable counts one call whether or not the capability was already in that
// state. callCount therefore reflects the calls issued, not the state changes made.
#define glEnable plat::gl::counted(plat::gl::p_glEnable)
#define glDisable plat::gl::counted(plat::gl::p_glDisable)
#define glViewport plat::gl::counted(plat::gl::p_glViewport)
#define glScissor plat::gl::counted(plat::gl::p_glScissor)
#define glClear plat::gl::counted(plat::gl::p_glClear)
#define glClearColor plat::gl::counted(plat::gl::p_glClearColor)
#define glClearDepth plat::gl::counted(plat::gl::p_glClearDepth)
#define glClearStencil plat::gl::counted(plat::gl::p_glClearStencil)
#define glColorMask plat::gl::counted(plat::gl::p_glColorMask)
#define glDepthMask plat::gl::counted(plat::gl::p_glDepthMask)
#define glStencilMask plat::gl::counted(plat::gl::p_glStencilMask)
#define glDepthFunc plat::gl::counted(plat::gl::p_glDepthFunc)
#define glDepthRange plat::gl::counted(plat::gl::p_glDepthRange)
#define glCullFace plat::gl::counted(plat::gl::p_glCullFace)
#define glFrontFace plat::gl::counted(plat::gl::p_glFrontFace)
#define glPolygonMode plat::gl::counted(plat::gl::p_glPolygonMode)
#define glPolygonOffset plat::gl::counted(plat::gl::p_glPolygonOffset)
#define glBlendFunc plat::gl::counted(plat::gl::p_glBlendFunc)
#define glBlendEquation plat::gl::counted(plat::gl::p_glBlendEquation)
// glPixelStorei, glReadPixels and glReadBuffer each count once. Reading back a frame with one
// glReadBuffer, one glPixelStorei and one glReadPixels adds 3.
#define glPixelStorei plat::gl::counted(plat::gl::p_glPixelStorei)
#define glReadPixels plat::gl::counted(plat::gl::p_glReadPixels)
#define glReadBuffer plat::gl::counted(plat::gl::p_glReadBuffer)
#define glDrawBuffer plat::gl::counted(plat::gl::p_glDrawBuffer)
#define glFinish plat::gl::counted(plat::gl::p_glFinish)
#define glFlush plat::gl::counted(plat::gl::p_glFlush)
#define glPointSize plat::gl::counted(plat::gl::p_glPointSize)
// Creating and filling one texture with glGenTextures, glBindTexture, glTexImage2D and two
// glTexParameteri calls adds 5 to callCount. Each later glTexSubImage2D update adds 1 more, plus 1
// for the bind if the texture is not already bound.
#define glGenTextures plat::gl::counted(plat::gl::p_glGenTextures)
#define glDeleteTextures plat::gl::counted(plat::gl::p_glDeleteTextures)
#define glBindTexture plat::gl::counted(plat::gl::p_glBindTexture)
#define glTexImage2D plat::gl::counted(plat::gl::p_glTexImage2D)
#define glTexSubImage2D plat::gl::counted(plat::gl::p_glTexSubImage2D)
#define glTexParameteri plat::gl::counted(plat::gl::p_glTexParameteri)
// glActiveTexture is counted like any other name. Binding textures on two units, each as
// glActiveTexture then glBindTexture, adds 4.
#define glActiveTexture plat::gl::counted(plat::gl::p_glActiveTexture)
// Sampler objects come from the 3.3 core list, so no extension check guards them. Setting up one
// sampler with glGenSamplers and five glSamplerParameteri calls adds 6.
#define glGenSamplers plat::gl::counted(plat::gl::p_glGenSamplers)
#define glDeleteSamplers plat::gl::counted(plat::gl::p_glDeleteSamplers)
#define glBindSampler plat::gl::counted(plat::gl::p_glBindSampler)
#define glSamplerParameteri plat::gl::counted(plat::gl::p_glSamplerParameteri)
// Refilling a buffer with glBindBuffer and glBufferSubData adds 2. Replacing its storage with
// glBufferData instead also adds 2.
#define glGenBuffers plat::gl::counted(plat::gl::p_glGenBuffers)
#define glDeleteBuffers plat::gl::counted(plat::gl::p_glDeleteBuffers)
#define glBindBuffer plat::gl::counted(plat::gl::p_glBindBuffer)
#define glBufferData plat::gl::counted(plat::gl::p_glBufferData)
#define glBufferSubData plat::gl::counted(plat::gl::p_glBufferSubData)
// Vertex array objects and attribute setup count per call too. One glBindVertexArray followed by
// three attributes, each set with glEnableVertexAttribArray and glVertexAttribPointer, adds 7.
#define glGenVertexArrays plat::gl::counted(plat::gl::p_glGenVertexArrays)
#define glDeleteVertexArrays plat::gl::counted(plat::gl::p_glDeleteVertexArrays)
#define glBindVertexArray plat::gl::counted(plat::gl::p_glBindVertexArray)
#define glEnableVertexAttribArray plat::gl::counted(plat::gl::p_glEnableVertexAttribArray)
#define glDisableVertexAttribArray plat::gl::counted(plat::gl::p_glDisableVertexAttribArray)
#define glVertexAttribPointer plat::gl::counted(plat::gl::p_glVertexAttribPointer)
#define glVertexAttrib4f plat::gl::counted(plat::gl::p_glVertexAttrib4f)
// Compiling one shader with glCreateShader, glShaderSource, glCompileShader and a status check
// through glGetShaderiv adds 4. Fetching its log with glGetShaderInfoLog adds 1 more, and
// glDeleteShader another.
#define glCreateShader plat::gl::counted(plat::gl::p_glCreateShader)
#define glShaderSource plat::gl::counted(plat::gl::p_glShaderSource)
#define glCompileShader plat::gl::counted(plat::gl::p_glCompileShader)
#define glGetShaderiv plat::gl::counted(plat::gl::p_glGetShaderiv)
#define glGetShaderInfoLog plat::gl::counted(plat::gl::p_glGetShaderInfoLog)
#define glDeleteShader plat::gl::counted(plat::gl::p_glDeleteShader)
// Linking a program from two compiled shaders, with glCreateProgram, two glAttachShader calls,
// glLinkProgram and a glGetProgramiv check, adds 5. Each glBindAttribLocation or
// glBindFragDataLocation made before the link adds 1.
#define glCreateProgram plat::gl::counted(plat::gl::p_glCreateProgram)
#define glAttachShader plat::gl::counted(plat::gl::p_glAttachShader)
#define glBindAttribLocation plat::gl::counted(plat::gl::p_glBindAttribLocation)
#define glBindFragDataLocation plat::gl::counted(plat::gl::p_glBindFragDataLocation)
#define glLinkProgram plat::gl::counted(plat::gl::p_glLinkProgram)
#define glGetProgramiv plat::gl::counted(plat::gl::p_glGetProgramiv)
#define glGetProgramInfoLog plat::gl::counted(plat::gl::p_glGetProgramInfoLog)
#define glUseProgram plat::gl::counted(plat::gl::p_glUseProgram)
#define glDeleteProgram plat::gl::counted(plat::gl::p_glDeleteProgram)
// A uniform location looked up every frame costs one counted call per lookup on top of the
// glUniform call that uses it.
#define glGetUniformLocation plat::gl::counted(plat::gl::p_glGetUniformLocation)
// Every uniform setter here counts one call, whatever the element count passed to the vector
// forms. glUniform4fv with count 8 adds 1, the same as a single glUniform1f.
#define glUniform1i plat::gl::counted(plat::gl::p_glUniform1i)
#define glUniform1f plat::gl::counted(plat::gl::p_glUniform1f)
#define glUniform2f plat::gl::counted(plat::gl::p_glUniform2f)
#define glUniform4f plat::gl::counted(plat::gl::p_glUniform4f)
#define glUniform1iv plat::gl::counted(plat::gl::p_glUniform1iv)
#define glUniform3fv plat::gl::counted(plat::gl::p_glUniform3fv)
#define glUniform4fv plat::gl::counted(plat::gl::p_glUniform4fv)
#define glUniformMatrix3fv plat::gl::counted(plat::gl::p_glUniformMatrix3fv)
#define glUniformMatrix4fv plat::gl::counted(plat::gl::p_glUniformMatrix4fv)
// Building an offscreen target with glGenFramebuffers, glBindFramebuffer, one
// glFramebufferTexture2D, one glFramebufferRenderbuffer and glCheckFramebufferStatus adds 5.
#define glGenFramebuffers plat::gl::counted(plat::gl::p_glGenFramebuffers)
#define glDeleteFramebuffers plat::gl::counted(plat::gl::p_glDeleteFramebuffers)
#define glBindFramebuffer plat::gl::counted(plat::gl::p_glBindFramebuffer)
#define glFramebufferTexture2D plat::gl::counted(plat::gl::p_glFramebufferTexture2D)
#define glFramebufferRenderbuffer plat::gl::counted(plat::gl::p_glFramebufferRenderbuffer)
#define glCheckFramebufferStatus plat::gl::counted(plat::gl::p_glCheckFramebufferStatus)
#define glGetFramebufferAttachmentParameteriv plat::gl::counted(plat::gl::p_glGetFramebufferAttachmentParameteriv)
// glBlitFramebuffer counts one call regardless of the size of the copied region or a multisample
// resolve. The binds that select its read and draw framebuffers count separately.
#define glBlitFramebuffer plat::gl::counted(plat::gl::p_glBlitFramebuffer)
// glRenderbufferStorageMultisample is required at load time like every other entry in the list. A
// context that lacks it fails creation even if no multisampled target is ever made.
#define glGenRenderbuffers plat::gl::counted(plat::gl::p_glGenRenderbuffers)
#define glDeleteRenderbuffers plat::gl::counted(plat::gl::p_glDeleteRenderbuffers)
#define glBindRenderbuffer plat::gl::counted(plat::gl::p_glBindRenderbuffer)
#define glRenderbufferStorage plat::gl::counted(plat::gl::p_glRenderbufferStorage)
#define glRenderbufferStorageMultisample plat::gl::counted(plat::gl::p_glRenderbufferStorageMultisample)
// Draw calls add one each, the same as a state query, so callCount per frame measures API traffic
// rather than the number of draws or the primitives drawn. A frame with 40 draws and 200 state
// calls reports 240.
#define glDrawArrays plat::gl::counted(plat::gl::p_glDrawArrays)
#define glDrawElements plat::gl::counted(plat::gl::p_glDrawElements)
