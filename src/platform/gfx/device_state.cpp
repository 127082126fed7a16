// State setters and getters of the device, and the defaults after creation
// and reset. A setter that changes nothing does nothing; one that changes
// something draws the pending batch first (it was recorded under the old
// state). GL itself receives the state at the next draw (device_state_apply.cpp).
#include <cstring>

#include "argb.h"
#include "device_impl.h"

namespace plat {

// Value-initialises the whole state first, so any state not named below starts at zero, including
// AlphaBlendEnable, the lights, the textures and the transforms; w and h give the viewport size.
void setDefaultState(FixedState* s, int w, int h) {
    *s = FixedState{};
    auto set = [s](RenderState r, uint32_t v) { s->rs[static_cast<int>(r)] = v; };
    // Float states are kept as their bit pattern in the same uint32_t array; getRenderStateF turns
    // them back with floatFromBits.
    auto setF = [&set](RenderState r, float v) { set(r, bitsFromFloat(v)); };
    set(RenderState::ZEnable, 1);
    set(RenderState::ZFunc, CmpLessEqual);
    set(RenderState::ZWriteEnable, 1);
    set(RenderState::CullMode, CullCCW);
    set(RenderState::FillMode, FillSolid);
    setF(RenderState::DepthBias, 0);
    setF(RenderState::SlopeScaleDepthBias, 0);
    set(RenderState::Lighting, 1);
    set(RenderState::ColorVertex, 1);
    set(RenderState::AlphaFunc, CmpAlways);
    set(RenderState::SrcBlend, BlendOne);
    set(RenderState::DestBlend, BlendZero);
    set(RenderState::BlendOp, BlendOpAdd);
    setF(RenderState::FogStart, 0);
    setF(RenderState::FogEnd, 1);
    set(RenderState::TextureFactor, 0xFFFFFFFFu);
    setF(RenderState::PointSize, 1.0f);
    // Only two stages exist (stageOk). Stage 0 multiplies texture colour by the current colour and
    // takes alpha from the texture; stage 1 starts disabled. Each stage reads the texture
    // coordinate set with its own index.
    for (int i = 0; i < 2; ++i) {
        uint32_t* st = s->stage[i];
        st[static_cast<int>(StageState::ColorOp)] = i == 0 ? OpModulate : OpDisable;
        st[static_cast<int>(StageState::ColorArg1)] = ArgTexture;
        st[static_cast<int>(StageState::ColorArg2)] = ArgCurrent;
        st[static_cast<int>(StageState::AlphaOp)] = i == 0 ? OpSelectArg1 : OpDisable;
        st[static_cast<int>(StageState::AlphaArg1)] = ArgTexture;
        st[static_cast<int>(StageState::AlphaArg2)] = ArgCurrent;
        st[static_cast<int>(StageState::TexCoordIndex)] = uint32_t(i);
        uint32_t* sm = s->sampler[i];
        sm[static_cast<int>(SamplerState::MinFilter)] = FilterLinear;
        sm[static_cast<int>(SamplerState::MagFilter)] = FilterLinear;
        sm[static_cast<int>(SamplerState::MipFilter)] = FilterNone;
        sm[static_cast<int>(SamplerState::AddressU)] = AddressWrap;
        sm[static_cast<int>(SamplerState::AddressV)] = AddressWrap;
    }
    // The viewport covers the whole w by h target with depth range 0 to 1.
    s->viewport = {0, 0, w, h, 0.0f, 1.0f};
}


namespace {
// Returns whether the slot changed; no caller here uses the result. The test compares bytes, so
// values that are equal as numbers but differ in bits count as a change: 0.0f and -0.0f in a Mat4
// trigger a flush.
template <class T>
bool changeTo(GfxDevice::Impl& d, T& slot, const T& value) {
    if (std::memcmp(&slot, &value, sizeof(T)) == 0) return false;
    // The flush must come before the write: the pending batch was recorded under the old value,
    // and writing first would draw it with the new one.
    d.flush();
    slot = value;
    return true;
}
// Light indices go through this check too, so only lights 0 and 1 can be set or enabled.
bool stageOk(int stage) { return stage == 0 || stage == 1; }
}  // namespace

void GfxDevice::setRenderState(RenderState s, uint32_t value) {
    int i = static_cast<int>(s);
    // An out-of-range state is ignored without a flush; the getter returns 0 for it.
    if (i < 0 || i >= static_cast<int>(RenderState::Count)) return;
    changeTo(*impl_, impl_->state.rs[i], value);
}

uint32_t GfxDevice::getRenderState(RenderState s) const {
    int i = static_cast<int>(s);
    if (i < 0 || i >= static_cast<int>(RenderState::Count)) return 0;
    return impl_->state.rs[i];
}

// setRenderStateF(FogEnd, 2.0f) stores the bits of 2.0f, so getRenderState on that state returns
// those bits, not 2.
void GfxDevice::setRenderStateF(RenderState s, float value) { setRenderState(s, bitsFromFloat(value)); }

float GfxDevice::getRenderStateF(RenderState s) const { return floatFromBits(getRenderState(s)); }

void GfxDevice::setStageState(int stage, StageState s, uint32_t value) {
    int i = static_cast<int>(s);
    if (!stageOk(stage) || i < 0 || i >= static_cast<int>(StageState::Count)) return;
    changeTo(*impl_, impl_->state.stage[stage][i], value);
}

uint32_t GfxDevice::getStageState(int stage, StageState s) const {
    int i = static_cast<int>(s);
    if (!stageOk(stage) || i < 0 || i >= static_cast<int>(StageState::Count)) return 0;
    return impl_->state.stage[stage][i];
}

void GfxDevice::setSamplerState(int stage, SamplerState s, uint32_t value) {
    int i = static_cast<int>(s);
    if (!stageOk(stage) || i < 0 || i >= static_cast<int>(SamplerState::Count)) return;
    changeTo(*impl_, impl_->state.sampler[stage][i], value);
}

uint32_t GfxDevice::getSamplerState(int stage, SamplerState s) const {
    int i = static_cast<int>(s);
    if (!stageOk(stage) || i < 0 || i >= static_cast<int>(SamplerState::Count)) return 0;
    return impl_->state.sampler[stage][i];
}

void GfxDevice::setTexture(int stage, Texture* texture) {
    if (!stageOk(stage)) return;
    changeTo(*impl_, impl_->state.textures[stage], texture);
}

// An invalid stage reads as no texture.
Texture* GfxDevice::getTexture(int stage) const { return stageOk(stage) ? impl_->state.textures[stage] : nullptr; }

void GfxDevice::setTransform(TransformKind k, const Mat4& m) {
    int i = static_cast<int>(k);
    // Only the first three transform kinds are stored; any other is dropped.
    if (i < 0 || i >= 3) return;
    changeTo(*impl_, impl_->state.transforms[i], m);
}

const Mat4& GfxDevice::getTransform(TransformKind k) const {
    int i = static_cast<int>(k);
    // An out-of-range kind returns transform 0, since a reference has to be returned.
    return impl_->state.transforms[(i >= 0 && i < 3) ? i : 0];
}

void GfxDevice::setLight(int index, const Light& light) {
    if (!stageOk(index)) return;
    changeTo(*impl_, impl_->state.lights[index], light);
}

void GfxDevice::lightEnable(int index, bool enable) {
    if (!stageOk(index)) return;
    changeTo(*impl_, impl_->state.lightOn[index], enable);
}

// An invalid index reads as disabled rather than failing.
bool GfxDevice::isLightEnabled(int index) const { return stageOk(index) && impl_->state.lightOn[index]; }

// Material, viewport and vertex format take any value without checks; like the others, they flush
// only when the bytes differ.
void GfxDevice::setMaterial(const Material& m) { changeTo(*impl_, impl_->state.material, m); }
const Material& GfxDevice::getMaterial() const { return impl_->state.material; }

void GfxDevice::setViewport(const Viewport& v) { changeTo(*impl_, impl_->state.viewport, v); }
const Viewport& GfxDevice::getViewport() const { return impl_->state.viewport; }

// A new format flushes here already, so appendImmediate's own format check only matters when the
// state was not changed through this setter.
void GfxDevice::setVertexFormat(uint32_t format) { changeTo(*impl_, impl_->state.vertexFormat, format); }
uint32_t GfxDevice::getVertexFormat() const { return impl_->state.vertexFormat; }

}  // namespace plat
