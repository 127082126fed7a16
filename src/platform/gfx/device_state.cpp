// State setters and getters of the device. A setter that changes nothing does
// nothing; one that changes something draws the pending batch first (it was
// recorded under the old state) and marks the GL mirror stale.
#include <cstring>

#include "device_impl.h"

namespace plat {

namespace {
template <class T>
bool changeTo(GfxDevice::Impl& d, T& slot, const T& value) {
    if (std::memcmp(&slot, &value, sizeof(T)) == 0) return false;
    d.flush();
    slot = value;
    d.stateDirty = true;
    return true;
}
bool stageOk(int stage) { return stage == 0 || stage == 1; }
}  // namespace

void GfxDevice::setRenderState(RenderState s, uint32_t value) {
    int i = static_cast<int>(s);
    if (i < 0 || i >= static_cast<int>(RenderState::Count)) return;
    changeTo(*impl_, impl_->state.rs[i], value);
}

uint32_t GfxDevice::getRenderState(RenderState s) const {
    int i = static_cast<int>(s);
    if (i < 0 || i >= static_cast<int>(RenderState::Count)) return 0;
    return impl_->state.rs[i];
}

void GfxDevice::setRenderStateF(RenderState s, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    setRenderState(s, bits);
}

float GfxDevice::getRenderStateF(RenderState s) const {
    uint32_t bits = getRenderState(s);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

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

Texture* GfxDevice::getTexture(int stage) const { return stageOk(stage) ? impl_->state.textures[stage] : nullptr; }

void GfxDevice::setTransform(TransformKind k, const Mat4& m) {
    int i = static_cast<int>(k);
    if (i < 0 || i >= 3) return;
    changeTo(*impl_, impl_->state.transforms[i], m);
}

const Mat4& GfxDevice::getTransform(TransformKind k) const {
    int i = static_cast<int>(k);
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

bool GfxDevice::isLightEnabled(int index) const { return stageOk(index) && impl_->state.lightOn[index]; }

void GfxDevice::setMaterial(const Material& m) { changeTo(*impl_, impl_->state.material, m); }
const Material& GfxDevice::getMaterial() const { return impl_->state.material; }

void GfxDevice::setViewport(const Viewport& v) { changeTo(*impl_, impl_->state.viewport, v); }
const Viewport& GfxDevice::getViewport() const { return impl_->state.viewport; }

void GfxDevice::setVertexFormat(uint32_t format) { changeTo(*impl_, impl_->state.vertexFormat, format); }
uint32_t GfxDevice::getVertexFormat() const { return impl_->state.vertexFormat; }

}  // namespace plat
