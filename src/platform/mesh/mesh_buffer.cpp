/*
 * Creates and converts mesh containers and hands out lock pointers. create checks the declaration
 * and counts, copies the declaration and allocates zeroed storage; clone builds through create and
 * fills the result element by element. Every write lock draws a fresh revision from one atomic
 * counter, and index or attribute write locks also set the topology revision to it. Locks only
 * count, so lock and unlock calls must pair for openLocks() and the asserts.
 */
#include "mesh_buffer.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

namespace plat {

// Revisions come from one process-wide counter, so no two meshes (nor two states
// of one mesh) ever share a revision, even when a new mesh reuses a freed one's
// address: a cached GPU copy keyed by address and revision can never go stale.
static uint64_t nextRevision() {
    // Atomic, so meshes made or locked on different threads still draw distinct values; the first
    // value is 1, so no created mesh has revision 0.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}


std::unique_ptr<MeshBuffer> MeshBuffer::create(uint32_t faceCount, uint32_t vertexCount, uint32_t options,
                                               const VertexElement* decl) {
    if (!decl || !declIsValid(decl)) return nullptr;
    if (faceCount == 0 || vertexCount == 0 || faceCount > kMaxFaces || vertexCount > kMaxVertices) return nullptr;
    if (!(options & kMeshIndex32) && vertexCount > 65535) return nullptr;
    uint32_t vsize = declVertexSize(decl, 0);
    if (vsize == 0) return nullptr;

    std::unique_ptr<MeshBuffer> m(new (std::nothrow) MeshBuffer());
    if (!m) return nullptr;
    int n = declLength(decl);
    // The n+1 elements include the end marker; the slots after it are set to kDeclEnd.
    std::memcpy(m->decl_, decl, sizeof(VertexElement) * (n + 1));
    for (int i = n + 1; i < kMaxDeclElements; ++i) m->decl_[i] = kDeclEnd;
    m->revision_ = nextRevision();
    m->topologyRevision_ = m->revision_;
    m->vertexCount_ = vertexCount;
    m->faceCount_ = faceCount;
    m->options_ = options;
    m->vertexSize_ = vsize;
    size_t indexSize = (options & kMeshIndex32) ? 4 : 2;
    // Every byte zero: large blocks are fresh pages from the kernel, which are;
    // only smaller ones are filled here.
    auto zeroed = [](auto& v, size_t count) {
        v.resize(count);
        size_t bytes = count * sizeof(v[0]);
        // resize leaves bytes unset, and blocks of kBulkMapBytes or more are already-zero kernel
        // pages. Example: 10000 vertices of 32 bytes make 320000 bytes, which is under 1 MiB, so
        // they are cleared here.
        if (!bulkMemoryIsZero(bytes)) std::memset(v.data(), 0, bytes);
    };
    try {
        zeroed(m->vertices_, size_t(vertexCount) * vsize);
        zeroed(m->indices_, size_t(faceCount) * 3 * indexSize);
        zeroed(m->attributes_, faceCount);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return m;
}

// Reads element components as floats; only float types convert, others copy raw.
static int floatComponents(uint8_t type) {
    // A type at or below DeclFloat4 counts type+1 float components; any other type counts 0, which
    // sends clone to the raw copy.
    return type <= DeclFloat4 ? int(type) + 1 : 0;
}

std::unique_ptr<MeshBuffer> MeshBuffer::clone(uint32_t options, const VertexElement* decl) const {
    std::unique_ptr<MeshBuffer> m = create(faceCount_, vertexCount_, options, decl);
    if (!m) return nullptr;
    m->attributes_ = attributes_;
    for (uint32_t f = 0; f < faceCount_; ++f)
        for (uint32_t c = 0; c < 3; ++c) {
            // Indices are read through index() and written in the new width, so a clone can switch
            // between 16-bit and 32-bit indices.
            uint32_t v = index(f, c);
            if (m->has32BitIndices())
                reinterpret_cast<uint32_t*>(m->indices_.data())[f * 3 + c] = v;
            else
                reinterpret_cast<uint16_t*>(m->indices_.data())[f * 3 + c] = uint16_t(v);
        }

    int n = declLength(m->decl_);
    for (int i = 0; i < n; ++i) {
        const VertexElement& to = m->decl_[i];
        int src = declFind(decl_, to.usage, to.usageIndex);
        // Elements absent from the old declaration keep the zeros from create.
        if (src < 0) continue;
        const VertexElement& from = decl_[src];
        uint32_t toSize = declTypeSize(to.type), fromSize = declTypeSize(from.type);
        int toComps = floatComponents(to.type), fromComps = floatComponents(from.type);
        for (uint32_t v = 0; v < vertexCount_; ++v) {
            const uint8_t* s = vertices_.data() + size_t(v) * vertexSize_ + from.offset;
            uint8_t* d = m->vertices_.data() + size_t(v) * m->vertexSize_ + to.offset;
            if (from.type == to.type) {
                std::memcpy(d, s, toSize);
            } else if (toComps && fromComps) {
                // tmp starts zeroed, so widening FLOAT2 to FLOAT4 gives zero z and w, while
                // narrowing keeps the leading components.
                float tmp[4] = {0, 0, 0, 0};
                std::memcpy(tmp, s, sizeof(float) * fromComps);
                std::memcpy(d, tmp, sizeof(float) * toComps);
            } else {
                std::memcpy(d, s, toSize < fromSize ? toSize : fromSize);
            }
        }
    }
    return m;
}

void MeshBuffer::getDeclaration(VertexElement out[kMaxDeclElements]) const {
    std::memcpy(out, decl_, sizeof(decl_));
}

uint8_t* MeshBuffer::lock(uint32_t flags) {
    ++locks_;
    // Read-only locks leave the revision alone.
    if (!(flags & kLockReadOnly)) revision_ = nextRevision();
    return nullptr;
}

uint8_t* MeshBuffer::lockVertices(uint32_t flags) {
    lock(flags);
    return vertices_.data();
}
void MeshBuffer::unlockVertices() {
    assert(locks_ > 0 && "unlockVertices without lockVertices");
    --locks_;
}
void* MeshBuffer::lockIndices(uint32_t flags) {
    lock(flags);
    // Set to the revision just drawn, so both revisions are equal after an index write; a later
    // vertex write changes only revision().
    if (!(flags & kLockReadOnly)) topologyRevision_ = revision_;
    return indices_.data();
}
void MeshBuffer::unlockIndices() {
    assert(locks_ > 0 && "unlockIndices without lockIndices");
    --locks_;
}
uint32_t* MeshBuffer::lockAttributes(uint32_t flags) {
    lock(flags);
    if (!(flags & kLockReadOnly)) topologyRevision_ = revision_;
    return attributes_.data();
}
void MeshBuffer::unlockAttributes() {
    assert(locks_ > 0 && "unlockAttributes without lockAttributes");
    --locks_;
}

uint32_t MeshBuffer::index(uint32_t face, uint32_t corner) const {
    // Using size_t keeps face*3 from wrapping in 32 bits.
    size_t i = size_t(face) * 3 + corner;
    if (has32BitIndices()) return reinterpret_cast<const uint32_t*>(indices_.data())[i];
    return reinterpret_cast<const uint16_t*>(indices_.data())[i];
}

}  // namespace plat
