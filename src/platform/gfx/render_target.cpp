// Render targets and read back: binding the back buffer or a render-target
// texture (with the back buffer's or a separate depth surface), clears, the
// multisample resolve and readPixels.
#include <cstring>
#include <vector>

#include "argb.h"
#include "device_impl.h"

namespace plat {

int GfxDevice::Impl::targetWidth() const { return renderTarget ? int(renderTarget->width()) : bbWidth; }
int GfxDevice::Impl::targetHeight() const { return renderTarget ? int(renderTarget->height()) : bbHeight; }

bool GfxDevice::Impl::bindTarget() {
    if (!targetDirty) return true;
    targetDirty = false;
    if (!renderTarget && (!depthSurface || direct)) {
        // The window's framebuffer keeps its own depth buffer: a depth surface
        // set beside it is not used (nothing in the application pairs them).
        gl.bindFramebuffer(direct ? 0 : bbFbo);
        return true;  // complete since creation
    }
    gl.bindFramebuffer(targetFbo);
    // Attachments are the framebuffer object's own state: set again only when
    // the target or depth surface changed.
    GLuint colour = renderTarget ? renderTarget->glName() : bbTexture ? bbTexture : bbColor;
    bool colourIsTexture = renderTarget ? colour != 0 : bbTexture != 0;
    GLuint depth = depthSurface ? depthSurface->glName() : (info.samples ? 0 : bbDepth);
    bool withStencil = depthSurface || info.stencilBits;
    const uint64_t key[3] = {uint64_t(colour) << 1 | colourIsTexture, uint64_t(depth) << 1 | withStencil,
                             uint64_t(renderTarget ? 1 : 0)};
    if (targetAttachmentsKnown && std::memcmp(key, targetAttachments, sizeof key) == 0) return targetComplete;
    if (colourIsTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderTarget ? 0 : colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, withStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depth);
    std::memcpy(targetAttachments, key, sizeof key);
    targetAttachmentsKnown = true;
    targetComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return targetComplete;
}

void GfxDevice::clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    Impl& d = *impl_;
    if (d.digest) {
        d.digestClear(flags, argb, depth, stencil);
        return;
    }
    d.flush();
    if (d.lost || !d.bindTarget()) return;
    const Viewport& vp = d.state.viewport;
    d.gl.enable(GL_SCISSOR_TEST, true);
    glScissor(vp.x, d.glRowOf(vp.y, vp.height), vp.width, vp.height);
    GLbitfield mask = 0;
    if (flags & kClearColor) {
        d.gl.colorMaskAll();
        const Color4 c = unpackArgb(argb);
        glClearColor(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearDepth) {
        d.gl.depthMask(true);
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    // Blits and the present copy are scissored too: leave it off.
    d.gl.enable(GL_SCISSOR_TEST, false);
}

void GfxDevice::setRenderTarget(GfxTexture* target) {
    Impl& d = *impl_;
    auto* t = static_cast<GlTexture*>(target);
    if (t && !(t->usage() & kUsageRenderTarget)) t = nullptr;
    d.flush();
    d.renderTarget = t;
    d.targetDirty = true;
    d.state.viewport = {0, 0, d.targetWidth(), d.targetHeight(), 0.0f, 1.0f};
}

GfxTexture* GfxDevice::getRenderTarget() const { return impl_->renderTarget; }

void GfxDevice::setDepthSurface(DepthSurface* depth) {
    Impl& d = *impl_;
    d.flush();
    d.depthSurface = static_cast<GlDepthSurface*>(depth);
    d.targetDirty = true;
}

DepthSurface* GfxDevice::getDepthSurface() const { return impl_->depthSurface; }

bool GfxDevice::readPixels(int x, int y, int w, int h, uint8_t* out) {
    Impl& d = *impl_;
    if (d.digest) return false;  // nothing was drawn
    d.flush();
    if (d.lost || !out || w <= 0 || h <= 0 || x < 0 || y < 0 || x > d.targetWidth() - w ||
        y > d.targetHeight() - h)
        return false;
    if (d.targetIsWindow()) {
        // After a swap this is what the driver left in the back buffer (Mesa's
        // software path keeps it; DeviceParams::offscreen where none does).
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        d.gl.framebufferUnknown();
        glReadBuffer(GL_BACK);
        glReadPixels(x, d.bbHeight - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
        d.targetDirty = true;
        std::vector<uint8_t> row(size_t(w) * 4);
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = out + size_t(top) * w * 4;
            uint8_t* b = out + size_t(bottom) * w * 4;
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
        }
        return glGetError() == GL_NO_ERROR;
    }
    if (!d.renderTarget && d.resolveFbo) {
        d.resolveBackBuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.resolveFbo);
    } else {
        d.targetDirty = true;
        if (!d.bindTarget()) return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.renderTarget ? d.targetFbo : d.bbFbo);
    }
    d.gl.framebufferUnknown();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    d.targetDirty = true;
    return glGetError() == GL_NO_ERROR;
}

}  // namespace plat
