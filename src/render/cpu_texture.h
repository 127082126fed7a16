// Textures held in CPU memory: the scratch maps read by fixed-pipeline blending,
// and every texture of a render system that runs without a device (tests, tools).
//
// A CpuTexture keeps level 0 only; `levels()` reports what was asked for, so the
// full-chain rule can be checked without computing the chain. Such a texture must
// never be bound to a GfxDevice (the device draws only its own textures).
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "render/texture_maker.h"

class CpuTexture : public plat::GfxTexture {
public:
    // Takes the image's texels. levels as for TextureMaker (0 = full chain, reported
    // as the chain's length).
    static CpuTexture* create(plat::Image image, unsigned levels, plat::Pool pool);

    unsigned width() const override { return image_.width; }
    unsigned height() const override { return image_.height; }
    unsigned levels() const override { return levels_; }
    plat::Pool pool() const override { return pool_; }
    uint32_t usage() const override { return plat::kUsageNone; }
    bool valid() const override { return true; }
    uint8_t* lock(uint32_t* pitch, bool readOnly = false) override;
    void unlock() override { locked_ = false; }

    const plat::Image& image() const { return image_; }
    // CPU textures alive in the process (leak checks in tests).
    static int liveCount();

private:
    CpuTexture();
    ~CpuTexture() override;
    plat::Image image_;
    unsigned levels_ = 1;
    plat::Pool pool_ = plat::Pool::Scratch;
    bool locked_ = false;
};

// Number of levels of a full mip chain for a width x height texture (down to 1 x 1).
unsigned fullMipChainLength(uint32_t width, uint32_t height);

// Makes CpuTextures; counts what it made, for tests and benchmarks.
class CpuTextureMaker : public TextureMaker {
public:
    plat::GfxTexture* createTexture(uint32_t width, uint32_t height, const uint8_t* bgra, uint32_t pitch,
                                    unsigned levels, plat::Pool pool) override;
    int created = 0;
    int failuresLeft = 0;  // > 0: that many next calls fail (to test failure paths)
};
