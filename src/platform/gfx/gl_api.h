// The OpenGL 3.3 core entry points the device uses, loaded at run time.
//
// Each entry point is a process-wide function pointer filled by loadGlApi()
// through SDL_GL_GetProcAddress with a context current. On Linux (GLX and EGL
// through GLVND) the pointers do not depend on the context, so loading again for
// a new context is harmless. The macros below let device code call them by their
// usual names. Internal to src/platform/gfx: never include from a public header.
#pragma once

#include <GL/glcorearb.h>

#include <string>

// X(type, name): every entry point the device needs; a missing one fails creation.
#define POLYMEND_GL_FUNCTIONS(X)                                                \
    X(PFNGLGETERRORPROC, glGetError)                                            \
    X(PFNGLGETSTRINGPROC, glGetString)                                          \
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

#define POLYMEND_GL_DECLARE(type, name) extern type p_##name;
POLYMEND_GL_FUNCTIONS(POLYMEND_GL_DECLARE)
#undef POLYMEND_GL_DECLARE

// Optional: reports a GPU reset on robust contexts; null when unavailable.
extern PFNGLGETGRAPHICSRESETSTATUSPROC p_glGetGraphicsResetStatus;
// Optional (GL 4.5 or ARB_clip_control): null when the driver has neither.
extern PFNGLCLIPCONTROLPROC p_glClipControl;

// Loads every entry point with the current context; false with the first
// missing name in *missing.
bool loadGlApi(std::string* missing);

}  // namespace plat::gl

// Call sites use the usual names.
#define glGetError plat::gl::p_glGetError
#define glGetString plat::gl::p_glGetString
#define glGetIntegerv plat::gl::p_glGetIntegerv
#define glEnable plat::gl::p_glEnable
#define glDisable plat::gl::p_glDisable
#define glViewport plat::gl::p_glViewport
#define glScissor plat::gl::p_glScissor
#define glClear plat::gl::p_glClear
#define glClearColor plat::gl::p_glClearColor
#define glClearDepth plat::gl::p_glClearDepth
#define glClearStencil plat::gl::p_glClearStencil
#define glColorMask plat::gl::p_glColorMask
#define glDepthMask plat::gl::p_glDepthMask
#define glStencilMask plat::gl::p_glStencilMask
#define glDepthFunc plat::gl::p_glDepthFunc
#define glDepthRange plat::gl::p_glDepthRange
#define glCullFace plat::gl::p_glCullFace
#define glFrontFace plat::gl::p_glFrontFace
#define glPolygonMode plat::gl::p_glPolygonMode
#define glPolygonOffset plat::gl::p_glPolygonOffset
#define glBlendFunc plat::gl::p_glBlendFunc
#define glBlendEquation plat::gl::p_glBlendEquation
#define glPixelStorei plat::gl::p_glPixelStorei
#define glReadPixels plat::gl::p_glReadPixels
#define glReadBuffer plat::gl::p_glReadBuffer
#define glDrawBuffer plat::gl::p_glDrawBuffer
#define glFinish plat::gl::p_glFinish
#define glFlush plat::gl::p_glFlush
#define glPointSize plat::gl::p_glPointSize
#define glGenTextures plat::gl::p_glGenTextures
#define glDeleteTextures plat::gl::p_glDeleteTextures
#define glBindTexture plat::gl::p_glBindTexture
#define glTexImage2D plat::gl::p_glTexImage2D
#define glTexSubImage2D plat::gl::p_glTexSubImage2D
#define glTexParameteri plat::gl::p_glTexParameteri
#define glActiveTexture plat::gl::p_glActiveTexture
#define glGenSamplers plat::gl::p_glGenSamplers
#define glDeleteSamplers plat::gl::p_glDeleteSamplers
#define glBindSampler plat::gl::p_glBindSampler
#define glSamplerParameteri plat::gl::p_glSamplerParameteri
#define glGenBuffers plat::gl::p_glGenBuffers
#define glDeleteBuffers plat::gl::p_glDeleteBuffers
#define glBindBuffer plat::gl::p_glBindBuffer
#define glBufferData plat::gl::p_glBufferData
#define glBufferSubData plat::gl::p_glBufferSubData
#define glGenVertexArrays plat::gl::p_glGenVertexArrays
#define glDeleteVertexArrays plat::gl::p_glDeleteVertexArrays
#define glBindVertexArray plat::gl::p_glBindVertexArray
#define glEnableVertexAttribArray plat::gl::p_glEnableVertexAttribArray
#define glDisableVertexAttribArray plat::gl::p_glDisableVertexAttribArray
#define glVertexAttribPointer plat::gl::p_glVertexAttribPointer
#define glVertexAttrib4f plat::gl::p_glVertexAttrib4f
#define glCreateShader plat::gl::p_glCreateShader
#define glShaderSource plat::gl::p_glShaderSource
#define glCompileShader plat::gl::p_glCompileShader
#define glGetShaderiv plat::gl::p_glGetShaderiv
#define glGetShaderInfoLog plat::gl::p_glGetShaderInfoLog
#define glDeleteShader plat::gl::p_glDeleteShader
#define glCreateProgram plat::gl::p_glCreateProgram
#define glAttachShader plat::gl::p_glAttachShader
#define glBindAttribLocation plat::gl::p_glBindAttribLocation
#define glBindFragDataLocation plat::gl::p_glBindFragDataLocation
#define glLinkProgram plat::gl::p_glLinkProgram
#define glGetProgramiv plat::gl::p_glGetProgramiv
#define glGetProgramInfoLog plat::gl::p_glGetProgramInfoLog
#define glUseProgram plat::gl::p_glUseProgram
#define glDeleteProgram plat::gl::p_glDeleteProgram
#define glGetUniformLocation plat::gl::p_glGetUniformLocation
#define glUniform1i plat::gl::p_glUniform1i
#define glUniform1f plat::gl::p_glUniform1f
#define glUniform2f plat::gl::p_glUniform2f
#define glUniform4f plat::gl::p_glUniform4f
#define glUniform1iv plat::gl::p_glUniform1iv
#define glUniform3fv plat::gl::p_glUniform3fv
#define glUniform4fv plat::gl::p_glUniform4fv
#define glUniformMatrix3fv plat::gl::p_glUniformMatrix3fv
#define glUniformMatrix4fv plat::gl::p_glUniformMatrix4fv
#define glGenFramebuffers plat::gl::p_glGenFramebuffers
#define glDeleteFramebuffers plat::gl::p_glDeleteFramebuffers
#define glBindFramebuffer plat::gl::p_glBindFramebuffer
#define glFramebufferTexture2D plat::gl::p_glFramebufferTexture2D
#define glFramebufferRenderbuffer plat::gl::p_glFramebufferRenderbuffer
#define glCheckFramebufferStatus plat::gl::p_glCheckFramebufferStatus
#define glGetFramebufferAttachmentParameteriv plat::gl::p_glGetFramebufferAttachmentParameteriv
#define glBlitFramebuffer plat::gl::p_glBlitFramebuffer
#define glGenRenderbuffers plat::gl::p_glGenRenderbuffers
#define glDeleteRenderbuffers plat::gl::p_glDeleteRenderbuffers
#define glBindRenderbuffer plat::gl::p_glBindRenderbuffer
#define glRenderbufferStorage plat::gl::p_glRenderbufferStorage
#define glRenderbufferStorageMultisample plat::gl::p_glRenderbufferStorageMultisample
#define glDrawArrays plat::gl::p_glDrawArrays
#define glDrawElements plat::gl::p_glDrawElements
