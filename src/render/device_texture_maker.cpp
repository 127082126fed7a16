// Textures of the material system created on the graphics device.
#include "device_texture_maker.h"

#include "platform/gfx/device.h"
#include "render/render_system.h"

// Forwards every argument unchanged to the device; the maker adds no checks of its own, so any
// null result comes from the device call.
plat::GfxTexture* DeviceTextureMaker::createTexture(uint32_t width, uint32_t height, const uint8_t* bgra,
                                                    uint32_t pitch, unsigned levels, plat::Pool pool) {
    return device_.createTextureFromPixels(width, height, bgra, pitch, levels, pool);
}

// A temporary maker that only holds a reference to the device lets the maker-based overload do the
// work.
plat::GfxTexture* createSolidTexture(plat::GfxDevice& device, uint32_t argb) {
    DeviceTextureMaker maker(device);
    return createSolidTexture(maker, argb);
}
