// The renderer without pixels: start-up checks and messages in order, what
// each mode creates, the upload-once rule, the ambient-derived values, fog,
// fixed-pipeline lighting switches, and device lost / reset.
#include "render_gpu_fixture.h"

#include "platform/gfx/effect.h"
#include "render/effect_resources.h"

namespace rgpu {
namespace {

// Shared by every test in this file, so ModesCreateWhatTheyNeed zeroes it before counting; only
// countingLoader increments it.
int gEffectLoads = 0;
// Counts each request before handing it to loadEffectResource, so the counter equals the number of
// times the renderer asked for effect text, whether or not loading succeeded.
bool countingLoader(int id, plat::EffectSource* out) {
    ++gEffectLoads;
    return loadEffectResource(id, out);
}
// Loads the real source, then swaps the fragment code of technique 1, pass 0 for code that names
// an undefined identifier, so compilation fails and the compiler's text should contain
// "undefinedThing"; if the real load fails it fails the same way missingLoader does.
bool brokenLoader(int id, plat::EffectSource* out) {
    if (!loadEffectResource(id, out)) return false;
    out->techniques[1].passes[0].fragment = "void pmMain() { pmColor = undefinedThing; }\n";
    return true;
}
// Always fails, to drive the start-up path where no effect text is available.
bool missingLoader(int, plat::EffectSource*) { return false; }

// The caps fields, in order, are the pixel version, the vertex version and a software
// vertex-processing switch; the cases show the pixel check runs before the vertex one (only one
// message), software processing lets vertex 1.0 through, and a case with no loader set can still
// start.
TEST_F(RenderGpu, InitializeChecksAndMessagesInOrder) {
    struct Case {
        const char* what;
        RenderSystem::ShaderCaps caps;
        bool (*loader)(int, plat::EffectSource*);
        bool ok;
        std::string message;
    } cases[] = {
        {"pixel shader 1.4", {0x104, 0x300, false}, nullptr, false, "Device is not supported: PixelShader 2.0"},
        {"vs 1.0 hardware", {0x200, 0x100, false}, nullptr, false, "Device is not supported: VertexShader 1.1"},
        {"vs 1.0 software vp", {0x200, 0x100, true}, nullptr, true, ""},
        {"both too old: pixel first", {0x100, 0x100, false}, nullptr, false, "Device is not supported: PixelShader 2.0"},
        {"effect without text", {0x200, 0x101, false}, missingLoader, false, "Failed to Create Material Shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderSystem& r = make();
        r.capsForTest = &c.caps;
        r.effectSourceForTest = c.loader;
        Sink sink;
        // The sink gets nothing on success and exactly one line on any failure, so start-up stops
        // at the first failed check.
        EXPECT_EQ(r.initialize(false, device.get(), kSize, kSize, &sink), c.ok);
        if (c.ok) {
            EXPECT_TRUE(sink.lines.empty());
            EXPECT_TRUE(r.initialized());
        } else {
            ASSERT_EQ(sink.lines.size(), 1u);
            EXPECT_EQ(sink.lines[0], c.message);
            // Everything made so far is released.
            EXPECT_FALSE(r.initialized());
            // A failed start must leave no effect and an empty texture pool, whichever step it
            // failed at.
            EXPECT_EQ(r.materialEffect, nullptr);
            EXPECT_EQ(r.texturePool.size(), 0u);
        }
        // Shutdown runs after both outcomes, including on a renderer whose start failed.
        r.shutdown();
    }
}

TEST_F(RenderGpu, CompileFailureReportsTheCompilerText) {
    RenderSystem& r = make();
    r.effectSourceForTest = brokenLoader;
    Sink sink;
    EXPECT_FALSE(r.initialize(false, device.get(), kSize, kSize, &sink));
    ASSERT_EQ(sink.lines.size(), 1u);
    // rfind with position 0 can only match at index 0, so this is a starts-with test: the header,
    // a blank line, then the compiler output.
    EXPECT_EQ(sink.lines[0].rfind("Failed to Create Material Shader\n\n", 0), 0u) << sink.lines[0];
    EXPECT_NE(sink.lines[0].find("undefinedThing"), std::string::npos) << sink.lines[0];
    EXPECT_FALSE(r.initialized());
}

TEST_F(RenderGpu, InitializeRefusesTwiceAndWithoutDevice) {
    RenderSystem& r = make();
    // A null device is refused before anything else; the later call shows a started renderer also
    // refuses a second initialize.
    EXPECT_FALSE(r.initialize(false, nullptr, kSize, kSize, nullptr));
    ASSERT_TRUE(start(r));
    EXPECT_FALSE(r.initialize(false, device.get(), kSize, kSize, nullptr));
}

TEST_F(RenderGpu, ModesCreateWhatTheyNeed) {
    gEffectLoads = 0;
    RenderSystem& fixed = make();
    fixed.effectSourceForTest = countingLoader;
    RenderSystem::ShaderCaps none{0, 0, false};
    // All-zero caps would fail the shader checks, so the successful start shows fixed-pipeline
    // mode skips them.
    fixed.capsForTest = &none;  // never looked at in fixed-pipeline mode
    fixed.useQhdr = true;
    ASSERT_TRUE(start(fixed, true, true));
    // No effect load at all in fixed mode, and useQhdr is ignored there (qhdr stays false).
    EXPECT_EQ(gEffectLoads, 0);
    EXPECT_FALSE(fixed.qhdr);
    EXPECT_EQ(fixed.materialEffect, nullptr);
    EXPECT_EQ(fixed.texturePool.size(), 4u);
    ASSERT_NE(fixed.defaultMaterial.fixedMaterial, nullptr);
    ASSERT_NE(fixed.plainMaterial.fixedMaterial, nullptr);
    EXPECT_EQ(fixed.plainMaterial.fixedMaterial->power, 1.0f);
    EXPECT_TRUE(device->isLightEnabled(0) && device->isLightEnabled(1));
    EXPECT_EQ(device->getRenderState(plat::RenderState::SpecularEnable), 1u);
    EXPECT_EQ(device->getStageState(1, plat::StageState::ColorOp), uint32_t(plat::OpDisable));

    RenderSystem& shader = make();
    shader.effectSourceForTest = countingLoader;
    ASSERT_TRUE(start(shader));
    // Shader mode asks the loader exactly once.
    EXPECT_EQ(gEffectLoads, 1);
    ASSERT_NE(shader.materialEffect, nullptr);
    // Every material type has its technique; the built-in materials are set up.
    for (int i = 0; i < kMaterialTypeCount; ++i) EXPECT_GE(shader.techniques[i], 0) << MaterialTypeTable[i].technique;
    EXPECT_EQ(shader.materialEffect->technique("T_Dummy"), 0);
    EXPECT_EQ(shader.defaultMaterial.type, findMaterialType("StdSimple"));
    EXPECT_EQ(shader.defaultMaterial.diffuseMap, shader.texturePool.entries().at("#def_D").resource);
    // The default diffuse texture is looked up once in the pool but counted twice.
    EXPECT_EQ(shader.texturePool.countOf("#def_D"), 2);
    EXPECT_EQ(shader.plainMaterial.type, 20);
    EXPECT_EQ(shader.defaultMaterial.fixedMaterial, nullptr);
    // Lights start black, shining down.
    const float* dir = shader.materialEffect->value(shader.handles.lightDirR[1]);
    EXPECT_EQ(dir[1], 1.0f);
    EXPECT_EQ(shader.materialEffect->value(shader.handles.lightColor[0])[3], 1.0f);

    shader.shutdown();
    EXPECT_FALSE(shader.initialized());
    EXPECT_EQ(shader.texturePool.size(), 0u);
    EXPECT_EQ(shader.materialEffect, nullptr);
}

TEST_F(RenderGpu, MaterialUploadsOncePerChange) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    MaterialData a = material("StdSimple", solid(0xFFFFFFFF), 0.5f);
    MaterialData b = material("CharSimple", solid(0xFFFFFFFF), 0.5f, {0, 0, 0, 8}, 0.7f);
    // Clearing the current material makes the first apply upload regardless of what start-up left
    // applied.
    r.currentMaterial = nullptr;
    uint64_t before = r.materialUploads;
    r.applyMaterial(&a);
    // The second apply of the same material is skipped: one upload, not two.
    r.applyMaterial(&a);
    EXPECT_EQ(r.materialUploads - before, 1u);
    const float amb[4] = {0.2f, 0.4f, 0.6f, 1}, amb2[4] = {0.6f, 0.4f, 0.2f, 1};
    r.setAmbient(amb, amb2);
    r.applyMaterial(&a);  // same material, but the ambient it scales changed
    EXPECT_EQ(r.materialUploads - before, 2u);
    // Uploaded ambients are the pair times the material's ambient 0.5: 0.2 * 0.5 = 0.1 and 0.6 *
    // 0.5 = 0.3.
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.lightAmbient)[0], 0.1f);
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.lightAmbient2)[0], 0.3f);
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.lightAmbient)[3], 0.5f);  // alpha scaled too
    r.applyMaterial(&b);
    r.applyMaterial(&a);
    // Switching to b and back to a costs one upload each, giving 4.
    EXPECT_EQ(r.materialUploads - before, 4u);
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.gpv)[0], 0.7f);  // left by CharSimple: StdSimple sets none
    // Null and an invalid material both mean the default material.
    r.applyMaterial(nullptr);
    EXPECT_EQ(r.currentMaterial, &r.defaultMaterial);
    MaterialData broken;
    r.applyMaterial(&broken);
    // Five, not six: null uploaded the default material, and the broken material also resolves to
    // the default, which is already current.
    EXPECT_EQ(r.materialUploads - before, 5u);
    EXPECT_EQ(r.techniqueFor(&broken), r.techniques[findMaterialType("StdSimple")]);
    // The specular vector is the material's specular and power.
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.specular)[0], 0.25f);
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.specular)[3], 16.0f);
    // Reset forgets the current material.
    r.onDeviceLost();
    r.onDeviceReset();
    // Reset clears the current material, so the next apply, even of the default, uploads again.
    EXPECT_EQ(r.currentMaterial, nullptr);
    r.applyMaterial(nullptr);
    EXPECT_EQ(r.materialUploads - before, 6u);
}

TEST_F(RenderGpu, AmbientRimLightsAndFog) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    const float amb[4] = {0.2f, 0.4f, 0.6f, 1}, amb2[4] = {0.4f, 0.4f, 0.0f, 0};
    r.setAmbient(amb, amb2);
    // m = (0.3, 0.4, 0.3), a = 1/3 * 0.5 * 1.0
    const float* rim = r.materialEffect->value(r.handles.lightRim);
    // m is the mean of the pair per channel, (0.3, 0.4, 0.3); its mean 1/3 times 0.5 gives a =
    // 0.1667, so rim[0] = 0.4667.
    const float a = (0.3f + 0.4f + 0.3f) / 3 * 0.5f;
    EXPECT_NEAR(rim[0], 0.3f + a, 1e-6);
    EXPECT_NEAR(rim[1], 0.4f + a, 1e-6);
    EXPECT_NEAR(rim[2], 0.3f + a, 1e-6);
    // Changing the ambient forces the next material apply, since uploaded ambients are scaled per
    // material.
    EXPECT_TRUE(r.forceMaterialApply);

    const float colour[4] = {1, 0.5f, 0.25f, 1}, dir[3] = {0, 0, 2};
    // The direction (0, 0, 2) is normalised and negated to (0, 0, -1).
    r.setLight(1, colour, dir);
    const float* d = r.materialEffect->value(r.handles.lightDirR[1]);
    EXPECT_FLOAT_EQ(d[2], -1.0f);  // reversed and unit
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.lightColor[1])[1], 0.5f);

    r.setFog(10, 30, 0xFF102030);
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.fogStart)[0], 10.0f);
    // The inverse range is 1 / (30 - 10) = 0.05; the device fog states are set as well, with range
    // fog on.
    EXPECT_FLOAT_EQ(r.materialEffect->value(r.handles.fogInvDist)[0], 0.05f);
    EXPECT_EQ(device->getRenderState(plat::RenderState::FogEnable), 1u);
    EXPECT_EQ(device->getRenderState(plat::RenderState::RangeFogEnable), 1u);
    EXPECT_EQ(device->getRenderState(plat::RenderState::FogColor), 0xFF102030u);
    EXPECT_FLOAT_EQ(device->getRenderStateF(plat::RenderState::FogEnd), 30.0f);
    r.setFog(10, 10, 0);
    // Equal start and end give a zero range, and the inverse becomes infinite.
    EXPECT_TRUE(std::isinf(r.materialEffect->value(r.handles.fogInvDist)[0]));
}

TEST_F(RenderGpu, FixedPipelineLightsAmbientAndLightingSwitches) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r, true));
    const float amb[4] = {0.2f, 0.4f, 0.6f, 1}, amb2[4] = {0.4f, 0.4f, 0.0f, 0};
    r.setAmbient(amb, amb2);
    // The fixed ambient is the pair's average, alpha included: (1 + 0) / 2 = 0.5.
    EXPECT_EQ(device->getRenderState(plat::RenderState::Ambient), plat::packArgb(0.3f, 0.4f, 0.3f, 0.5f));
    const float colour[4] = {1, 0.5f, 0.25f, 1}, dir[3] = {0, 0, 2};
    r.setLight(0, colour, dir);
    EXPECT_FLOAT_EQ(r.lightDirReversed[0][2], -1.0f);

    MaterialData lit = material("StdSimple", solid(0xFFFFFFFF));
    MaterialData plain = material("Plain", solid(0xFFFFFFFF));
    MaterialData map = material("MapSimple", solid(0xFFFFFFFF));
    // buildFixedMaterial allocates each fixedMaterial; the test owns them and deletes them at the
    // end.
    buildFixedMaterial(lit);
    buildFixedMaterial(plain);
    buildFixedMaterial(map);
    r.applyMaterial(&lit);
    EXPECT_EQ(device->getRenderState(plat::RenderState::Lighting), 1u);
    r.applyMaterial(&plain);
    EXPECT_EQ(device->getRenderState(plat::RenderState::Lighting), 0u);
    // The device's Lighting state is off for Plain while the renderer's fixedLighting field stays
    // 1.
    EXPECT_EQ(r.fixedLighting, 1u);
    r.applyMaterial(&plain);  // fixed-pipeline mode applies every time, no change
    EXPECT_EQ(r.fixedLighting, 1u);
    r.applyMaterial(&map);
    EXPECT_EQ(device->getRenderState(plat::RenderState::Lighting), 1u);
    // MapSimple turns on stage 1 with modulate-2x, the fixed-function form of the extra texture at
    // twice its value.
    EXPECT_EQ(device->getStageState(1, plat::StageState::ColorOp), uint32_t(plat::OpModulate2x));
    EXPECT_EQ(device->getTexture(0), map.diffuseMap);
    // The draw sequence leaves stage 1 off.
    r.drawMesh(*mesh, plat::Mat4{}, nullptr, 1, nullptr);
    EXPECT_EQ(device->getStageState(1, plat::StageState::ColorOp), uint32_t(plat::OpDisable));

    // After a reset (every device state back to its default) the fixed states
    // and both lights are on again.
    device->failNextPresents(1);
    // failNextPresents(1) makes this present report a lost device; the reset that follows restores
    // device defaults, which turns light 0 off.
    ASSERT_EQ(device->present(), plat::GfxResult::DeviceLost);
    r.onDeviceLost();
    ASSERT_EQ(device->reset(), plat::GfxResult::Ok);
    EXPECT_FALSE(device->isLightEnabled(0));
    r.onDeviceReset();
    // onDeviceReset puts back both lights, specular and lighting, and forgets the current
    // material.
    EXPECT_TRUE(device->isLightEnabled(0) && device->isLightEnabled(1));
    EXPECT_EQ(device->getRenderState(plat::RenderState::SpecularEnable), 1u);
    EXPECT_EQ(device->getRenderState(plat::RenderState::Lighting), 1u);
    EXPECT_EQ(r.currentMaterial, nullptr);
    for (MaterialData* m : {&lit, &plain, &map}) delete m->fixedMaterial;
}

}  // namespace
}  // namespace rgpu

namespace rgpu {
namespace {

// A frame digest changes with what the effect reads, not only with device state.
TEST_F(RenderGpu, DigestSeesEffectParameters) {
    // Only the light colour differs between the digests, which reaches the pixels through effect
    // parameters, not through device state.
    RenderSystem& r = make();
    ASSERT_TRUE(start(r));
    MaterialData m = material("StdSimple", solid(0xFF808080));
    auto digestWith = [&](float red) {
        const float colour[4] = {red, 1, 1, 1}, dir[3] = {0, 0, 1};
        r.setLight(0, colour, dir);
        device->beginDigest();
        device->clear(plat::kClearColor | plat::kClearDepth, 0);
        // A null material list draws with the default material; the second draw passes m through a
        // one-element array.
        r.drawMesh(*mesh, plat::Mat4{}, nullptr, 1, nullptr);
        MaterialData* p = &m;
        r.drawMesh(*mesh, plat::Mat4{}, nullptr, 1, &p);
        return device->endDigest();
    };
    uint64_t a = digestWith(1.0f), b = digestWith(0.5f), c = digestWith(1.0f);
    // The digest must be non-zero, change with the red value, and repeat exactly when the same
    // input (1.0) is drawn again.
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
}

}  // namespace
}  // namespace rgpu
