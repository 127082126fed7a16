// Device textures and depth surfaces, as the application sees them.
//
// Every texture is A8R8G8B8: 4 bytes per texel stored blue, green, red, alpha in
// memory, rows from the top of the image down (texture coordinate v = 0 is the
// top row, u = 0 the left column). Render-target textures hold what was drawn
// into them in the same orientation, so a read back of a render target looks
// the same as a read back of the back buffer.
//
// Pools decide what survives a lost device:
//   Managed  keeps a CPU copy; survives loss and reset untouched.
//   Default  lives only on the GPU; becomes invalid (valid() false) when the
//            device is lost, and its owner must release it and create it again
//            after reset. Render targets and depth surfaces are always Default.
//   Scratch  CPU memory only, never drawn; for reading and composing texels.
//
// Objects are counted references (plat::RefCounted): the creator holds one
// reference and calls release(). An object may outlive its device; it then
// frees only its CPU memory.
#pragma once

#include <cstdint>

#include "platform/resource.h"

namespace plat {

enum class Pool : uint8_t {
    Managed = 0,  // the safe default
    Default = 1,
    Scratch = 2,
};

enum TextureUsage : uint32_t {
    kUsageNone = 0,
    kUsageRenderTarget = 0x1,  // can be bound with GfxDevice::setRenderTarget; Default pool, 1 level
};

// A texture of the graphics device (A8R8G8B8).
class GfxTexture : public Texture {
public:
    // Number of mip levels (1 = no mip chain).
    virtual unsigned levels() const = 0;
    virtual Pool pool() const = 0;
    virtual uint32_t usage() const = 0;
    // False after the device was lost, for Default-pool textures; such a texture
    // draws as if no texture were bound and cannot be locked.
    virtual bool valid() const = 0;

    // Level 0 texels for reading and writing until unlock(); `pitch` receives the
    // bytes per row (width * 4). Null when already locked, invalid, or a render
    // target. Locking with readOnly false marks the texture as changed: unlock
    // then rebuilds the mip chain (2x2 box filter) and uploads every level.
    virtual uint8_t* lock(uint32_t* pitch, bool readOnly = false) = 0;
    virtual void unlock() = 0;
};

// A depth-stencil surface for drawing into render-target textures.
class DepthSurface : public RefCounted {
public:
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    // False after the device was lost (depth surfaces live in the Default pool).
    virtual bool valid() const = 0;

protected:
    DepthSurface() = default;
};

}  // namespace plat
