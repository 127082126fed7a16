// "+QHDR": the screen effect, the scene and half targets, the blur parameters,
// and the three frame steps (scene into the scene target, bloom added to it,
// the result copied to the back buffer under the GUI).
//
// The bloom: pass 0 brightens and halves the scene into the first half target;
// passes 1 to 4 blur it along y, x, y, x (short steps, then long steps),
// ping-ponging between the half targets, and pass 4 adds the result onto the
// scene. The passes blend by the alpha they carry from the scene; blending is
// switched on for the chain and put back afterwards.
#include <string>

#include "frame/messages.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "render/effect_resources.h"
#include "render/render_system.h"

namespace {

// The centre weight and the weights of distances 1..8 of a symmetric 17-tap
// kernel: 9 + 2 * (7 + 6 + 5 + 4 + 3 + 2 + 1 + 0) = 65.
const float kBlurWeights[9] = {9 / 65.0f, 7 / 65.0f, 6 / 65.0f, 5 / 65.0f, 4 / 65.0f,
                               3 / 65.0f, 2 / 65.0f, 1 / 65.0f, 0 / 65.0f};

struct QuadVertex {
    float x, y, z, u, v;
};

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

}  // namespace

bool RenderSystem::createScreenEffect(MessageOutputInterface* sink) {
    plat::EffectSource source;
    bool found = effectSourceForTest ? effectSourceForTest(kScreenEffectResource, &source)
                                     : loadEffectResource(kScreenEffectResource, &source);
    std::string log;
    std::unique_ptr<plat::Effect> effect = found ? plat::Effect::create(device, source, &log) : nullptr;
    if (!effect) {
        if (sink) {
            if (!log.empty()) sink->outputf("Failed to Create Screen Shader\n\n%s", log.c_str());
            else sink->output("Failed to Create Screen Shader");
        }
        return false;
    }
    screenEffect = effect.release();
    plat::Effect& e = *screenEffect;
    screenHandles.bright = e.technique("T_Bright");
    screenHandles.hypochromic = e.technique("T_Hypochromic");
    screenHandles.blur = e.technique("T_Blur");
    screenHandles.blurTexel = e.technique("T_BlurTexel");
    screenHandles.blurRadiate = e.technique("T_BlurRadiate");
    screenHandles.qhdr = e.technique("T_QHDR");
    screenHandles.distortion = e.technique("T_Distortion");
    screenHandles.blurOffset = e.parameter("g_BlurOffset");
    screenHandles.gpv = e.parameter("g_GPV");
    screenHandles.texMain = e.parameter("g_TexMain");
    screenHandles.texSub = e.parameter("g_TexSub");
    e.setVector(e.parameter("g_PixelSize"), pixelSize, 2);
    updateBlurParameters(1, 1);
    e.setFloatArray(e.parameter("g_BlurWeights"), kBlurWeights, 9);
    if (!createRenderTargets()) {
        if (sink) sink->output("Failed to Init RenderTargets");
        return false;
    }
    return true;
}

void RenderSystem::updateBlurParameters(float spread, float gpvScale) {
    float s = viewWidth + viewHeight;
    float f = s * 0.001f * spread;
    blurOffset1[0] = f / viewWidth, blurOffset1[1] = f / viewHeight;
    float e = s * 0.0035f * spread;
    blurOffset2[0] = e / viewWidth, blurOffset2[1] = e / viewHeight;
    screenGpv = gpvScale * 0.75f;
}

bool RenderSystem::createRenderTargets() {
    if (!device) return false;
    backBufferDepth = device->getDepthSurface();
    unsigned w = unsigned(device->backBufferWidth()), h = unsigned(device->backBufferHeight());
    sceneTarget = device->createTexture(w, h, 1, plat::kUsageRenderTarget, plat::Pool::Default);
    if (!sceneTarget) return false;
    sceneDepth = device->createDepthSurface(w, h);
    if (!sceneDepth) return false;
    for (auto& half : halfTargets) {
        half = device->createTexture(w / 2, h / 2, 1, plat::kUsageRenderTarget, plat::Pool::Default);
        if (!half) return false;
    }
    return true;
}

void RenderSystem::releaseRenderTargets() {
    if (device) {
        // The device holds no references: nothing of ours may stay bound.
        for (int stage = 0; stage < 2; ++stage) {
            plat::Texture* t = device->getTexture(stage);
            if (t && (t == sceneTarget || t == halfTargets[0] || t == halfTargets[1])) device->setTexture(stage, nullptr);
        }
        plat::GfxTexture* target = device->getRenderTarget();
        if (target && (target == sceneTarget || target == halfTargets[0] || target == halfTargets[1]))
            device->setRenderTarget(nullptr);
        if (sceneDepth && device->getDepthSurface() == sceneDepth) device->setDepthSurface(backBufferDepth);
    }
    if (screenEffect) screenEffect->setTexture(screenHandles.texMain, nullptr);
    auto drop = [](auto*& p) {
        if (p) p->release();
        p = nullptr;
    };
    drop(sceneTarget);
    drop(sceneDepth);
    drop(halfTargets[0]);
    drop(halfTargets[1]);
}

void RenderSystem::beginScene() {
    if (!device || !qhdr || !sceneTarget) return;
    device->setRenderTarget(sceneTarget);
    device->setDepthSurface(sceneDepth);
}

void RenderSystem::applyBloom() {
    if (!device || !qhdr || !screenEffect || !sceneTarget || !halfTargets[0] || !halfTargets[1]) return;
    using plat::RenderState;
    // What the passes change, put back at the end.
    const RenderState saved[] = {RenderState::ZEnable,  RenderState::ZWriteEnable, RenderState::CullMode,
                                 RenderState::SrcBlend, RenderState::DestBlend,    RenderState::BlendOp,
                                 RenderState::AlphaBlendEnable};
    constexpr int kSaved = sizeof saved / sizeof saved[0];
    uint32_t values[kSaved];
    for (int i = 0; i < kSaved; ++i) values[i] = device->getRenderState(saved[i]);
    // The chain blends every pass (pass 4 adds onto the scene): without
    // blending, pass 4 would replace the scene with the bloom alone.
    device->setRenderState(RenderState::AlphaBlendEnable, 1);

    const float a = 1.0f / viewWidth, b = 1.0f / viewHeight;
    const QuadVertex quad[4] = {{-1 - a, 1 + b, 0.5f, 0, 0},
                                {1 - a, 1 + b, 0.5f, 1, 0},
                                {1 - a, -1 + b, 0.5f, 1, 1},
                                {-1 - a, -1 + b, 0.5f, 0, 1}};
    plat::Effect& e = *screenEffect;
    e.setTechnique(screenHandles.qhdr);
    uint32_t passes = 0;
    if (!e.begin(&passes)) return;
    device->setVertexFormat(plat::kVtxPosition | plat::kVtxTex1);
    e.setFloat(screenHandles.gpv, screenGpv);
    auto pass = [&](uint32_t index, plat::GfxTexture* target, plat::GfxTexture* source) {
        device->setRenderTarget(target);
        e.setTexture(screenHandles.texMain, source);
        if (!e.beginPass(index)) return;
        e.drawUser(plat::Primitive::TriangleFan, 2, quad);
        e.endPass();
    };
    pass(0, halfTargets[0], sceneTarget);
    e.setVector(screenHandles.blurOffset, blurOffset1, 2);
    pass(1, halfTargets[1], halfTargets[0]);
    pass(2, halfTargets[0], halfTargets[1]);
    e.setVector(screenHandles.blurOffset, blurOffset2, 2);
    pass(3, halfTargets[1], halfTargets[0]);
    pass(4, sceneTarget, halfTargets[1]);
    e.end();
    e.setTexture(screenHandles.texMain, nullptr);
    for (int i = 0; i < kSaved; ++i) device->setRenderState(saved[i], values[i]);
}

void RenderSystem::presentScene() {
    if (!device || !qhdr || !sceneTarget) return;
    device->setRenderTarget(nullptr);
    device->setDepthSurface(backBufferDepth);
    device->setVertexFormat(plat::kVtxPositionRhw | plat::kVtxColor | plat::kVtxTex1);
    device->setTexture(0, sceneTarget);
    const float w = viewWidth, h = viewHeight;
    const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {w - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                  {w - 0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                                  {-0.5f, h - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
    // A copy: whatever depth the back buffer holds (the scene's went to
    // sceneDepth, and nothing clears this one in a +QHDR frame) must not hide it.
    uint32_t zEnable = device->getRenderState(plat::RenderState::ZEnable);
    device->setRenderState(plat::RenderState::ZEnable, 0);
    device->drawUser(plat::Primitive::TriangleFan, 2, quad);
    device->setRenderState(plat::RenderState::ZEnable, zEnable);
}
