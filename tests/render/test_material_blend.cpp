// Fixed-pipeline blending on tiny images whose results can be worked out by hand.
//
// Normals used below: "up" texels (127, 127, 255) decode to about (0, 0, 1), which
// gives the diffuse factor 0.8 * 0.8117 + 0.2 = 0.8494 and the highlight base
// h = 0.9411; "down" texels (0, 0, 0) decode to (-1, -1, -1): factor 0.2, h = 0.
#include <gtest/gtest.h>

#include <cstring>

#include "material_test_support.h"
#include "render/material_blend.h"
#include "render/material_types.h"

using namespace mattest;

namespace {

constexpr uint32_t kUp = 0xFF7F7FFF, kDown = 0xFF000000;

struct Blend {
    CpuRenderSystem r{true};
    MaterialData m;
    explicit Blend(const char* type, float specular = 0, float power = 16, float gpv = 0) {
        m.type = findMaterialType(type);
        m.specular[0] = m.specular[1] = m.specular[2] = specular;
        m.specularPower = power;
        m.gpv = gpv;
    }
    ~Blend() { plat::safeRelease(m.diffuseMap); }
    uint32_t run() {
        EXPECT_TRUE(blendMaterialTextures(r.rs, m, true));
        EXPECT_EQ(m.normalMap, nullptr);
        EXPECT_EQ(m.specularMap, nullptr);
        EXPECT_EQ(m.emissiveMap, nullptr);
        return m.diffuseMap ? texel(m.diffuseMap, 0, 0) : 0;
    }
};

plat::GfxTexture* solid(uint32_t w, uint32_t h, uint32_t argb) { return scratch(solidImage(w, h, argb)); }

}  // namespace

TEST(MaterialBlend, NoMapsGivesGreyAfterTheCategoryScale) {
    struct Case {
        const char* type;
        float gpv;
        uint32_t expected;
    } cases[] = {{"StdSimple", 0, 0xFF7F7F7F}, {"Hair", 0, 0xFF727272}, {"PlainBright", 0.5f, 0xFF3F3F3F},
                 {"PlainBright", -1, 0xFF000000}, {"PlainBright", 3, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        Blend b(c.type, 0.5f, 16, c.gpv);
        EXPECT_EQ(b.run(), c.expected) << c.type << " " << c.gpv;
        EXPECT_EQ(b.m.diffuseMap->width(), 8u);
        EXPECT_EQ(b.m.diffuseMap->height(), 8u);
        EXPECT_EQ(b.m.diffuseMap->levels(), 4u);
        EXPECT_EQ(b.m.diffuseMap->pool(), plat::Pool::Managed);
        EXPECT_EQ(b.m.specular[1], 0.5f);  // no lighting ran
        EXPECT_EQ(b.m.specularPower, 16.0f);
    }
}

TEST(MaterialBlend, SizesAndNearestSamplingOfEachMap) {
    // 256 x 256 diffuse with column pairs of two colours, 512 x 128 normal map with
    // alternating up and down rows: the result is 512 x 256, the diffuse stretched
    // across, the normal map down.
    plat::Image d = solidImage(256, 256, 0);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            uint8_t* p = &d.texels[(y * 256 + x) * 4];
            p[2] = x % 2 ? 200 : 100;
            p[3] = 255;
        }
    plat::Image n = solidImage(512, 128, kUp);
    for (uint32_t y = 1; y < 128; y += 2)
        for (uint32_t x = 0; x < 512; ++x) std::memset(&n.texels[(y * 512 + x) * 4], 0, 3);
    Blend b("StdMid", 0, 16);
    b.m.diffuseMap = scratch(std::move(d));
    b.m.normalMap = scratch(std::move(n));
    b.run();
    ASSERT_EQ(b.m.diffuseMap->width(), 512u);
    ASSERT_EQ(b.m.diffuseMap->height(), 256u);
    auto red = [&](uint32_t x, uint32_t y) { return (texel(b.m.diffuseMap, x, y) >> 16) & 0xFF; };
    // Rows 0-1 sample the up row 0, rows 2-3 the down row 1; columns 0-1 sample
    // diffuse column 0 (100), columns 2-3 column 1 (200).
    EXPECT_EQ(red(0, 0), 84u);
    EXPECT_EQ(red(1, 1), 84u);
    EXPECT_EQ(red(2, 0), 169u);
    EXPECT_EQ(red(3, 1), 169u);
    EXPECT_EQ(red(0, 2), 20u);
    EXPECT_EQ(red(3, 3), 40u);
    EXPECT_EQ(red(511, 255), 40u);
    EXPECT_EQ(texel(b.m.diffuseMap, 5, 5) >> 24, 255u);
    for (float s : b.m.specular) EXPECT_EQ(s, 0.0f);  // 0 * 0.6
}

TEST(MaterialBlend, SpecularFromTheMaterialAddsItsColourModulo256) {
    // Down normals: factor 0.2 and h = 0, so h^0 = 1 and v = 0.4.
    struct Case {
        float specular;
        uint32_t red;
    } cases[] = {{0.5f, 20 + 50}, {1.2f, 20 + 20}, {0.0f, 20}, {-0.1f, 20 + 92}};  // -0.1: trunc(-25.5) = -25 is 231 modulo 256
    for (const Case& c : cases) {
        Blend b("StdMid", c.specular, 0);
        b.m.diffuseMap = solid(2, 2, 0xFF646464);
        b.m.normalMap = solid(1, 1, kDown);
        EXPECT_EQ((b.run() >> 16) & 0xFF, c.red) << c.specular;
        EXPECT_FLOAT_EQ(b.m.specular[0], c.specular * 0.6f);
        EXPECT_EQ(b.m.specularPower, 0.0f);
    }
}

TEST(MaterialBlend, SpecularMapAddsPerTexelAndSetsTheAverages) {
    {
        // Alpha 0: v = 0.4 whatever h; red 200 adds 80, green 10 adds 4.
        Blend b("StdMid+", 0.9f, 50);
        b.m.diffuseMap = solid(2, 2, 0xFF646464);
        b.m.normalMap = solid(2, 2, kUp);
        b.m.specularMap = solid(2, 2, 0x00C80A00);
        EXPECT_EQ(b.run(), 0xFF545454u + 0x00500400u);  // 84 + 80, 84 + 4, 84 + 0
    }
    {
        // Two texels sampled by half of the 8 x 8 output each: the averages are
        // taken over the output texels.
        plat::Image s = solidImage(2, 1, 0x0AFF0033);
        s.texels[4 + 0] = 0x33, s.texels[4 + 1] = 0xFF, s.texels[4 + 2] = 0, s.texels[4 + 3] = 30;
        Blend b("StdMid+", 0.9f, 50);
        b.m.specularMap = scratch(std::move(s));
        b.run();
        EXPECT_FLOAT_EQ(b.m.specular[0], 127.5f / 255 * 0.6f);
        EXPECT_FLOAT_EQ(b.m.specular[1], 127.5f / 255 * 0.6f);
        EXPECT_FLOAT_EQ(b.m.specular[2], 51.0f / 255 * 0.6f);
        EXPECT_FLOAT_EQ(b.m.specularPower, 20.0f);
    }
    {
        Blend b("StdMid+", 0.9f, 50);
        b.m.specularMap = solid(4, 4, 0x00000000);
        EXPECT_EQ(b.run(), 0xFF7F7F7Fu);
        for (float s : b.m.specular) EXPECT_EQ(s, 0.0f);
        EXPECT_EQ(b.m.specularPower, 0.0f);
    }
}

TEST(MaterialBlend, HairDropsItsNormalMapSharpensAndDims) {
    // No normal: h = 0.9407; alpha 1 with k = 6.8 gives v = 0.4 * 0.66 = 0.264,
    // red 200 adds 52; 100 + 52 = 152, times 0.9 = 136.
    Blend b("Hair2", 0, 16);
    b.m.diffuseMap = solid(2, 2, 0xFF646464);
    b.m.normalMap = solid(2, 2, kDown);  // would darken to 20 if it were used
    b.m.specularMap = solid(2, 2, 0x01C80000);
    EXPECT_EQ((b.run() >> 16) & 0xFF, 136u);
    Blend t("ToonHair2", 0, 16);
    t.m.normalMap = solid(2, 2, kDown);
    EXPECT_EQ(t.run(), 0xFF7F7F7Fu);  // no normal map left, no lighting
}

TEST(MaterialBlend, EmissionAddsTwiceItsDistanceFromMidGrey) {
    plat::Image e = solidImage(4, 1, 0);
    const uint8_t values[4] = {127, 128, 255, 0};
    for (int i = 0; i < 4; ++i) e.texels[i * 4 + 0] = e.texels[i * 4 + 1] = e.texels[i * 4 + 2] = values[i];
    Blend b("StdFull");
    b.m.diffuseMap = solid(4, 1, 0xFF646464);
    b.m.emissiveMap = scratch(std::move(e));
    b.run();
    ASSERT_EQ(b.m.diffuseMap->width(), 8u);
    // Output columns 2x and 2x + 1 sample emissive texel x.
    EXPECT_EQ(texel(b.m.diffuseMap, 0, 0), 0xFF636363u);  // 127: one darker
    EXPECT_EQ(texel(b.m.diffuseMap, 3, 7), 0xFF656565u);  // 128: one brighter
    EXPECT_EQ(texel(b.m.diffuseMap, 4, 0), 0xFFFFFFFFu);  // white: saturates
    EXPECT_EQ(texel(b.m.diffuseMap, 7, 0), 0xFF000000u);  // black: to zero; alpha kept
}

TEST(MaterialBlend, OversizedResultFailsBeforeAllocatingAndReleasesTheMaps) {
    Blend b("StdFull");
    const int live = CpuTexture::liveCount();
    b.m.diffuseMap = solid(16384, 1, 0xFF000000);
    b.m.emissiveMap = solid(1, 16384, 0xFF000000);
    ASSERT_EQ(CpuTexture::liveCount(), live + 2);
    EXPECT_FALSE(blendMaterialTextures(b.r.rs, b.m, true));
    EXPECT_EQ(b.m.diffuseMap, nullptr);
    EXPECT_EQ(b.m.emissiveMap, nullptr);
    EXPECT_EQ(CpuTexture::liveCount(), live);
}

TEST(MaterialBlend, DefaultPoolWhenNotKeptManaged) {
    Blend b("StdSimple");
    ASSERT_TRUE(blendMaterialTextures(b.r.rs, b.m, false));
    EXPECT_EQ(b.m.diffuseMap->pool(), plat::Pool::Default);
}
