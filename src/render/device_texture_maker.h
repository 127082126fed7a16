// The material system's textures on the graphics device.
#pragma once

#include "render/texture_maker.h"

namespace plat {
class GfxDevice;
}

// Makes textures with GfxDevice::createTextureFromPixels (A8R8G8B8, the device
// builds the mip chain). The device must outlive the maker.
class DeviceTextureMaker : public TextureMaker {
public:
    explicit DeviceTextureMaker(plat::GfxDevice& device) : device_(device) {}
    plat::GfxTexture* createTexture(uint32_t width, uint32_t height, const uint8_t* bgra, uint32_t pitch,
                                    unsigned levels, plat::Pool pool) override;

private:
    plat::GfxDevice& device_;
};

// createSolidTexture on the device: 4 x 4, one level, Managed.
plat::GfxTexture* createSolidTexture(plat::GfxDevice& device, uint32_t argb);
