// Where the material system's textures come from.
//
// The material loader, the blender and the pools build textures from texels in
// memory; only this seam knows whether they go to the graphics device (the
// application: DeviceTextureMaker) or stay in CPU memory (tests, tools:
// CpuTextureMaker). Scratch maps that are only read for blending never pass
// here; they are CPU textures in every case.
#pragma once

#include <cstdint>

#include "platform/gfx/texture.h"

class TextureMaker {
public:
    virtual ~TextureMaker() = default;

    // A texture of width x height A8R8G8B8 texels (rows top first, `pitch` bytes
    // per row), `levels` mip levels (0 = the full chain, built by the maker) in
    // `pool`. The caller owns the one reference. Null when it cannot be made.
    virtual plat::GfxTexture* createTexture(uint32_t width, uint32_t height, const uint8_t* bgra, uint32_t pitch,
                                            unsigned levels, plat::Pool pool) = 0;
};
