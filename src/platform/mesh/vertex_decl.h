// Vertex declarations: the description of one interleaved vertex stream.
//
// A declaration is an array of VertexElement closed by kDeclEnd (stream 0xFF,
// type DeclType::Unused). At most kMaxDeclElements entries, end marker included.
// The numeric values of DeclType, DeclMethod and DeclUsage are the ones stored in
// .x files (DeclData), so they must never be renumbered.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

enum DeclType : uint8_t {
    DeclFloat1 = 0,
    DeclFloat2 = 1,
    DeclFloat3 = 2,
    DeclFloat4 = 3,
    DeclColor = 4,     // packed 32-bit ARGB, stored B, G, R, A in memory
    DeclUByte4 = 5,
    DeclShort2 = 6,
    DeclShort4 = 7,
    DeclUByte4N = 8,
    DeclShort2N = 9,
    DeclShort4N = 10,
    DeclUShort2N = 11,
    DeclUShort4N = 12,
    DeclUDec3 = 13,
    DeclDec3N = 14,
    DeclFloat16x2 = 15,
    DeclFloat16x4 = 16,
    DeclUnused = 17,   // only in the end marker
};

enum DeclMethod : uint8_t { DeclMethodDefault = 0 };

enum DeclUsage : uint8_t {
    UsagePosition = 0,
    UsageBlendWeight = 1,
    UsageBlendIndices = 2,
    UsageNormal = 3,
    UsagePSize = 4,
    UsageTexCoord = 5,
    UsageTangent = 6,
    UsageBinormal = 7,
    UsageTessFactor = 8,
    UsagePositionT = 9,
    UsageColor = 10,
    UsageFog = 11,
    UsageDepth = 12,
    UsageSample = 13,
};

struct VertexElement {
    uint16_t stream;
    uint16_t offset;     // bytes from the start of a vertex
    uint8_t type;        // DeclType
    uint8_t method;      // DeclMethod
    uint8_t usage;       // DeclUsage
    uint8_t usageIndex;
};

inline bool operator==(const VertexElement& a, const VertexElement& b) {
    return a.stream == b.stream && a.offset == b.offset && a.type == b.type && a.method == b.method &&
           a.usage == b.usage && a.usageIndex == b.usageIndex;
}
inline bool operator!=(const VertexElement& a, const VertexElement& b) { return !(a == b); }

constexpr VertexElement kDeclEnd = {0xFF, 0, DeclUnused, 0, 0, 0};
constexpr int kMaxDeclElements = 65;  // end marker included

// True for the end marker (stream 0xFF and type Unused).
inline bool isDeclEnd(const VertexElement& e) { return e.stream == 0xFF && e.type == DeclUnused; }

// Size in bytes of one element of the given type; 0 for Unused or an unknown type.
uint32_t declTypeSize(uint8_t type);

// Number of elements before the end marker; -1 when there is none within kMaxDeclElements.
int declLength(const VertexElement* decl);

// Vertex size in bytes of one stream: the largest offset + size of its elements.
// 0 when the declaration has no end marker within kMaxDeclElements.
uint32_t declVertexSize(const VertexElement* decl, uint32_t stream);

// Checks what the mesh container relies on: an end marker within the limit, every
// element in stream 0 with a known type, inside the vertex, no two elements with
// the same usage and usage index. Writes a short reason on failure when asked.
bool declIsValid(const VertexElement* decl, const char** reason = nullptr);

// Index of the element with this usage and usage index, or -1.
int declFind(const VertexElement* decl, uint8_t usage, uint8_t usageIndex);

// Short names for reports and the command-line tool ("FLOAT3", "TEXCOORD").
const char* declTypeName(uint8_t type);
const char* declUsageName(uint8_t usage);

}  // namespace plat
