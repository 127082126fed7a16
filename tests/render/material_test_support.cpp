/*
 * Builds the device-free fixtures the material tests share: a render system on CPU textures, solid
 * images, scratch textures, PNG files, material file text and texel reads. CpuRenderSystem gives
 * the render system its own maker before creating the default textures, and its destructor shuts
 * the pools down.
 */
#include "material_test_support.h"

#include <gtest/gtest.h>

namespace mattest {

CpuRenderSystem::CpuRenderSystem(bool fixedPipeline) {
    rs.fixedPipeline = fixedPipeline;
    // Shader mode is always the opposite of the fixed pipeline, so each instance runs in exactly
    // one mode.
    rs.shaderMode = !fixedPipeline;
    rs.textureMaker = &maker;
    EXPECT_TRUE(rs.createDefaultTextures());
}

CpuRenderSystem::~CpuRenderSystem() { rs.shutdownPools(); }

plat::Image solidImage(uint32_t w, uint32_t h, uint32_t argb) {
    plat::Image im;
    im.width = w;
    im.height = h;
    im.texels.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < im.texels.size(); i += 4) {
        // The low byte goes first, so 0xFF102030 is stored as the bytes 0x30, 0x20, 0x10, 0xFF.
        im.texels[i] = uint8_t(argb), im.texels[i + 1] = uint8_t(argb >> 8);
        im.texels[i + 2] = uint8_t(argb >> 16), im.texels[i + 3] = uint8_t(argb >> 24);
    }
    return im;
}

plat::GfxTexture* scratch(plat::Image image) { return CpuTexture::create(std::move(image), 1, plat::Pool::Scratch); }

void writePng(const std::string& path, const plat::Image& image) { ASSERT_TRUE(plat::writePng(path.c_str(), image)); }

std::string udt(const std::string& type, const std::string& maps, const std::string& numbers, const char* eol) {
    std::string text = "Material\n" + type + "\n" + numbers + "\n" + maps + "\neof\n";
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

uint32_t texel(plat::GfxTexture* t, uint32_t x, uint32_t y) {
    return static_cast<CpuTexture*>(t)->image().pixel(x, y);
}

}  // namespace mattest
