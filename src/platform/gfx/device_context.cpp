// Device creation (on a window with its four fallback attempts, or headless),
// the back buffer, present with lost-device detection, and reset. The GL
// context itself is gl_context.cpp's.
//
// Attempts: (1) GL 3.3 core, robust context with reset notification, back
// buffer depth 24 + stencil 8, 4 samples when asked; (2) the same with depth 16
// and no samples (kept for attempts 3 and 4 and for resets); (3) a plain 3.3
// core context; (4) the same with LIBGL_ALWAYS_SOFTWARE=1 so Mesa picks its software rasteriser (Mesa reads
// the variable when it opens a display's driver, so this helps when no earlier
// context was made on the display).
//
// The back buffer is the window's own framebuffer whenever it can be (no
// multisampling, the drawable as large as the back buffer, depth and stencil
// in the window's visual): a software rasteriser spends as long copying a
// whole offscreen image to the window as drawing an empty view, so drawing
// straight into the window halves an idle frame. Otherwise drawing goes to an
// offscreen framebuffer that present() copies to the window.
//
// A lost device comes from a robust context reporting a reset (then reset()
// makes a new context and uploads Managed textures again) or from fault
// injection (then the context survives and reset() only rebuilds the back
// buffer). Either way Default-pool objects are invalid from the loss on.
#include <cstdlib>
#include <cstring>

#include "argb.h"
#include "device_impl.h"

namespace plat {

uint32_t packArgb(float r, float g, float b, float a) {
    return (argbChannel(a) << 24) | (argbChannel(r) << 16) | (argbChannel(g) << 8) | argbChannel(b);
}

const char* gfxResultName(GfxResult r) {
    switch (r) {
        case GfxResult::DeviceLost: return "D3DERR_DEVICELOST";
        case GfxResult::DriverInternalError: return "D3DERR_DRIVERINTERNALERROR";
        case GfxResult::InvalidCall: return "D3DERR_INVALIDCALL";
        case GfxResult::OutOfVideoMemory: return "D3DERR_OUTOFVIDEOMEMORY";
        case GfxResult::OutOfMemory: return "E_OUTOFMEMORY";
        default: return "unknown return value!";
    }
}

uint32_t vertexFormatStride(uint32_t f) {
    bool xyz = f & kVtxPosition, rhw = f & kVtxPositionRhw;
    if (xyz == rhw) return 0;
    uint32_t s = xyz ? 12 : 16;
    if (f & kVtxNormal) s += 12;
    if (f & kVtxColor) s += 4;
    if (f & kVtxTex2) s += 16;
    else if (f & kVtxTex1) s += 8;
    return s;
}

bool GfxDevice::Impl::windowCanBeBackBuffer() {
    // Drawing top-down rows into the window needs its origin at the top.
    if (headless || info.samples > 0 || params.offscreen || !gl::p_glClipControl) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w != bbWidth || h != bbHeight) return false;
    gl.bindFramebuffer(0);
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencil);
    bool ok = glGetError() == GL_NO_ERROR && depth >= info.depthBits && stencil >= info.stencilBits;
    return ok;
}

bool GfxDevice::Impl::createBackBuffer(std::string* error) {
    direct = windowCanBeBackBuffer();
    if (direct) {
        targetDirty = true;
        return true;
    }
    int samples = info.samples;
    glGenFramebuffers(1, &bbFbo);
    glGenRenderbuffers(1, &bbColor);
    glGenRenderbuffers(1, &bbDepth);
    gl.bindFramebuffer(bbFbo);
    glBindRenderbuffer(GL_RENDERBUFFER, bbColor);
    GLenum depthFormat = info.depthBits == 24 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16;
    if (samples > 0) {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, bbWidth, bbHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, bbDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, bbWidth, bbHeight);
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, bbDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, bbWidth, bbHeight);
        glGenTextures(1, &bbTexture);
        gl.activeTexture(0);
        gl.bindTexture(0, bbTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bbWidth, bbHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.bindTexture(0, 0);
    }
    if (bbTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bbTexture, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bbColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                              info.stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, bbDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "back buffer framebuffer incomplete";
        return false;
    }
    if (samples > 0) {
        glGenFramebuffers(1, &resolveFbo);
        glGenRenderbuffers(1, &resolveColor);
        gl.bindFramebuffer(resolveFbo);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, bbWidth, bbHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            if (error) *error = "resolve framebuffer incomplete";
            return false;
        }
    }
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "back buffer allocation failed";
        return false;
    }
    targetDirty = true;
    return true;
}

void GfxDevice::Impl::destroyBackBuffer() {
    if (!context || !glLoaded) return;
    GLuint fbos[2] = {bbFbo, resolveFbo};
    gl.forgetFramebuffer(bbFbo);
    gl.forgetFramebuffer(resolveFbo);
    if (bbTexture) gl.forgetTexture(bbTexture);
    targetAttachmentsKnown = false;
    GLuint rbs[3] = {bbColor, bbDepth, resolveColor};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(3, rbs);
    if (bbTexture) glDeleteTextures(1, &bbTexture);
    bbFbo = bbColor = bbDepth = resolveFbo = resolveColor = bbTexture = 0;
}

bool GfxDevice::Impl::createGlObjects(std::string* error) {
    if (!buildDefaultProgram(*this, error)) return false;
    presentProgram = buildPresentProgram(&presentTop, error);
    if (!presentProgram) return false;
    gl.invalidate();  // the programs were built with glUseProgram
    glGenVertexArrays(1, &presentVao);
    glGenVertexArrays(1, &streamVao);
    glGenSamplers(2, samplers);
    glGenFramebuffers(1, &targetFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glFrontFace(GL_CCW);
    targetAttachmentsKnown = false;
    return createBackBuffer(error);
}

void GfxDevice::Impl::destroyGlObjects() {
    if (!context || !glLoaded) return;
    for (auto& kv : meshes) deleteGpuMesh(kv.second);
    meshes.clear();
    for (GlTexture* t : textures) t->dropGpu(false);
    for (GlDepthSurface* d : depthSurfaces) d->dropGpu();
    destroyBackBuffer();
    destroyFixedPrograms(*this);
    if (presentProgram) glDeleteProgram(presentProgram);
    presentProgram = 0;
    glDeleteVertexArrays(1, &presentVao);
    presentVao = 0;
    glDeleteVertexArrays(1, &streamVao);
    releaseStreamBuffers(true);
    glDeleteBuffers(1, &streamIbo);
    streamIbo = 0;
    streamIboCount = 0;
    glDeleteSamplers(2, samplers);
    glDeleteFramebuffers(1, &targetFbo);
    streamVao = targetFbo = 0;
    samplers[0] = samplers[1] = 0;
    gl.invalidate();
}

void GfxDevice::Impl::invalidateDefaultPool() {
    batch.clear();
    batchVertices = 0;
    for (GlTexture* t : textures)
        if (t->pool() == Pool::Default) t->dropGpu(true);
    for (GlDepthSurface* d : depthSurfaces) d->dropGpu();
    renderTarget = nullptr;
    depthSurface = nullptr;
    targetDirty = true;
    targetAttachmentsKnown = false;
    gl.invalidate();
}

GfxDevice::Impl::~Impl() {
    if (context) {
        makeCurrent();
        destroyGlObjects();
        destroyContext();
    }
    destroyFixedPrograms(*this);  // CPU side only by now
    // Objects that outlive the device keep their CPU copies only.
    if (link) link->device = nullptr;
}

GfxDevice::GfxDevice() : impl_(std::make_unique<Impl>()) {}
GfxDevice::~GfxDevice() = default;

std::unique_ptr<GfxDevice> GfxDevice::create(void* sdlWindow, const DeviceParams& params, std::string* error) {
    if (!sdlWindow) {
        if (error) *error = "no window";
        return nullptr;
    }
    SDL_Window* window = static_cast<SDL_Window*>(sdlWindow);
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        if (error) *error = "the window was not created with SDL_WINDOW_OPENGL";
        return nullptr;
    }
    std::string reasons;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (params.failAttempts & (1u << attempt)) {
            reasons += "attempt " + std::to_string(attempt) + ": disabled; ";
            continue;
        }
        std::unique_ptr<GfxDevice> dev(new GfxDevice());
        Impl& d = *dev->impl_;
        d.window = window;
        d.params = params;
        if (attempt >= 2) d.params.multisample = false;
        d.info.attempt = attempt;
        // The second attempt's smaller depth buffer and single sample stay for
        // every later attempt and reset.
        d.info.depthBits = attempt >= 2 ? 16 : 24;
        d.info.stencilBits = attempt >= 2 ? 0 : 8;
        d.info.samples = d.params.multisample ? 4 : 0;
        d.link = std::make_shared<DeviceLink>();
        d.link->device = &d;
        std::string why;
        if (d.createContext(attempt, &why)) {
            int w = params.width, h = params.height;
            if (w <= 0 || h <= 0) SDL_GL_GetDrawableSize(window, &w, &h);
            d.bbWidth = w > 0 ? w : 1;
            d.bbHeight = h > 0 ? h : 1;
            if (d.createGlObjects(&why)) {
                setDefaultState(&d.state, d.bbWidth, d.bbHeight);
                return dev;
            }
        }
        // A context that failed later is not left current behind the next attempt.
        if (d.context) {
            d.destroyGlObjects();
            d.destroyContext();
        }
        reasons += "attempt " + std::to_string(attempt) + ": " + why + "; ";
    }
    if (error) *error = "no OpenGL 3.3 core device could be created (" + reasons.substr(0, reasons.size() - 2) + ")";
    return nullptr;
}

std::unique_ptr<GfxDevice> GfxDevice::createHeadless(const DeviceParams& params, std::string* error) {
    if (params.width <= 0 || params.height <= 0 || params.width > 16384 || params.height > 16384) {
        if (error) *error = "a headless device needs a back buffer size of 1 to 16384 pixels each way";
        return nullptr;
    }
    std::unique_ptr<GfxDevice> dev(new GfxDevice());
    Impl& d = *dev->impl_;
    d.headless = true;
    d.params = params;
    d.params.offscreen = true;
    d.info.attempt = 1;
    d.info.depthBits = 24;
    d.info.stencilBits = 8;
    d.info.samples = params.multisample ? 4 : 0;
    d.link = std::make_shared<DeviceLink>();
    d.link->device = &d;
    d.bbWidth = params.width;
    d.bbHeight = params.height;
    std::string why;
    if (!d.createHeadlessContext(&why) || !d.createGlObjects(&why)) {
        if (error) *error = "no headless OpenGL 3.3 core device could be created (" + why + ")";
        return nullptr;
    }
    setDefaultState(&d.state, d.bbWidth, d.bbHeight);
    return dev;
}

const DeviceInfo& GfxDevice::info() const { return impl_->info; }
const DeviceParams& GfxDevice::params() const { return impl_->params; }
int GfxDevice::backBufferWidth() const { return impl_->bbWidth; }
int GfxDevice::backBufferHeight() const { return impl_->bbHeight; }
bool GfxDevice::isLost() const { return impl_->lost; }
uint64_t GfxDevice::drawCallCount() const { return impl_->drawCalls; }
uint64_t GfxDevice::glCallCount() const { return gl::callCount; }
bool GfxDevice::headless() const { return impl_->headless; }

void GfxDevice::Impl::resolveBackBuffer() {
    if (!resolveFbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bbFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    gl.framebufferUnknown();
    glBlitFramebuffer(0, 0, bbWidth, bbHeight, 0, 0, bbWidth, bbHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    targetDirty = true;
}

void GfxDevice::Impl::copyToWindow() {
    // Rows of the back buffer run top-down; the window's run bottom-up.
    int ww = bbWidth, wh = bbHeight;
    SDL_GL_GetDrawableSize(window, &ww, &wh);
    gl.enable(GL_SCISSOR_TEST, false);
    if (bbTexture) {
        // One full-window triangle that fetches texels: a flipped
        // glBlitFramebuffer costs a software rasteriser several times more.
        gl.bindFramebuffer(0);
        gl.viewport(0, wh - bbHeight, bbWidth, bbHeight);
        gl.enable(GL_DEPTH_TEST, false);
        gl.enable(GL_BLEND, false);
        gl.enable(GL_CULL_FACE, false);
        gl.enable(GL_POLYGON_OFFSET_FILL, false);
        gl.polygonMode(GL_FILL);
        gl.useProgram(presentProgram);
        glUniform1i(presentTop, wh - 1);
        gl.bindTexture(0, bbTexture);
        gl.bindSampler(0, 0);
        gl.bindVertexArray(presentVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The back buffer must not stay bound as a texture while it is drawn into.
        gl.bindTexture(0, 0);
    } else {
        resolveBackBuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo ? resolveFbo : bbFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.framebufferUnknown();
        glBlitFramebuffer(0, 0, bbWidth, bbHeight, 0, wh, bbWidth, wh - bbHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    targetDirty = true;
}

GfxResult GfxDevice::present() {
    Impl& d = *impl_;
    if (d.digest) {
        d.digestState(DigestKind::Present);
        return d.lost ? GfxResult::DeviceLost : GfxResult::Ok;
    }
    if (d.lost) return GfxResult::DeviceLost;
    d.flush();
    ++d.frame;
    if (d.injectLostPresents > 0) {
        --d.injectLostPresents;
        d.lost = true;
        d.invalidateDefaultPool();
        return GfxResult::DeviceLost;
    }
    if (d.info.robust && gl::p_glGetGraphicsResetStatus() != GL_NO_ERROR) {
        d.lost = true;
        d.contextReset = true;
        d.invalidateDefaultPool();
        return GfxResult::DeviceLost;
    }
    if (!d.headless) {
        if (!d.direct) d.copyToWindow();
        d.swapWindow();
    }
    d.targetDirty = true;
    d.releaseStreamBuffers(false);
    // Drop GPU copies of meshes nobody drew for a while (their owners may be gone).
    for (auto it = d.meshes.begin(); it != d.meshes.end();) {
        if (d.frame - it->second.lastUsedFrame > 600) {
            d.deleteGpuMesh(it->second);
            it = d.meshes.erase(it);
        } else {
            ++it;
        }
    }
    return GfxResult::Ok;
}

GfxResult GfxDevice::reset() {
    Impl& d = *impl_;
    if (d.injectResetFailures > 0) {
        --d.injectResetFailures;
        return d.injectResetResult;
    }
    d.batch.clear();
    d.batchVertices = 0;
    std::string why;
    if (d.contextReset) {
        // The GPU lost everything: a new context, then every Managed texture again.
        d.destroyGlObjects();
        d.destroyContext();
        bool made = d.headless ? d.createHeadlessContext(&why) : d.createContext(d.info.attempt, &why);
        if (!made || !d.createGlObjects(&why)) {
            d.destroyContext();
            return GfxResult::DriverInternalError;
        }
        for (GlTexture* t : d.textures)
            if (t->pool() == Pool::Managed) t->upload();
        d.contextReset = false;
    } else {
        d.invalidateDefaultPool();
        d.destroyBackBuffer();
        if (!d.createBackBuffer(&why)) return GfxResult::OutOfVideoMemory;
    }
    setDefaultState(&d.state, d.bbWidth, d.bbHeight);
    d.renderTarget = nullptr;
    d.depthSurface = nullptr;
    d.targetDirty = true;
    d.gl.invalidate();
    d.lost = false;
    return GfxResult::Ok;
}

void GfxDevice::setFaultInjectLost(bool lost) { impl_->injectLostPresents = lost ? 1 : 0; }
void GfxDevice::failNextPresents(int count) { impl_->injectLostPresents = count > 0 ? count : 0; }
void GfxDevice::failNextResets(int count, GfxResult result) {
    impl_->injectResetFailures = count > 0 ? count : 0;
    impl_->injectResetResult = result;
}

}  // namespace plat
