/*
 * Fills a VertexDataAccessor's per-slot offset and stride by scanning a vertex declaration. It
 * also hands out one of four fixed declarations chosen by the tangent and second-texture-set
 * flags.
 */
#include "vertex_access.h"

using namespace plat;

bool VertexDataAccessor::findElement(int slot, uint8_t usage, uint8_t usageIndex) {
    // The slot starts as not found, so a failed lookup leaves offset -1 and the method returns
    // false.
    stride[slot] = 0;
    offset[slot] = -1;
    for (int i = 0; i < kMaxDeclElements; ++i) {
        const VertexElement& e = declaration[i];
        if (isDeclEnd(e)) {
            stride[slot] = int32_t(declVertexSize(declaration, 0));
            break;
        }
        // A match does not stop the scan: it runs on to the end marker so the stride gets set, and
        // a later duplicate replaces an earlier one.
        if (e.usage == usage && e.usageIndex == usageIndex) offset[slot] = e.offset;
    }
    return offset[slot] >= 0;
}

namespace {
// Offsets step by element size: three floats take 12 bytes, so the normal starts at 12, the
// texture set at 24, and the vertex totals 32 bytes.
const VertexElement kLayout1[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
    kDeclEnd,
};
const VertexElement kLayout2[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
    {0, 32, DeclFloat2, 0, UsageTexCoord, 1},
    kDeclEnd,
};
const VertexElement kLayout3[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat3, 0, UsageTangent, 0},
    {0, 36, DeclFloat2, 0, UsageTexCoord, 0},
    kDeclEnd,
};
const VertexElement kLayout4[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat3, 0, UsageTangent, 0},
    {0, 36, DeclFloat2, 0, UsageTexCoord, 0},
    {0, 44, DeclFloat2, 0, UsageTexCoord, 1},
    kDeclEnd,
};
}  // namespace

const VertexElement* standardLayout(bool hasTangent, bool hasSecondTexCoord) {
    // The tangent flag picks between layouts 3/4 and 1/2; the second-texture-set flag then picks
    // within each pair.
    if (hasTangent) return hasSecondTexCoord ? kLayout4 : kLayout3;
    return hasSecondTexCoord ? kLayout2 : kLayout1;
}
