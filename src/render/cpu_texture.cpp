// CPU textures: an image in memory behind the device texture interface, so the
// material code reads and writes texels the same way whichever maker built them.
#include "cpu_texture.h"

#include <atomic>
#include <cstring>

static std::atomic<int> gLiveCpuTextures{0};

CpuTexture::CpuTexture() { ++gLiveCpuTextures; }
CpuTexture::~CpuTexture() { --gLiveCpuTextures; }
int CpuTexture::liveCount() { return gLiveCpuTextures; }

// Halves each side, stopping at 1, until both are 1. For 8×2, the levels are 8×2, 4×1, 2×1 and
// 1×1, so the result is 4.
unsigned fullMipChainLength(uint32_t width, uint32_t height) {
    unsigned n = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++n;
    }
    return n;
}

CpuTexture* CpuTexture::create(plat::Image image, unsigned levels, plat::Pool pool) {
    // The texels must hold exactly 4 bytes per texel, and a zero side is refused.
    if (image.width == 0 || image.height == 0 || image.texels.size() != size_t(image.width) * image.height * 4)
        return nullptr;
    CpuTexture* t = new CpuTexture();
    // A level count of 0 asks for the full chain down to 1×1.
    t->levels_ = levels == 0 ? fullMipChainLength(image.width, image.height) : levels;
    t->pool_ = pool;
    t->image_ = std::move(image);
    return t;
}

uint8_t* CpuTexture::lock(uint32_t* pitch, bool) {
    // While a lock is held, a further lock returns null. Rows are tightly packed, so the pitch is
    // width × 4, and the second argument is ignored.
    if (locked_) return nullptr;
    locked_ = true;
    if (pitch) *pitch = image_.width * 4;
    return image_.texels.data();
}

plat::GfxTexture* CpuTextureMaker::createTexture(uint32_t width, uint32_t height, const uint8_t* bgra, uint32_t pitch,
                                                 unsigned levels, plat::Pool pool) {
    // While failuresLeft is positive, each call fails and counts it down, before any argument is
    // checked.
    if (failuresLeft > 0) {
        --failuresLeft;
        return nullptr;
    }
    if (!bgra || width == 0 || height == 0 || width > plat::kMaxImageSide || height > plat::kMaxImageSide ||
        pitch < width * 4)
        return nullptr;
    plat::Image image;
    image.width = width;
    image.height = height;
    image.texels.resize(size_t(width) * height * 4);
    // Copies row by row to drop pitch padding: width 3 with pitch 16 copies 12 bytes per row and
    // skips 4.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&image.texels[size_t(y) * width * 4], bgra + size_t(y) * pitch, size_t(width) * 4);
    CpuTexture* t = CpuTexture::create(std::move(image), levels, pool);
    // created counts only the textures actually returned.
    if (t) ++created;
    return t;
}
