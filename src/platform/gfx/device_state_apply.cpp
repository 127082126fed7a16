// State application: the emulated fixed-function state (what the application
// set) onto GL through the state shadow, before each draw.
//
// Only values that differ from what GL holds are sent (gl_state_cache.h). With
// DeviceParams::shadowState false the shadow is forgotten before every draw,
// so every state is issued again: the device's behaviour before it kept a
// shadow, kept as a switch so tests can compare both and benchmarks can count
// what the shadow saves.
#include "argb.h"
#include "device_impl.h"
#include "gl_enums.h"

namespace plat {

void GfxDevice::Impl::applyState() {
    if (!params.shadowState) gl.invalidate();
    auto rs = [this](RenderState r) { return state.rs[static_cast<int>(r)]; };
    const Viewport& vp = state.viewport;
    gl.viewport(vp.x, glRowOf(vp.y, vp.height), vp.width, vp.height);
    gl.depthRange(vp.minZ, vp.maxZ);
    bool depthTest = rs(RenderState::ZEnable) != 0;
    gl.enable(GL_DEPTH_TEST, depthTest);
    if (depthTest) gl.depthFunc(glCompare(rs(RenderState::ZFunc)));
    gl.depthMask(rs(RenderState::ZWriteEnable) != 0);
    // Rows run top-down in every target, so on-screen clockwise is GL's
    // counter-clockwise: GL's front faces are our clockwise faces. The window's
    // rows run bottom-up: there the origin moves to the top (clip control),
    // which flips window y after clipping, the tie rules with it, and keeps
    // the facing of windings.
    gl.clipOrigin(targetIsWindow() ? GL_UPPER_LEFT : GL_LOWER_LEFT);
    switch (rs(RenderState::CullMode)) {
        case CullCW: gl.enable(GL_CULL_FACE, true); gl.cullFace(GL_FRONT); break;
        case CullCCW: gl.enable(GL_CULL_FACE, true); gl.cullFace(GL_BACK); break;
        default: gl.enable(GL_CULL_FACE, false); break;
    }
    // Sizes below a pixel or beyond the driver's range would be refused.
    float pointSize = floatFromBits(rs(RenderState::PointSize));
    gl.pointSize(pointSize >= 1.0f && pointSize <= 64.0f ? pointSize : pointSize > 64.0f ? 64.0f : 1.0f);
    uint32_t fill = rs(RenderState::FillMode);
    gl.polygonMode(fill == FillPoint ? GL_POINT : fill == FillWireframe ? GL_LINE : GL_FILL);
    // The constant bias is added in the vertex shader (exact, every primitive);
    // the slope-scaled part needs the rasteriser's depth slope.
    float slope = floatFromBits(rs(RenderState::SlopeScaleDepthBias));
    gl.enable(GL_POLYGON_OFFSET_FILL, slope != 0.0f);
    gl.enable(GL_POLYGON_OFFSET_LINE, slope != 0.0f);
    gl.enable(GL_POLYGON_OFFSET_POINT, slope != 0.0f);
    if (slope != 0.0f) gl.polygonOffset(slope);
    bool blend = rs(RenderState::AlphaBlendEnable) != 0;
    gl.enable(GL_BLEND, blend);
    if (blend) {
        gl.blendFunc(glBlend(rs(RenderState::SrcBlend)), glBlend(rs(RenderState::DestBlend)));
        gl.blendEquation(glBlendEquationOf(rs(RenderState::BlendOp)));
    }
    gl.enable(GL_SCISSOR_TEST, false);
    for (int i = 0; i < 2; ++i) {
        GLuint bound = sampledName(state.textures[i]);
        gl.bindTexture(i, bound);
        // A stage whose texture no program samples needs no sampler settings.
        if (!bound) continue;
        const uint32_t* sm = state.sampler[i];
        bool hasMips = static_cast<const GlTexture*>(state.textures[i])->levels() > 1;
        gl.samplerParameter(i, samplers[i], 0,
                            glMinFilter(sm[static_cast<int>(SamplerState::MinFilter)],
                                        sm[static_cast<int>(SamplerState::MipFilter)], hasMips));
        gl.samplerParameter(i, samplers[i], 1, glMagFilter(sm[static_cast<int>(SamplerState::MagFilter)]));
        gl.samplerParameter(i, samplers[i], 2, glWrap(sm[static_cast<int>(SamplerState::AddressU)]));
        gl.samplerParameter(i, samplers[i], 3, glWrap(sm[static_cast<int>(SamplerState::AddressV)]));
        gl.bindSampler(i, samplers[i]);
    }
}

}  // namespace plat
