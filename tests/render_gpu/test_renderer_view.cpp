// The renderer's path in the view: mode names, material warnings, which
// material each subset gets, and whole frames of drawScene through the
// renderer in shader and +QHDR mode.
#include "render_gpu_fixture.h"

#include <algorithm>
#include <cmath>

#include "render/environment_renderer.h"
#include "render/simple_background.h"
#include "viewer/material_info.h"
#include "viewer/renderer_view.h"

namespace rgpu {
namespace {

TEST(RendererView, ModeNames) {
    RenderSystem fixed, shader, hdr;
    fixed.fixedPipeline = true, fixed.shaderMode = false;
    hdr.qhdr = true;
    EXPECT_EQ(renderModeName(true, &hdr), "Standard FixedPipeline");
    EXPECT_EQ(renderModeName(false, &fixed), "Arkwell RenderSystem FixedPipeline");
    EXPECT_EQ(renderModeName(false, &hdr), "Arkwell RenderSystem +QHDR");
    EXPECT_EQ(renderModeName(false, &shader), "Arkwell RenderSystem");
}

TEST(RendererView, MaterialWarnings) {
    MaterialData stdMid, mapSimple, plain, broken;
    stdMid.type = findMaterialType("StdMid");
    mapSimple.type = findMaterialType("MapSimple");
    plain.type = findMaterialType("Plain");
    struct Case {
        const char* what;
        std::vector<MaterialData*> defs;
        MaterialData* override;
        bool overrideActive, tangent, second, extra;
        std::string want;
    } cases[] = {
        {"tangents missing", {&plain, &stdMid, nullptr}, nullptr, false, false, true, true, " Need Tangent vectors!! "},
        {"tangents present", {&stdMid}, nullptr, false, true, false, false, ""},
        {"all three, in order", {&mapSimple, &stdMid}, nullptr, false, false, false, false,
         " Need Tangent vectors!!  Need 2nd texture coords!!  Need Extra texture!! "},
        {"the override decides", {&stdMid}, &plain, true, false, false, false, ""},
        {"an override needing tangents", {&plain}, &stdMid, true, false, true, true, " Need Tangent vectors!! "},
        {"a failed material needs nothing", {&broken}, nullptr, false, false, false, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(materialWarnings(c.defs, c.override, c.overrideActive, c.tangent, c.second, c.extra), c.want)
            << c.what;
}

class RendererViewFrame : public RenderGpu {
protected:
    // A frame of drawScene with the quad as a one-subset mesh drawn with `m`.
    Rgba frame(RenderSystem& r, MaterialData* m, bool materialsOn = true) {
        PmMeshObj obj;
        obj.mesh = std::move(mesh);
        obj.materialCount = 1;
        obj.materialDefs = {m};
        obj.usesMaterialFiles = true;
        ViewSwitches view;
        view.materials = materialsOn;
        SceneState s;
        s.device = device.get();
        s.clientWidth = s.clientHeight = kSize;
        s.camera = &camera;
        s.view = &view;
        s.meshLoaded = true;
        s.mesh = &obj;
        s.useStandardPipeline = false;
        s.hasTangent = true;
        attachRenderer(s, r, nullptr);
        EXPECT_EQ(s.warnings, "");
        drawScene(s);
        Rgba px = pixel(kSize / 2, kSize / 2);
        mesh = std::move(obj.mesh);
        obj.materialDefs.clear();
        return px;
    }
};

TEST_F(RendererViewFrame, DrawsThroughTheRendererInEachShaderMode) {
    RenderSystem& plain = make();
    RenderSystem& hdr = make();
    ASSERT_TRUE(start(plain));
    ASSERT_TRUE(start(hdr, false, true));
    const float white[4] = {1, 1, 1, 1}, headOn[3] = {0, 0, 1};
    plain.setLight(0, white, headOn);
    hdr.setLight(0, white, headOn);
    MaterialData m = material("StdSimple", solid(0xFF604830));
    Rgba a = frame(plain, &m);
    EXPECT_TRUE(near(a, {0x60, 0x48, 0x30, 0xFF}));
    // Materials off: the default material (its white default map, ambient 0.7 of black).
    Rgba off = frame(plain, &m, false);
    uint32_t pitch = 0;
    plat::GfxTexture* def = plain.defaultMaterial.diffuseMap;
    ASSERT_NE(def, nullptr);
    const uint8_t* texel = def->lock(&pitch, true);
    ASSERT_NE(texel, nullptr);
    // The default map lit head-on plus the default specular 0.25 (power 16).
    Rgba want{std::min(255, texel[2] + 64), std::min(255, texel[1] + 64), std::min(255, texel[0] + 64), 255};
    def->unlock();
    EXPECT_TRUE(near(off, want));
    // +QHDR: 0.83 times as bright, plus the bloom of a uniform field: the
    // bright pass's c * k, which the blurs keep (their weights sum to 1).
    Rgba b = frame(hdr, &m);
    float c[3] = {0.83f * float(a.r) / 255, 0.83f * float(a.g) / 255, 0.83f * float(a.b) / 255};
    float most = std::max(c[0], std::max(c[1], c[2]));
    float k = (0.75f * most * most + (c[0] + c[1] + c[2]) / 12) * 0.75f;
    auto level = [&](int i) { return int(std::lround((c[i] + c[i] * k) * 255)); };
    EXPECT_TRUE(near(b, {level(0), level(1), level(2), 255}));
}

}  // namespace
}  // namespace rgpu

namespace rgpu {
namespace {

// The environment through the renderer: fog, the ambient pair, the lights, and
// the background at 0.83 brightness under +QHDR.
TEST_F(RenderGpu, EnvironmentThroughTheRenderer) {
    RenderSystem& plain = make();
    RenderSystem& hdr = make();
    ASSERT_TRUE(start(plain));
    ASSERT_TRUE(start(hdr, false, true));
    SimpleBackground a, b;
    a.device = b.device = device.get();
    const EnvironmentPreset& def = environmentPreset(0);
    applyEnvironmentToRenderer(plain, a, def);
    applyEnvironmentToRenderer(hdr, b, def);
    EXPECT_EQ(device->getRenderState(plat::RenderState::FogColor), environmentFogColor(def));
    EXPECT_FLOAT_EQ(plain.ambientColor[0], def.skyColor[0] * def.ambientScale);
    EXPECT_FLOAT_EQ(plain.ambientColor2[2], def.groundColor[2] * def.ambientScale);
    EXPECT_FLOAT_EQ(plain.ambientColor[3], 1.0f);
    EXPECT_FLOAT_EQ(plain.lightColor[0][0], def.light0Color[0]);
    // The same background, 0.83 times as bright under +QHDR.
    ASSERT_TRUE(a.backgroundMesh && b.backgroundMesh);
    ASSERT_EQ(a.backgroundMesh->vertexCount(), b.backgroundMesh->vertexCount());
    const uint8_t* va = a.backgroundMesh->vertices();
    const uint8_t* vb = b.backgroundMesh->vertices();
    uint32_t stride = a.backgroundMesh->vertexSize();
    int red = 2;  // bytes B, G, R, A after the 12-byte position
    EXPECT_NEAR(vb[12 + red], va[12 + red] * 0.83, 1.01);
    EXPECT_NEAR(vb[stride * 7 + 12 + red], va[stride * 7 + 12 + red] * 0.83, 1.01);

    // One light: light 1 goes black and its shape away.
    const EnvironmentPreset& xAxis = environmentPreset(7);
    ASSERT_EQ(xAxis.lightCount, 1);
    applyEnvironmentToRenderer(plain, a, xAxis);
    EXPECT_FLOAT_EQ(plain.lightColor[1][0], 0.0f);
    EXPECT_FLOAT_EQ(plain.lightDirReversed[1][1], -1.0f);
    EXPECT_EQ(a.lightShapes[1], nullptr);
    a.releaseBackground();
    b.releaseBackground();
}

}  // namespace
}  // namespace rgpu

namespace rgpu {
namespace {

TEST(RendererView, MaterialInfoLines) {
    MaterialData full;
    full.type = findMaterialType("CharMid+");
    full.ambient = 0.5f;
    full.specular[0] = 0.25f, full.specular[1] = 0.5f, full.specular[2] = 0.75f;
    full.specularPower = 16;
    full.gpv = 0.3f;
    plat::GfxTexture* some = reinterpret_cast<plat::GfxTexture*>(&full);  // only tested for null
    full.diffuseMap = full.normalMap = some;
    MaterialData broken;
    EXPECT_EQ(formatMaterialData(full, 3),
              "\n3 Type(CharMid+) Ambient(0.500) Specular(0.250,0.500,0.750)+Pow(16.0) GPV(0.300) DiffuseMap(Valid) "
              "NormalMap(Valid) SpecularMap(empty) EmissiveMap(empty)\n");
    EXPECT_EQ(formatMaterialData(broken, 0).substr(0, 20), "\n0 Type(*INVALID*) A");
    EXPECT_EQ(rendererMaterialInfo(false, false, nullptr, {&full, nullptr}, 2),
              "<Arkwell RenderSystem Material>\n" + formatMaterialData(full, 0) + "\n1 NULL\n");
    EXPECT_EQ(rendererMaterialInfo(true, true, &broken, {&full}, 1),
              "<Arkwell RenderSystem Material>\n [Fixed Pipeline Mode]\n\nOverriding material" +
                  formatMaterialData(broken, 0));
    // A mesh whose materials are plain textures: every subset NULL.
    EXPECT_EQ(rendererMaterialInfo(false, false, nullptr, {}, 2),
              "<Arkwell RenderSystem Material>\n\n0 NULL\n\n1 NULL\n");
}

}  // namespace
}  // namespace rgpu
