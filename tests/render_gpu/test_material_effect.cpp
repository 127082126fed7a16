// The material effect's formulas, checked by drawing a quad with known inputs
// and reading pixels back: a table of cases per family, each with the colour
// the formula gives by hand.
#include "render_gpu_fixture.h"

#include <cmath>
#include <algorithm>

namespace rgpu {
namespace {

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

int byte(float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

struct Lighting {
    float light0[4] = {0, 0, 0, 1};    // colour of light 0
    float dir0[3] = {0, 0, 1};         // travels from the eye into the quad: head-on
    float ambient[4] = {0, 0, 0, 1};   // sky
    float ambient2[4] = {0, 0, 0, 1};  // ground
};

void light(RenderSystem& r, const Lighting& l) {
    r.setLight(0, l.light0, l.dir0);
    r.setAmbient(l.ambient, l.ambient2);
}

// Standard family and the plain techniques in world space.
TEST_F(RenderGpu, StandardFamilyFormulas) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    plat::GfxTexture* brick = solid(0xC0806040);
    plat::GfxTexture* white = solid(0xFFFFFFFF);
    struct Case {
        const char* what;
        float normal[3];
        Lighting lighting;
        MaterialData m;
        Rgba want;
    };
    Lighting headOn;
    headOn.light0[0] = headOn.light0[1] = headOn.light0[2] = 1;
    Lighting sky;
    sky.ambient[0] = 0.6f, sky.ambient2[1] = 0.6f;
    Lighting half;
    half.light0[0] = half.light0[1] = half.light0[2] = 1;
    half.dir0[0] = 0, half.dir0[1] = -1, half.dir0[2] = 1;  // 45 degrees: n.L = 0.7071
    const float k = 0.70710678f;
    std::vector<Case> cases = {
        {"head-on light shows the diffuse map", {0, 0, -1}, headOn, material("StdSimple", brick), {0x80, 0x60, 0x40, 0xC0}},
        {"normal up: only the sky ambient", {0, 1, 0}, sky, material("StdSimple", white, 1.0f), {byte(0.6f), 0, 0, 255}},
        {"normal down: only the ground ambient", {0, -1, 0}, sky, material("StdSimple", white, 1.0f), {0, byte(0.6f), 0, 255}},
        {"sideways normal: half of each", {0, 0, -1}, sky, material("StdSimple", white, 1.0f), {byte(0.3f), byte(0.3f), 0, 255}},
        {"light at 45 degrees", {0, 0, -1}, half, material("StdSimple", white), {byte(k), byte(k), byte(k), 255}},
        // Head-on, the reflected view direction is the light: S = colour * s, alpha + mean(S).
        {"specular head-on", {0, 0, -1}, headOn, material("StdSimple", solid(0x80000000), 0, {0.25f, 0.5f, 0.75f, 16}),
         {byte(0.25f), byte(0.5f), byte(0.75f), byte(128.0f / 255 + 0.5f)}},
        {"Plain is the diffuse map", {0, 1, 0}, headOn, material("Plain", brick), {0x80, 0x60, 0x40, 0xC0}},
        {"PlainBright scales rgb by gpv", {0, 1, 0}, headOn, material("PlainBright", brick, 0, {0, 0, 0, 1}, 1.5f),
         {0xC0, 0x90, 0x60, 0xC0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        setNormal(c.normal[0], c.normal[1], c.normal[2]);
        light(r, c.lighting);
        EXPECT_TRUE(near(draw(r, &c.m), c.want));
    }
}

// Tangent-space techniques: the normal map's flat normal (0.5, 0.5, 1) faces the
// eye; the specular map brings colour and exponent; Full adds parallax and a
// signed emission.
TEST_F(RenderGpu, TangentSpaceAndFullLevel) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    Lighting headOn;
    headOn.light0[0] = headOn.light0[1] = headOn.light0[2] = 1;
    light(r, headOn);
    plat::GfxTexture* brick = solid(0xFF806040);
    plat::GfxTexture* flatMid = solid(0x808080FF);   // height 0.5, normal (0, 0, 1)
    plat::GfxTexture* flatHigh = solid(0xFF8080FF);  // height 1.0
    plat::GfxTexture* noSpec = solid(0x10000000);    // black, exponent 16
    plat::GfxTexture* grey = solid(0xFF808080);      // emission: nothing
    plat::GfxTexture* glow = solid(0xFFC08080);      // emission: red + 0.506
    auto full = [&](const char* type, plat::GfxTexture* normal, plat::GfxTexture* emissive) {
        MaterialData m = material(type, brick);
        m.normalMap = normal;
        m.specularMap = noSpec;
        m.emissiveMap = emissive;
        return m;
    };
    MaterialData mid = material("StdMid", brick, 0, {0, 0, 0, 16});
    mid.normalMap = flatMid;
    EXPECT_TRUE(near(draw(r, &mid), {0x80, 0x60, 0x40, 0xFF}));
    MaterialData midP = full("StdMid+", flatMid, grey);
    EXPECT_TRUE(near(draw(r, &midP), {0x80, 0x60, 0x40, 0xFF}));
    MaterialData fullGrey = full("StdFull", flatMid, grey);
    EXPECT_TRUE(near(draw(r, &fullGrey), {0x80, 0x60, 0x40, 0xFF}));
    MaterialData fullGlow = full("StdFull", flatMid, glow);
    EXPECT_TRUE(near(draw(r, &fullGlow), {0x80 + 0x81, 0x60, 0x40, 0xFF}));

    // Parallax: with a patterned diffuse map, mid-grey height gives MidP's image
    // and a full height moves it.
    std::vector<uint32_t> stripes(16 * 16);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) stripes[y * 16 + x] = (x / 2 + y / 2) % 2 ? 0xFFFFFFFF : 0xFF000000;
    plat::GfxTexture* pattern = texture(16, 16, stripes);
    midP.diffuseMap = pattern;
    draw(r, &midP);
    std::vector<uint8_t> plain = image();
    MaterialData parallax = full("StdFull", flatMid, grey);
    parallax.diffuseMap = pattern;
    draw(r, &parallax);
    // 0x80 is 0.502, not 0.5: the emission adds at most one step.
    EXPECT_LE(largestDifference(image(), plain), 1);
    parallax.normalMap = flatHigh;
    r.forceMaterialApply = true;
    draw(r, &parallax);
    EXPECT_GT(largestDifference(image(), plain), 20);  // a shift of up to a sixth of a texel
}

// Character family: wrapped diffuse, rim by how much the surface faces the eye.
TEST_F(RenderGpu, CharacterFamilyRim) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    Lighting l;
    l.ambient[0] = l.ambient2[0] = 0.2f;
    l.ambient[1] = l.ambient2[1] = 0.4f;
    l.ambient[2] = l.ambient2[2] = 0.6f;
    light(r, l);
    // m = (0.2, 0.4, 0.6), a = 0.2: rim colour (0.4, 0.6, 0.8), times gpv 0.5.
    MaterialData ch = material("CharSimple", solid(0xFF000000), 0, {0, 0, 0, 16}, 0.5f);
    setNormal(0, 0, -1);  // facing the eye: no rim
    EXPECT_TRUE(near(draw(r, &ch), {0, 0, 0, 255}));
    setNormal(1, 0, 0);  // edge-on: the full rim
    EXPECT_TRUE(near(draw(r, &ch), {byte(0.2f), byte(0.3f), byte(0.4f), 255}));

    // Wrapped diffuse of a light at 90 degrees: ((0 + 0.4) / 1.4)^2.
    Lighting side;
    side.light0[0] = side.light0[1] = side.light0[2] = 1;
    side.dir0[0] = 0, side.dir0[1] = -1, side.dir0[2] = 0;
    light(r, side);
    setNormal(0, 0, -1);
    MaterialData white = material("CharSimple", solid(0xFFFFFFFF), 0, {0, 0, 0, 16}, 0);
    float w = (0.4f / 1.4f) * (0.4f / 1.4f);
    EXPECT_TRUE(near(draw(r, &white), {byte(w), byte(w), byte(w), 255}));
}

// Map family: the extra texture at twice its value modulates the lit diffuse.
TEST_F(RenderGpu, MapFamilyLightmap) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    Lighting headOn;
    headOn.light0[0] = headOn.light0[1] = headOn.light0[2] = 1;
    light(r, headOn);
    plat::GfxTexture* extra = solid(0xFF404080);  // 2 x = (0.502, 0.502, 1.004)
    MaterialData simple = material("MapSimple", solid(0xFF806040));
    EXPECT_TRUE(near(draw(r, &simple, kSize / 2, kSize / 2, extra), {0x40, 0x30, 0x40, 0xFF}));
    MaterialData mid = material("MapMid", solid(0xFF806040));
    mid.normalMap = solid(0x808080FF);
    EXPECT_TRUE(near(draw(r, &mid, kSize / 2, kSize / 2, extra), {0x40, 0x30, 0x40, 0xFF}));
}

// Toon family: the two-level light and the ramps.
TEST_F(RenderGpu, ToonFamily) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    plat::GfxTexture* white = solid(0xFFFFFFFF);
    plat::GfxTexture* noSpec = solid(0x10000000);
    plat::GfxTexture* grey = solid(0xFF808080);
    MaterialData toon = material("Toon", white, 0, {0, 0, 0, 1}, 0.5f);
    toon.specularMap = noSpec;
    toon.emissiveMap = grey;
    Lighting dark;
    light(r, dark);
    // Black lights contribute 0.3 * 0 and the ambient is 0: shade 0.48.
    EXPECT_TRUE(near(draw(r, &toon), {byte(0.48f + 0.004f), byte(0.48f + 0.004f), byte(0.48f + 0.004f), 255}));
    Lighting headOn;
    headOn.light0[0] = headOn.light0[1] = headOn.light0[2] = 1;
    light(r, headOn);
    // Facing the eye, n.L = 1 > gpv: the bright level 0.7.
    EXPECT_TRUE(near(draw(r, &toon), {byte(0.76f + 0.004f), byte(0.76f + 0.004f), byte(0.76f + 0.004f), 255}));

    // Toon2 reads its diffuse ramp from the emissive map's alpha: a ramp of
    // constant alpha 0.25 gives d * (0.25 * C) + emission.
    MaterialData toon2 = material("Toon2", white, 0, {0, 0, 0, 1}, 0.5f);
    toon2.specularMap = noSpec;
    toon2.emissiveMap = solid(0x40808080);
    EXPECT_TRUE(near(draw(r, &toon2), {byte(0.25f + 0.004f), byte(0.25f + 0.004f), byte(0.25f + 0.004f), 255}));
}

// +QHDR: 0.83 times every technique's colour, alpha unchanged.
TEST_F(RenderGpu, QhdrDarkensByTheFactor) {
    RenderSystem& plain = make();
    RenderSystem& hdr = make();
    ASSERT_TRUE(start(plain));
    ASSERT_TRUE(start(hdr, false, true));
    EXPECT_TRUE(hdr.qhdr);
    Lighting headOn;
    headOn.light0[0] = headOn.light0[1] = headOn.light0[2] = 1;
    light(plain, headOn);
    light(hdr, headOn);
    for (const char* type : {"StdSimple", "CharSimple", "Plain", "Hair"}) {
        SCOPED_TRACE(type);
        MaterialData m = material(type, solid(0x80F0A050), 0, {0, 0, 0, 16}, 0.5f);
        m.specularMap = solid(0x10000000);
        Rgba a = draw(plain, &m);
        Rgba b = draw(hdr, &m);
        EXPECT_TRUE(near(b, {byte(a.r / 255.0f * 0.83f), byte(a.g / 255.0f * 0.83f), byte(a.b / 255.0f * 0.83f), a.a}));
    }
}

// Fog blends toward the fog colour by distance from the eye.
TEST_F(RenderGpu, FogByDistance) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    MaterialData m = material("Plain", solid(0xFFFFFFFF));
    // Per vertex, as hardware fog: every corner is sqrt(27) units from the eye.
    r.setFog(0, 10, 0xFF000000);
    float f = 1 - std::sqrt(27.0f) / 10;
    EXPECT_TRUE(near(draw(r, &m), {byte(f), byte(f), byte(f), 255}, 1));
    r.setFog(0, 10, 0xFFFF0000);
    EXPECT_TRUE(near(draw(r, &m), {255, byte(f), byte(f), 255}, 1));
}

// The device's alpha test applies to what a technique outputs: a transparent
// texel leaves the pixel (and its depth) as it was.
TEST_F(RenderGpu, AlphaTestDropsWhatTheTechniqueMakesTransparent) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    device->setRenderState(plat::RenderState::AlphaBlendEnable, 0);
    device->setRenderState(plat::RenderState::AlphaFunc, plat::CmpGreaterEqual);
    device->setRenderState(plat::RenderState::AlphaRef, 3);
    struct Case {
        bool test;
        uint32_t texel;
        bool drawn;
    } cases[] = {{true, 0x00FF0000, false}, {true, 0x02FF0000, false}, {true, 0x03FF0000, true}, {false, 0x00FF0000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "test " << c.test << " texel " << std::hex << c.texel);
        device->setRenderState(plat::RenderState::AlphaTestEnable, c.test ? 1 : 0);
        MaterialData m = material("Plain", solid(c.texel));
        r.forceMaterialApply = true;  // each case's material lives at the same address
        device->clear(plat::kClearColor | plat::kClearDepth, 0xFF0000FF);
        r.drawMesh(*mesh, plat::Mat4{}, nullptr, 1, std::vector<MaterialData*>{&m}.data());
        Rgba got = pixel(kSize / 2, kSize / 2);
        if (c.drawn) EXPECT_TRUE(near(got, {255, 0, 0, int(c.texel >> 24)}));
        else EXPECT_TRUE(near(got, {0, 0, 255, 255}));
    }
    device->setRenderState(plat::RenderState::AlphaTestEnable, 0);
}

}  // namespace
}  // namespace rgpu
