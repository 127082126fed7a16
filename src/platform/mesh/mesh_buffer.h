// MeshBuffer: the mesh container every mesh operation works on.
//
// One interleaved vertex stream described by a declaration (vertex_decl.h), the
// raw vertex bytes, three indices per face (16-bit, or 32-bit with kMeshIndex32),
// one 32-bit attribute (material index) per face, and the creation options.
//
// Invariants: the declaration is valid (declIsValid), vertex bytes are exactly
// vertexCount * vertexSize, index data exactly faceCount * 3 indices, attributes
// exactly faceCount entries. Indices are not checked against vertexCount here;
// validate() reports those. Locks hand out pointers into the container's own
// storage, so writes persist; every write lock gives a new revision(), which
// lets a GPU-side copy know it is stale.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bulk_vector.h"
#include "vertex_decl.h"

namespace plat {

// Creation options (values match what callers pass through from the application).
enum MeshOptions : uint32_t {
    kMeshIndex32 = 0x001,   // 32-bit indices; without it indices are 16-bit
    kMeshManaged = 0x220,   // survives a device reset; kept for callers, no effect on storage
};

// Lock flags; a lock without kLockReadOnly counts as a write.
enum LockFlags : uint32_t {
    kLockReadOnly = 0x10,
    kLockNoOverwrite = 0x1000,
};

class MeshBuffer {
public:
    // Largest vertex or face count a container accepts; guards allocations made
    // from counts that come from files.
    static constexpr uint32_t kMaxVertices = 1u << 24;
    static constexpr uint32_t kMaxFaces = 1u << 24;

    // A mesh of the given counts and declaration, every byte zero; null when the
    // declaration is invalid, a count is 0 or too large, or 16-bit indices cannot
    // address vertexCount vertices.
    static std::unique_ptr<MeshBuffer> create(uint32_t faceCount, uint32_t vertexCount, uint32_t options,
                                              const VertexElement* decl);

    // The same vertices, faces and attributes in another declaration and options.
    // Elements present in both (same usage and usage index) are copied when their
    // types match, otherwise converted between float types (FLOAT1..4) with missing
    // components zero; elements only in the new declaration are zero.
    std::unique_ptr<MeshBuffer> clone(uint32_t options, const VertexElement* decl) const;

    uint32_t vertexCount() const { return vertexCount_; }
    uint32_t faceCount() const { return faceCount_; }
    uint32_t options() const { return options_; }
    uint32_t vertexSize() const { return vertexSize_; }
    bool has32BitIndices() const { return (options_ & kMeshIndex32) != 0; }

    // Declaration, end marker included.
    const VertexElement* declaration() const { return decl_; }
    // Copies the declaration (end marker included) into out[kMaxDeclElements].
    void getDeclaration(VertexElement out[kMaxDeclElements]) const;

    // Raw data until the matching unlock. Writes through a lock without
    // kLockReadOnly persist and bump revision().
    uint8_t* lockVertices(uint32_t flags = 0);
    void unlockVertices();
    void* lockIndices(uint32_t flags = 0);  // uint16_t* or uint32_t* by has32BitIndices()
    void unlockIndices();
    uint32_t* lockAttributes(uint32_t flags = 0);
    void unlockAttributes();

    // Read-only views without a lock, for algorithms that only read.
    const uint8_t* vertices() const { return vertices_.data(); }
    const void* indices() const { return indices_.data(); }
    const uint32_t* attributes() const { return attributes_.data(); }
    // Index of corner c (0..2) of face f, whatever the index width.
    uint32_t index(uint32_t face, uint32_t corner) const;

    // Changes on every write lock; unique across all meshes of the process.
    uint64_t revision() const { return revision_; }
    // Changes on every write lock of the indices or the attributes (not of the
    // vertices); drawn from the same counter, so it is unique the same way.
    // Caches of what depends on the faces alone (draw order, edge lists) keep
    // while only vertex data change.
    uint64_t topologyRevision() const { return topologyRevision_; }
    // Count of locks not yet unlocked (for asserts in tests).
    int openLocks() const { return locks_; }

private:
    MeshBuffer() = default;
    uint8_t* lock(uint32_t flags);

    VertexElement decl_[kMaxDeclElements] = {};
    uint32_t vertexCount_ = 0, faceCount_ = 0, options_ = 0, vertexSize_ = 0;
    // Large meshes fill megabytes at once: see bulk_vector.h.
    BulkVector<uint8_t> vertices_;
    BulkVector<uint8_t> indices_;
    BulkVector<uint32_t> attributes_;
    uint64_t revision_ = 0;
    uint64_t topologyRevision_ = 0;
    int locks_ = 0;
};

}  // namespace plat
