// "+QHDR": the targets and their sizes, the blur parameters, the bloom chain
// spreading light around a bright square, the copy to the back buffer, and
// the chain after a device reset.
#include "render_gpu_fixture.h"

#include "platform/gfx/effect.h"

namespace rgpu {
namespace {

struct ColourVertex {
    float x, y, z, rhw;
    uint32_t colour;
};

// A frame of the +QHDR path: the scene target cleared black with a white
// square of side `side` pixels centred in it, then bloom and present.
void bloomFrame(plat::GfxDevice& device, RenderSystem& r, int side) {
    r.beginScene();
    device.clear(plat::kClearColor | plat::kClearDepth, 0xFF000000);
    float lo = kSize / 2 - side / 2 - 0.5f, hi = lo + float(side);
    const ColourVertex square[4] = {{lo, lo, 0.5f, 1, 0xFFFFFFFF}, {hi, lo, 0.5f, 1, 0xFFFFFFFF},
                                    {hi, hi, 0.5f, 1, 0xFFFFFFFF}, {lo, hi, 0.5f, 1, 0xFFFFFFFF}};
    device.setTexture(0, nullptr);
    device.setVertexFormat(plat::kVtxPositionRhw | plat::kVtxColor);
    device.drawUser(plat::Primitive::TriangleFan, 2, square);
    r.applyBloom();
    r.presentScene();
}

// The application's blending defaults, which the chain relies on.
void blendDefaults(plat::GfxDevice& device) {
    device.setRenderState(plat::RenderState::AlphaBlendEnable, 1);
    device.setRenderState(plat::RenderState::SrcBlend, plat::BlendSrcAlpha);
    device.setRenderState(plat::RenderState::DestBlend, plat::BlendInvSrcAlpha);
}

TEST_F(RenderGpu, QhdrCreatesTargetsOfTheBackBufferSize) {
    plat::DeviceParams params;
    params.width = 1023, params.height = 767;
    auto odd = plat::GfxDevice::createHeadless(params);
    ASSERT_TRUE(odd);
    {
        RenderSystem r;
        r.useQhdr = true;
        ASSERT_TRUE(r.initialize(false, odd.get(), 1023, 767, nullptr));
        ASSERT_TRUE(r.screenEffect && r.sceneTarget && r.sceneDepth && r.halfTargets[0] && r.halfTargets[1]);
        EXPECT_EQ(r.sceneTarget->width(), 1023u);
        EXPECT_EQ(r.sceneTarget->height(), 767u);
        for (auto* half : r.halfTargets) {
            EXPECT_EQ(half->width(), 511u);
            EXPECT_EQ(half->height(), 383u);
        }
        for (int t : {r.screenHandles.bright, r.screenHandles.hypochromic, r.screenHandles.blur,
                      r.screenHandles.blurTexel, r.screenHandles.blurRadiate, r.screenHandles.qhdr,
                      r.screenHandles.distortion})
            EXPECT_GE(t, 0);
        EXPECT_EQ(r.screenEffect->passCount(r.screenHandles.qhdr), 5);
        r.shutdown();
        EXPECT_EQ(r.sceneTarget, nullptr);
        EXPECT_EQ(r.screenEffect, nullptr);
    }
    // Plain shader mode and fixed-pipeline mode with useQhdr make none of it.
    for (bool fixed : {false, true}) {
        RenderSystem r;
        r.useQhdr = !fixed ? false : true;
        ASSERT_TRUE(r.initialize(fixed, odd.get(), 1023, 767, nullptr));
        EXPECT_FALSE(r.qhdr);
        EXPECT_EQ(r.screenEffect, nullptr);
        EXPECT_EQ(r.sceneTarget, nullptr);
        r.shutdown();
    }
}

TEST_F(RenderGpu, BlurParameters) {
    RenderSystem r;
    r.viewWidth = 1024, r.viewHeight = 768;
    r.updateBlurParameters(1, 1);
    EXPECT_NEAR(r.blurOffset1[0] * 1024, 1.792f, 1e-4);
    EXPECT_NEAR(r.blurOffset1[1] * 768, 1.792f, 1e-4);
    EXPECT_NEAR(r.blurOffset2[0] * 1024, 6.272f, 1e-4);
    EXPECT_FLOAT_EQ(r.screenGpv, 0.75f);
    r.updateBlurParameters(2, 0.5f);
    EXPECT_NEAR(r.blurOffset2[1] * 768, 12.544f, 1e-3);
    EXPECT_FLOAT_EQ(r.screenGpv, 0.375f);
}

TEST_F(RenderGpu, ScreenEffectFailureMessages) {
    struct Case {
        bool (*loader)(int, plat::EffectSource*);
        std::string message;
    } cases[] = {
        {[](int id, plat::EffectSource* out) { return id != 10010 && loadEffectResource(id, out); },
         "Failed to Create Screen Shader"},
        {[](int id, plat::EffectSource* out) {
             if (!loadEffectResource(id, out)) return false;
             if (id == 10010) out->techniques[0].passes[0].fragment = "void pmMain() { nothing(); }\n";
             return true;
         },
         "Failed to Create Screen Shader\n\nT_Bright.P0: "},
    };
    for (const Case& c : cases) {
        RenderSystem& r = make();
        r.useQhdr = true;
        r.effectSourceForTest = c.loader;
        Sink sink;
        EXPECT_FALSE(r.initialize(false, device.get(), kSize, kSize, &sink));
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0].substr(0, c.message.size()), c.message);
        EXPECT_EQ(r.materialEffect, nullptr);
        EXPECT_EQ(r.screenEffect, nullptr);
    }
}

TEST_F(RenderGpu, BloomSpreadsLightAndSurvivesReset) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r, false, true));
    blendDefaults(*device);
    device->clear(plat::kClearColor, 0xFF000000);
    bloomFrame(*device, r, 8);
    // The back buffer shows the scene with the bloom: the square stays white,
    // its surroundings glow, the corners stay dark.
    auto check = [&] {
        Rgba centre = pixel(kSize / 2, kSize / 2);
        EXPECT_GE(centre.r, 250);
        Rgba beside = pixel(kSize / 2 + 5, kSize / 2);  // 1 pixel outside the square
        EXPECT_GT(beside.r, 10);
        EXPECT_EQ(beside.r, beside.g);
        Rgba corner = pixel(0, 0);
        EXPECT_LE(corner.r, 2);
    };
    check();
    // The chain put back the states it changed.
    EXPECT_EQ(device->getRenderState(plat::RenderState::DestBlend), uint32_t(plat::BlendInvSrcAlpha));
    EXPECT_EQ(device->getRenderState(plat::RenderState::ZEnable), 1u);
    EXPECT_EQ(device->getRenderTarget(), nullptr);

    device->failNextPresents(1);
    ASSERT_EQ(device->present(), plat::GfxResult::DeviceLost);
    r.onDeviceLost();
    EXPECT_EQ(r.sceneTarget, nullptr);
    ASSERT_EQ(device->reset(), plat::GfxResult::Ok);
    r.onDeviceReset();
    ASSERT_NE(r.sceneTarget, nullptr);
    blendDefaults(*device);
    bloomFrame(*device, r, 8);
    check();
}

// Without bloom light (a dark scene) the copy to the back buffer is exact:
// texel centres on pixel centres.
TEST_F(RenderGpu, PresentSceneCopiesTexelForTexel) {
    RenderSystem& r = make();
    ASSERT_TRUE(start(r, false, true));
    r.beginScene();
    std::vector<uint8_t> want(size_t(kSize) * kSize * 4);
    // A dark pattern of single pixels: bright enough to read, too dark to bloom.
    device->clear(plat::kClearColor | plat::kClearDepth, 0xFF000000);
    device->setVertexFormat(plat::kVtxPositionRhw | plat::kVtxColor);
    std::vector<ColourVertex> points;
    for (int y = 0; y < kSize; y += 3)
        for (int x = (y / 3) % 2; x < kSize; x += 2) points.push_back({float(x), float(y), 0.5f, 1, 0xFF302010});
    device->drawUser(plat::Primitive::PointList, uint32_t(points.size()), points.data());
    ASSERT_TRUE(device->readPixels(0, 0, kSize, kSize, want.data()));
    r.presentScene();
    EXPECT_EQ(image(), want);
}

}  // namespace
}  // namespace rgpu
