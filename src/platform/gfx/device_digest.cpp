// Frame digests: a dry run of a frame that draws nothing and returns a 64-bit
// hash (XXH3) of everything the frame would have drawn.
//
// Each clear and draw folds in the whole fixed-function state in force (every
// render, stage and sampler state, transforms, lights, material, viewport,
// vertex format), the target, the bound textures by address and content
// revision, and its own data: the vertex bytes of immediate draws, the address
// and revision of a mesh with the subset. Revisions are process-unique, so a
// new texture or mesh at a freed address never matches an old one. Equal
// digests therefore mean equal images, and the caller may leave the second
// frame undrawn; a hash collision (2^-64) would show one stale frame.
//
// The state set during the dry run is put back at endDigest(), so the real
// frame that may follow starts from exactly the same state.
#include <xxhash.h>

#include <cstring>

#include "device_impl.h"
#include "platform/mesh/mesh_buffer.h"

namespace plat {

struct DigestRun {
    XXH3_state_t* hash = nullptr;
    FixedState savedState;
    GlTexture* savedTarget = nullptr;
    GlDepthSurface* savedDepth = nullptr;

    DigestRun() : hash(XXH3_createState()) { XXH3_64bits_reset(hash); }
    ~DigestRun() { XXH3_freeState(hash); }
    DigestRun(const DigestRun&) = delete;
    DigestRun& operator=(const DigestRun&) = delete;

    void add(const void* p, size_t n) { XXH3_64bits_update(hash, p, n); }
    template <class T>
    void value(const T& v) {
        add(&v, sizeof v);
    }
};

void DigestRunDeleter::operator()(DigestRun* run) const { delete run; }

namespace {

template <class T>
uint64_t revisionOf(const T* object) {
    return object ? object->revision() : 0;
}

}  // namespace

void GfxDevice::Impl::digestState(DigestKind kind) {
    DigestRun& r = *digest;
    r.value(static_cast<uint32_t>(kind));
    const FixedState& s = state;
    r.add(s.rs, sizeof s.rs);
    r.add(s.stage, sizeof s.stage);
    r.add(s.sampler, sizeof s.sampler);
    for (Texture* t : s.textures) {
        r.value(t);
        r.value(revisionOf(static_cast<GlTexture*>(t)));
    }
    r.add(s.transforms, sizeof s.transforms);
    for (int i = 0; i < 2; ++i) {
        // Field by field: these structs are floats only, but lightOn is not.
        r.value(s.lights[i].diffuse);
        r.value(s.lights[i].specular);
        r.value(s.lights[i].ambient);
        r.value(s.lights[i].direction);
        r.value(uint8_t(s.lightOn[i]));
    }
    r.value(s.material.diffuse);
    r.value(s.material.ambient);
    r.value(s.material.specular);
    r.value(s.material.emissive);
    r.value(s.material.power);
    r.value(s.viewport.x), r.value(s.viewport.y), r.value(s.viewport.width), r.value(s.viewport.height);
    r.value(s.viewport.minZ), r.value(s.viewport.maxZ);
    r.value(s.vertexFormat);
    r.value(renderTarget);
    r.value(revisionOf(renderTarget));
    r.value(depthSurface);
}

void GfxDevice::Impl::digestClear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    digestState(DigestKind::Clear);
    digest->value(flags), digest->value(argb), digest->value(depth), digest->value(stencil);
}

void GfxDevice::Impl::digestImmediate(Primitive type, uint32_t count, const uint8_t* vertices, uint32_t stride) {
    uint64_t read = count;  // vertices the draw reads
    switch (type) {
        case Primitive::LineList: read = uint64_t(count) * 2; break;
        case Primitive::LineStrip: read = uint64_t(count) + 1; break;
        case Primitive::TriangleList: read = uint64_t(count) * 3; break;
        case Primitive::TriangleStrip:
        case Primitive::TriangleFan: read = uint64_t(count) + 2; break;
        default: break;
    }
    digestState(DigestKind::Immediate);
    digest->value(type), digest->value(count), digest->value(stride);
    digest->add(vertices, size_t(read) * stride);
}

void GfxDevice::Impl::digestKept(Primitive type, uint32_t count, uint64_t key) {
    digestState(DigestKind::Kept);
    digest->value(type), digest->value(count), digest->value(key);
}

void GfxDevice::Impl::digestMesh(DigestKind kind, const MeshBuffer& mesh, uint32_t value) {
    digestState(kind);
    const MeshBuffer* address = &mesh;
    digest->value(address);
    digest->value(mesh.revision());
    digest->value(value);
}

void GfxDevice::beginDigest() {
    Impl& d = *impl_;
    if (d.digest) return;
    d.flush();  // anything queued belongs to the real frame before
    d.digest.reset(new DigestRun());
    d.digest->savedState = d.state;
    d.digest->savedTarget = d.renderTarget;
    d.digest->savedDepth = d.depthSurface;
}

uint64_t GfxDevice::endDigest() {
    Impl& d = *impl_;
    if (!d.digest) return 0;
    uint64_t h = XXH3_64bits_digest(d.digest->hash);
    d.state = d.digest->savedState;
    d.renderTarget = d.digest->savedTarget;
    d.depthSurface = d.digest->savedDepth;
    d.digest.reset();
    d.targetDirty = true;
    // A frame the next present() would report lost must really be drawn.
    if (!d.lost && d.info.robust && gl::p_glGetGraphicsResetStatus() != GL_NO_ERROR) {
        // The status is reported once: keep it for present(), as present() would.
        d.lost = true;
        d.contextReset = true;
        d.invalidateDefaultPool();
    }
    if (d.lost || d.injectLostPresents > 0) return 0;
    return h ? h : 1;
}

bool GfxDevice::digesting() const { return impl_->digest != nullptr; }

}  // namespace plat
