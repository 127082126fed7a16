/*
 * Answers questions about a vertex declaration array: its length up to the end marker, the byte
 * size of each element type and of one stream's vertex, whether it follows the container's rules,
 * where a usage sits, and printable names. declLength is the one scan for the end marker, and the
 * other scanning functions treat its -1 as an unusable declaration.
 */
#include "vertex_decl.h"

namespace plat {

uint32_t declTypeSize(uint8_t type) {
    // Indexed by DeclType value. Unused and anything past it get 0 through the range check below.
    static const uint8_t sizes[DeclUnused] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < DeclUnused ? sizes[type] : 0;
}

int declLength(const VertexElement* decl) {
    // Reads at most kMaxDeclElements entries, so the array must be that long unless the marker
    // comes earlier.
    for (int i = 0; i < kMaxDeclElements; ++i)
        if (isDeclEnd(decl[i])) return i;
    return -1;
}

uint32_t declVertexSize(const VertexElement* decl, uint32_t stream) {
    int n = declLength(decl);
    if (n < 0) return 0;
    uint32_t size = 0;
    for (int i = 0; i < n; ++i) {
        // The size is the furthest end, not a sum, so gaps are allowed: one element of size 12 at
        // offset 12 gives 24.
        if (decl[i].stream != stream) continue;
        uint32_t end = uint32_t(decl[i].offset) + declTypeSize(decl[i].type);
        if (end > size) size = end;
    }
    return size;
}

bool declIsValid(const VertexElement* decl, const char** reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    int n = declLength(decl);
    if (n < 0) return fail("declaration has no end marker");
    for (int i = 0; i < n; ++i) {
        const VertexElement& e = decl[i];
        if (e.stream != 0) return fail("element outside stream 0");
        if (e.type >= DeclUnused) return fail("element of unknown type");
        if (e.usage > UsageSample) return fail("element of unknown usage");
        // The first repeated (usage, usageIndex) pair fails the whole declaration.
        for (int j = 0; j < i; ++j)
            if (decl[j].usage == e.usage && decl[j].usageIndex == e.usageIndex)
                return fail("two elements with the same usage and index");
    }
    return true;
}

int declFind(const VertexElement* decl, uint8_t usage, uint8_t usageIndex) {
    int n = declLength(decl);
    // With no end marker n is -1, so the loop is skipped and -1 is returned.
    for (int i = 0; i < n; ++i)
        if (decl[i].usage == usage && decl[i].usageIndex == usageIndex) return i;
    return -1;
}

const char* declTypeName(uint8_t type) {
    static const char* names[] = {"FLOAT1",  "FLOAT2",   "FLOAT3",   "FLOAT4",    "D3DCOLOR", "UBYTE4",
                                  "SHORT2",  "SHORT4",   "UBYTE4N",  "SHORT2N",   "SHORT4N",  "USHORT2N",
                                  "USHORT4N", "UDEC3",   "DEC3N",    "FLOAT16_2", "FLOAT16_4", "UNUSED"};
    // The table has one entry per DeclType including Unused, hence <= rather than <.
    return type <= DeclUnused ? names[type] : "UNKNOWN";
}

const char* declUsageName(uint8_t usage) {
    static const char* names[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",    "PSIZE",
                                  "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                  "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    return usage <= UsageSample ? names[usage] : "UNKNOWN";
}

}  // namespace plat
