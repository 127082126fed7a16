// A8R8G8B8 textures and depth surfaces of the GL device, and the device's
// side of them (creation calls, forgetting a dying one).
//
// Storage: GL_RGBA8 uploaded from BGRA bytes, row 0 of the CPU image at texture
// coordinate t = 0, so v = 0 samples the top row with no flipping anywhere.
// Managed and Scratch textures keep every level on the CPU (Scratch has no GL
// object at all); Default textures keep nothing and lose their contents with
// the device. Mip levels come from a 2x2 box filter of the level above (odd
// sizes: the last row or column is averaged with itself).
//
// Degenerate input: a size of 0 or above 16384, a texel count above 2^26, or a
// render target outside the Default pool gives null; allocation failure too.
#include <algorithm>
#include <atomic>
#include <new>

#include "device_impl.h"

namespace plat {

void downsampleBox(const uint8_t* src, unsigned w, unsigned h, uint8_t* dst) {
    unsigned dw = std::max(w / 2, 1u), dh = std::max(h / 2, 1u);
    for (unsigned y = 0; y < dh; ++y) {
        unsigned y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (unsigned x = 0; x < dw; ++x) {
            unsigned x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            for (unsigned c = 0; c < 4; ++c) {
                unsigned s = src[(size_t(y0) * w + x0) * 4 + c] + src[(size_t(y0) * w + x1) * 4 + c] +
                             src[(size_t(y1) * w + x0) * 4 + c] + src[(size_t(y1) * w + x1) * 4 + c];
                dst[(size_t(y) * dw + x) * 4 + c] = uint8_t((s + 2) / 4);
            }
        }
    }
}

namespace {
unsigned fullChain(unsigned w, unsigned h) {
    unsigned n = 1;
    while (w > 1 || h > 1) {
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
        ++n;
    }
    return n;
}
}  // namespace

GlTexture* GlTexture::create(GfxDevice::Impl* dev, unsigned w, unsigned h, unsigned levels, uint32_t usage,
                             Pool pool) {
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || uint64_t(w) * h > (1ull << 26)) return nullptr;
    bool rt = usage & kUsageRenderTarget;
    if (rt && pool != Pool::Default) return nullptr;
    unsigned maxLevels = fullChain(w, h);
    if (rt) levels = 1;
    if (levels == 0 || levels > maxLevels) levels = maxLevels;
    GlTexture* t = new (std::nothrow) GlTexture();
    if (!t) return nullptr;
    t->link_ = dev->link;
    t->width_ = w;
    t->height_ = h;
    t->levels_ = levels;
    t->pool_ = pool;
    t->usage_ = usage;
    t->touch();
    try {
        if (pool != Pool::Default) {
            t->cpu_.resize(levels);
            unsigned lw = w, lh = h;
            for (unsigned l = 0; l < levels; ++l) {
                t->cpu_[l].assign(size_t(lw) * lh * 4, 0);
                lw = std::max(lw / 2, 1u);
                lh = std::max(lh / 2, 1u);
            }
        }
    } catch (const std::bad_alloc&) {
        delete t;
        return nullptr;
    }
    dev->textures.insert(t);
    if (pool != Pool::Scratch && !t->upload()) {
        t->release();
        return nullptr;
    }
    return t;
}

void GlTexture::touch() {
    static std::atomic<uint64_t> next{1};
    revision_ = next.fetch_add(1, std::memory_order_relaxed);
}

bool GlTexture::upload() {
    GfxDevice::Impl* dev = link_->device;
    if (!dev || pool_ == Pool::Scratch) return false;
    dev->flush();
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!tex_) glGenTextures(1, &tex_);
    // Texel uploads go to the active unit's binding.
    dev->gl.activeTexture(0);
    dev->gl.bindTexture(0, tex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels_ - 1));
    unsigned lw = width_, lh = height_;
    for (unsigned l = 0; l < levels_; ++l) {
        const void* data = l < cpu_.size() ? cpu_[l].data() : nullptr;
        glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, GLsizei(lw), GLsizei(lh), 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
        lw = std::max(lw / 2, 1u);
        lh = std::max(lh / 2, 1u);
    }
    bool ok = glGetError() == GL_NO_ERROR;
    valid_ = ok;
    touch();
    opaque_ = !cpu_.empty() && !cpu_[0].empty();
    for (size_t i = 3; opaque_ && i < cpu_[0].size(); i += 4) opaque_ = cpu_[0][i] == 255;
    return ok;
}

void GlTexture::dropGpu(bool markInvalid) {
    GfxDevice::Impl* dev = link_->device;
    if (tex_ && dev && dev->glLoaded) {
        dev->gl.forgetTexture(tex_);
        // A framebuffer attachment of this name is stale, whatever reuses it.
        dev->targetAttachmentsKnown = false;
        glDeleteTextures(1, &tex_);
    }
    tex_ = 0;
    if (markInvalid) valid_ = false;
    touch();
}

GlTexture::~GlTexture() {
    if (GfxDevice::Impl* dev = link_ ? link_->device : nullptr) {
        dev->forgetTexture(this);
        dev->textures.erase(this);
        dropGpu(false);
    }
}

uint8_t* GlTexture::lock(uint32_t* pitch, bool readOnly) {
    if (locked_ || !valid_ || (usage_ & kUsageRenderTarget)) return nullptr;
    uint8_t* p = nullptr;
    if (!cpu_.empty()) {
        p = cpu_[0].data();
    } else {
        // Default pool: a write-only staging copy (the GPU copy is not read back).
        try {
            staging_.assign(size_t(width_) * height_ * 4, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        p = staging_.data();
    }
    locked_ = true;
    lockWrite_ = !readOnly;
    if (pitch) *pitch = width_ * 4;
    return p;
}

void GlTexture::unlock() {
    if (!locked_) return;
    locked_ = false;
    if (!lockWrite_) return;
    touch();
    if (!cpu_.empty()) {
        unsigned lw = width_, lh = height_;
        for (unsigned l = 1; l < levels_; ++l) {
            downsampleBox(cpu_[l - 1].data(), lw, lh, cpu_[l].data());
            lw = std::max(lw / 2, 1u);
            lh = std::max(lh / 2, 1u);
        }
        if (pool_ != Pool::Scratch) upload();
        return;
    }
    // Default pool: build the chain from the staging copy level by level.
    cpu_.resize(levels_);
    cpu_[0].swap(staging_);
    unsigned lw = width_, lh = height_;
    for (unsigned l = 1; l < levels_; ++l) {
        cpu_[l].assign(size_t(std::max(lw / 2, 1u)) * std::max(lh / 2, 1u) * 4, 0);
        downsampleBox(cpu_[l - 1].data(), lw, lh, cpu_[l].data());
        lw = std::max(lw / 2, 1u);
        lh = std::max(lh / 2, 1u);
    }
    upload();
    cpu_.clear();
    cpu_.shrink_to_fit();
}

GlDepthSurface* GlDepthSurface::create(GfxDevice::Impl* dev, unsigned w, unsigned h) {
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return nullptr;
    GlDepthSurface* s = new (std::nothrow) GlDepthSurface();
    if (!s) return nullptr;
    s->link_ = dev->link;
    s->width_ = w;
    s->height_ = h;
    dev->flush();
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &s->rb_);
    glBindRenderbuffer(GL_RENDERBUFFER, s->rb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
    dev->depthSurfaces.insert(s);
    if (glGetError() != GL_NO_ERROR) {
        s->release();
        return nullptr;
    }
    return s;
}

void GlDepthSurface::dropGpu() {
    GfxDevice::Impl* dev = link_->device;
    if (rb_ && dev && dev->glLoaded) {
        dev->targetAttachmentsKnown = false;
        glDeleteRenderbuffers(1, &rb_);
    }
    rb_ = 0;
}

GlDepthSurface::~GlDepthSurface() {
    if (GfxDevice::Impl* dev = link_ ? link_->device : nullptr) {
        dev->forgetDepth(this);
        dev->depthSurfaces.erase(this);
        dropGpu();
    }
}

// ---- the device side of resources

GfxTexture* GfxDevice::createTexture(unsigned width, unsigned height, unsigned levels, uint32_t usage, Pool pool) {
    Impl& d = *impl_;
    if (d.lost && pool != Pool::Managed && pool != Pool::Scratch) return nullptr;
    return GlTexture::create(&d, width, height, levels, usage, pool);
}

GfxTexture* GfxDevice::createTextureFromPixels(unsigned width, unsigned height, const uint8_t* bgra, uint32_t pitch,
                                               unsigned levels, Pool pool) {
    if (!bgra || pitch < width * 4u) return nullptr;
    GfxTexture* t = createTexture(width, height, levels, 0, pool);
    if (!t) return nullptr;
    uint32_t dstPitch = 0;
    uint8_t* p = t->lock(&dstPitch, false);
    if (!p) {
        t->release();
        return nullptr;
    }
    for (unsigned y = 0; y < height; ++y) std::memcpy(p + size_t(y) * dstPitch, bgra + size_t(y) * pitch, width * 4u);
    t->unlock();
    return t;
}

DepthSurface* GfxDevice::createDepthSurface(unsigned width, unsigned height) {
    Impl& d = *impl_;
    if (d.lost) return nullptr;
    return GlDepthSurface::create(&d, width, height);
}

void GfxDevice::Impl::forgetTexture(GlTexture* t) {
    if (state.textures[0] == t || state.textures[1] == t || renderTarget == t) flush();
    for (auto& slot : state.textures)
        if (slot == t) slot = nullptr;
    if (renderTarget == t) {
        renderTarget = nullptr;
        targetDirty = true;
    }
}

void GfxDevice::Impl::forgetDepth(GlDepthSurface* s) {
    if (depthSurface == s) {
        flush();
        depthSurface = nullptr;
        targetDirty = true;
    }
}

}  // namespace plat
