// Shading of the emulated fixed-function pipeline: directional lighting,
// texture stage operations, alpha blending and testing, linear fog.
#include <cmath>

#include "gfx_fixture.h"
#include "platform/gfx/math3d.h"

using namespace gfxtest;
using namespace plat;

namespace {
struct NVertex {
    float x, y, z, nx, ny, nz;
};
}  // namespace

TEST_F(GfxTest, DirectionalLightShadesByCosineWithAmbientAndEmissive) {
    device->setRenderState(RenderState::CullMode, CullNone);
    device->setRenderState(RenderState::Ambient, 0xFF202020);
    Material m;
    m.diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    m.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m.emissive = {0.0f, 0.0f, 0.25f, 0.0f};
    device->setMaterial(m);
    Light l;
    l.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    // Travelling into the screen tilted 60 degrees: N.L = cos 60 = 0.5 for a
    // normal facing the viewer (-z).
    l.direction = {std::sin(1.0471976f), 0.0f, std::cos(1.0471976f)};
    device->setLight(0, l);
    device->lightEnable(0, true);
    // Clip space = world space (identity transforms): a triangle over the centre.
    NVertex tri[3] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 3, 0.5f, 0, 0, -1}, {3, -1, 0.5f, 0, 0, -1}};
    device->setVertexFormat(kVtxPosition | kVtxNormal);
    device->clear(kClearColor | kClearDepth, 0xFF000000);
    device->drawUser(Primitive::TriangleList, 1, tri, sizeof(NVertex));
    // colour = emissive + ambient * global + diffuse * 0.8 * 0.5
    float amb = 0x20 / 255.0f;
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), int((amb + 0.4f) * 255), int((amb + 0.2f) * 255),
                     int((amb + 0.25f) * 255), 2));
    // Facing away from the light: only ambient and emissive remain; the light
    // switched off gives the same.
    for (NVertex& v : tri) v.nz = 1;
    device->drawUser(Primitive::TriangleList, 1, tri, sizeof(NVertex));
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 0x20, 0x20, int((amb + 0.25f) * 255)));
    for (NVertex& v : tri) v.nz = -1;
    device->lightEnable(0, false);
    device->drawUser(Primitive::TriangleList, 1, tri, sizeof(NVertex));
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 0x20, 0x20, int((amb + 0.25f) * 255)));
}

TEST_F(GfxTest, TextureStageOperations) {
    flatState();
    uint8_t grey[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        grey[i * 4 + 0] = 0x80;  // b
        grey[i * 4 + 1] = 0x80;  // g
        grey[i * 4 + 2] = 0x80;  // r
        grey[i * 4 + 3] = 0x40;  // a
    }
    GfxTexture* tex = device->createTextureFromPixels(4, 4, grey, 16);
    ASSERT_NE(tex, nullptr);
    const uint32_t diffuse = 0xFF4080C0;  // r 0x40, g 0x80, b 0xC0
    struct Case {
        const char* name;
        int stage;  // stage that carries the texture and the op
        uint32_t op;
        int r, g, b;
    } cases[] = {
        {"select texture", 0, OpSelectArg1, 0x80, 0x80, 0x80},
        {"select diffuse", 0, OpSelectArg2, 0x40, 0x80, 0xC0},
        {"modulate", 0, OpModulate, 0x20, 0x40, 0x60},
        {"modulate2x", 0, OpModulate2x, 0x40, 0x80, 0xC0},
        {"add", 0, OpAdd, 0xC0, 0xFF, 0xFF},
        // Stage 1 modulate2x of the unchanged diffuse (stage 0 selects it).
        {"stage1 modulate2x", 1, OpModulate2x, 0x40, 0x80, 0xC0},
        {"stage1 disabled", 1, OpDisable, 0x40, 0x80, 0xC0},
    };
    for (const Case& c : cases) {
        device->setTexture(0, nullptr);
        device->setTexture(1, nullptr);
        device->setStageState(0, StageState::ColorArg1, ArgTexture);
        device->setStageState(0, StageState::ColorArg2, ArgDiffuse);
        device->setStageState(1, StageState::ColorArg1, ArgTexture);
        device->setStageState(1, StageState::ColorArg2, ArgCurrent);
        if (c.stage == 0) {
            device->setTexture(0, tex);
            device->setStageState(0, StageState::ColorOp, c.op);
            device->setStageState(1, StageState::ColorOp, OpDisable);
        } else {
            device->setStageState(0, StageState::ColorOp, OpSelectArg2);
            device->setTexture(1, tex);
            device->setStageState(1, StageState::ColorOp, c.op);
        }
        device->clear(kClearColor, 0xFF000000);
        quad(0, 0, 8, 8, diffuse);
        EXPECT_TRUE(near(at(read(), 3, 3), c.r, c.g, c.b, 3)) << c.name;
    }
    // No texture bound: Modulate passes the diffuse colour (the texture reads white).
    device->setTexture(0, nullptr);
    device->setTexture(1, nullptr);
    device->setStageState(0, StageState::ColorOp, OpModulate);
    device->setStageState(1, StageState::ColorOp, OpDisable);
    quad(0, 0, 8, 8, diffuse);
    EXPECT_TRUE(near(at(read(), 3, 3), 0x40, 0x80, 0xC0)) << "unbound texture";
    tex->release();
}

TEST_F(GfxTest, AlphaBlendAndAlphaTest) {
    flatState();
    device->setStageState(0, StageState::AlphaOp, OpSelectArg2);
    device->setStageState(0, StageState::AlphaArg2, ArgDiffuse);
    device->clear(kClearColor, 0xFF0000FF);
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
    device->setRenderState(RenderState::DestBlend, BlendInvSrcAlpha);
    quad(0, 0, 8, 8, 0x80FF0000);
    EXPECT_TRUE(near(at(read(), 3, 3), 128, 0, 127, 2));
    // Additive (destination factor one), as a bloom pass adds onto the scene.
    device->setRenderState(RenderState::DestBlend, BlendOne);
    quad(0, 0, 8, 8, 0x4000FF00);
    EXPECT_TRUE(near(at(read(), 3, 3), 128, 64, 127, 2));
    // Alpha test GreaterEqual 3 drops alpha 2 and keeps alpha 3.
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
    device->setRenderState(RenderState::AlphaTestEnable, 1);
    device->setRenderState(RenderState::AlphaFunc, CmpGreaterEqual);
    device->setRenderState(RenderState::AlphaRef, 3);
    device->clear(kClearColor, 0xFF000000);
    quad(0, 0, 8, 8, 0x02FFFFFF);
    quad(8, 0, 16, 8, 0x03FFFFFF);
    auto img = read();
    EXPECT_TRUE(near(at(img, 3, 3), 0, 0, 0)) << "alpha 2 discarded";
    EXPECT_TRUE(near(at(img, 11, 3), 255, 255, 255)) << "alpha 3 kept";
}

TEST_F(GfxTest, LinearRangeFogMixesByEyeDistance) {
    flatState();
    device->setRenderState(RenderState::FogEnable, 1);
    device->setRenderState(RenderState::RangeFogEnable, 1);
    device->setRenderState(RenderState::FogColor, 0xFF0000FF);
    device->setRenderStateF(RenderState::FogStart, 1.0f);
    device->setRenderStateF(RenderState::FogEnd, 3.0f);
    device->setTransform(TransformKind::Projection, orthoLH(2.0f, 2.0f, 0.0f, 10.0f));
    struct Case {
        float z;
        int r, b;
    } cases[] = {{0.5f, 255, 0}, {2.0f, 128, 127}, {5.0f, 0, 255}};
    for (const Case& c : cases) {
        // Fog is per vertex: a small triangle around the view axis keeps every
        // corner's eye distance close to z.
        CVertex tri[3] = {{-0.1f, -0.1f, c.z, 0xFFFF0000}, {-0.1f, 0.2f, c.z, 0xFFFF0000},
                          {0.2f, -0.1f, c.z, 0xFFFF0000}};
        device->setVertexFormat(kVtxPosition | kVtxColor);
        device->clear(kClearColor, 0xFF000000);
        device->drawUser(Primitive::TriangleList, 1, tri, sizeof(CVertex));
        EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), c.r, 0, c.b, 3)) << "z " << c.z;
    }
    // Pre-transformed vertices are never fogged.
    device->clear(kClearColor, 0xFF000000);
    quad(0, 0, 8, 8, 0xFFFF0000);
    EXPECT_TRUE(near(at(read(), 3, 3), 255, 0, 0));
}

// Each combination of states draws with its own program, and each program
// remembers the values it was last sent: a value changed while another program
// was drawing must still reach the first one when it draws again.
TEST_F(GfxTest, ValuesChangedUnderAnotherProgramReachEachProgram) {
    device->setRenderState(RenderState::CullMode, CullNone);
    device->setRenderState(RenderState::ZEnable, 0);
    NVertex tri[3] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 3, 0.5f, 0, 0, -1}, {3, -1, 0.5f, 0, 0, -1}};
    Material m;
    m.emissive = {1, 0, 0, 1};
    device->setMaterial(m);
    auto drawLit = [&](bool fog) {
        device->setRenderState(RenderState::Lighting, 1);
        device->setRenderState(RenderState::FogEnable, fog ? 1 : 0);
        device->setVertexFormat(kVtxPosition | kVtxNormal);
        device->drawUser(Primitive::TriangleList, 1, tri, sizeof(NVertex));
    };
    drawLit(false);
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 255, 0, 0));
    // An unlit pre-transformed quad in between, then new values for the lit draw.
    flatState();
    quad(0, 0, kW, kH, 0xFF0000FF);
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 0, 0, 255));
    m.emissive = {0, 1, 0, 1};
    device->setMaterial(m);
    drawLit(false);
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 0, 255, 0));
    // A fog program sees the world transform set while the plain one drew:
    // moved out of the fog range, the triangle takes the fog colour.
    device->setRenderState(RenderState::FogColor, 0xFFFFFFFF);
    device->setRenderStateF(RenderState::FogStart, 0.0f);
    device->setRenderStateF(RenderState::FogEnd, 100.0f);
    drawLit(true);
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 1, 255, 1, 3));
    device->setTransform(TransformKind::World, translation(0, 0, 200));
    device->setTransform(TransformKind::Projection, scaling(1, 1, 0.001f));
    drawLit(false);
    drawLit(true);
    EXPECT_TRUE(near(at(read(), kW / 2, kH / 2), 255, 255, 255));
}
