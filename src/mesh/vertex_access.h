// Typed access to the elements of a locked vertex buffer, and the four standard
// vertex layouts the application creates.
//
// A VertexDataAccessor lives on the caller's stack between a lock and its unlock.
// The caller picks small slot numbers (0..11) for the elements it wants; element
// of vertex i in slot s starts at data + offset[s] + i * stride[s].
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/mesh/vertex_decl.h"

struct VertexDataAccessor {
    static constexpr int kSlots = 12;

    virtual ~VertexDataAccessor() = default;

    const plat::VertexElement* declaration = nullptr;  // not owned; room for 65 elements
    uint8_t* data = nullptr;                           // start of the locked vertex data; not owned
    int32_t stride[kSlots] = {};                       // vertex size in bytes, per slot
    int32_t offset[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    // Looks up the element with this usage and usage index; a later match in the
    // declaration wins. Sets stride[slot] to the vertex size once the end marker is
    // reached (0 when there is none within 65 elements). True when found.
    bool findElement(int slot, uint8_t usage, uint8_t usageIndex);

    // Pointer to the element of vertex i in slot s (slot must have been found).
    float* floats(int slot, uint32_t i) const {
        return reinterpret_cast<float*>(data + offset[slot] + size_t(i) * size_t(stride[slot]));
    }
    // Unaligned-safe copies of 2 or 3 floats.
    void read(int slot, uint32_t i, float* out, int count) const {
        std::memcpy(out, data + offset[slot] + size_t(i) * size_t(stride[slot]), sizeof(float) * size_t(count));
    }
    void write(int slot, uint32_t i, const float* in, int count) const {
        std::memcpy(data + offset[slot] + size_t(i) * size_t(stride[slot]), in, sizeof(float) * size_t(count));
    }
};

// The four layouts (all stream 0, default method):
//   1: POSITION FLOAT3, NORMAL FLOAT3, TEXCOORD0 FLOAT2                 (32 bytes)
//   2: layout 1, TEXCOORD1 FLOAT2                                       (40 bytes)
//   3: POSITION FLOAT3, NORMAL FLOAT3, TANGENT FLOAT3, TEXCOORD0 FLOAT2 (44 bytes)
//   4: layout 3, TEXCOORD1 FLOAT2                                       (52 bytes)
const plat::VertexElement* standardLayout(bool hasTangent, bool hasSecondTexCoord);
