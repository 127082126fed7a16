/*
 * Tests how VertexDataAccessor finds an element in standard and hand-made declarations, how
 * colours are packed to and scaled in 32-bit ARGB, and PmMeshObj's bounding radius and clear.
 * CountingTexture and Lender count what clear releases, so repeated clears can be checked against
 * ownership.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh/color.h"
#include "mesh/mesh_obj.h"
#include "mesh/vertex_access.h"

using namespace plat;

TEST(VertexAccess, FindElementInStandardLayouts) {
    struct Case {
        bool tangent, second;
        uint8_t usage, index;
        int32_t offset, stride;
    };
    // The strides of standardLayout(tangent, second) are 32, 40, 44 and 52. A missing element
    // gives offset -1 and false, while the stride is still filled (44 for the tangent-only
    // layout).
    const Case cases[] = {
        {false, false, UsageTexCoord, 0, 24, 32}, {false, true, UsageTexCoord, 1, 32, 40},
        {true, false, UsageTangent, 0, 24, 44},   {true, false, UsageTexCoord, 1, -1, 44},
        {true, true, UsageTexCoord, 1, 44, 52},   {true, true, UsageNormal, 0, 12, 52},
    };
    for (const Case& c : cases) {
        VertexDataAccessor va;
        va.declaration = standardLayout(c.tangent, c.second);
        // Slot 3 is an arbitrary accessor slot. Offset and stride are stored per slot.
        EXPECT_EQ(va.findElement(3, c.usage, c.index), c.offset >= 0);
        EXPECT_EQ(va.offset[3], c.offset);
        EXPECT_EQ(va.stride[3], c.stride);
    }
}

TEST(VertexAccess, LaterDuplicateWinsAndMissingEndLeavesStrideZero) {
    VertexElement decl[kMaxDeclElements];
    decl[0] = {0, 0, DeclFloat3, 0, UsagePosition, 0};
    decl[1] = {0, 12, DeclFloat3, 0, UsageNormal, 0};
    decl[2] = {0, 24, DeclFloat3, 0, UsageNormal, 0};
    decl[3] = kDeclEnd;
    VertexDataAccessor va;
    va.declaration = decl;
    EXPECT_TRUE(va.findElement(0, UsageNormal, 0));
    // The scan keeps the last match, so the second normal at offset 24 wins. The stride is the end
    // of the last element, 24 + 12 = 36.
    EXPECT_EQ(va.offset[0], 24);
    EXPECT_EQ(va.stride[0], 36);

    // Every entry becomes a position at offset 0 with no kDeclEnd anywhere. The element is still
    // found, but the stride stays 0.
    for (auto& e : decl) e = {0, 0, DeclFloat3, 0, UsagePosition, 0};
    EXPECT_TRUE(va.findElement(1, UsagePosition, 0));
    EXPECT_EQ(va.stride[1], 0);
}

TEST(Color, PackAndScale) {
    // Channels are clamped to [0, 1] and truncated: 1.2 gives FF, -0.3 gives 00 and 0.5 gives 7F
    // (127.5 truncated). They are packed high to low as A, R, G, B.
    EXPECT_EQ(packColor(1.2f, -0.3f, 0.5f, 1.0f), 0xFFFF007Fu);
    EXPECT_EQ(packColor(1, 1, 1, 0.5f), 0x7FFFFFFFu);
    EXPECT_EQ(packColor(0.4f, 1.0f, 0.2f, 1.0f), 0xFF66FF33u);
    EXPECT_EQ(packColor(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
    EXPECT_EQ(packColor(NAN, 0, 0, 0), 0u);
    // Each channel is multiplied by its own factor, given in r, g, b, a order: R 0x40*2 = 0x80, G
    // 0x20*0.5 = 0x10, B 0x10*10 = 0xA0, A 0x80*0.5 = 0x40.
    EXPECT_EQ(scaleColor(0x80402010u, 2.0f, 0.5f, 10.0f, 0.5f), 0x408010A0u);
    // Negative results clamp to 0, and 255*0.999 = 254.7 truncates to FE. This gives A 00, R 00, G
    // FE, B FF.
    EXPECT_EQ(scaleColor(0xFFFFFFFFu, -1.0f, 0.999f, 1.0f, 0.0f), 0x0000FEFFu);
}

namespace {
// A counted texture that records its release, to check the mesh object gives
// back exactly what it owns.
struct CountingTexture : Texture {
    int* released;
    explicit CountingTexture(int* r) : released(r) {}
    ~CountingTexture() override { ++*released; }
    unsigned width() const override { return 1; }
    unsigned height() const override { return 1; }
};
struct Lender : MaterialLender {
    int given = 0;
    void giveBack(MaterialData*) override { ++given; }
    void retain(MaterialData*) override {}
};
}  // namespace

TEST(MeshObj, BoundingRadiusAndClear) {
    PmMeshObj obj;
    obj.computeBoundingRadius();
    // With no mesh, the radius is 0.
    EXPECT_EQ(obj.boundingRadius, 0.f);

    obj.mesh = MeshBuffer::create(1, 3, kMeshManaged, standardLayout(false, false));
    ASSERT_TRUE(obj.mesh);
    uint8_t* v = obj.mesh->lockVertices();
    const float pos[3][3] = {{1, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i) std::memcpy(v + i * 32, pos[i], 12);
    obj.mesh->unlockVertices();
    obj.computeBoundingRadius();
    // The radius is the largest distance from the origin. Here it comes from (1, 1, 0); the
    // bounding box centre would give about 1.118 instead.
    EXPECT_FLOAT_EQ(obj.boundingRadius, std::sqrt(2.0f));

    int released = 0;
    Lender lender;
    obj.renderSystem = &lender;
    obj.materialCount = 2;
    obj.materials.resize(2);
    obj.textures = {new CountingTexture(&released), nullptr};
    // The lender's own address stands in for a material pointer. Lender only counts giveBack calls
    // and never dereferences it.
    obj.materialDefs = {reinterpret_cast<MaterialData*>(&lender), nullptr};
    obj.xMaterials.resize(2);
    obj.clear();
    obj.clear();  // a second clear finds nothing to release
    // Only the non-null texture and material entries are released, once each. The second clear
    // releases nothing more.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(lender.given, 1);
    EXPECT_EQ(obj.mesh, nullptr);
    EXPECT_EQ(obj.materialCount, 0u);
    EXPECT_TRUE(obj.xMaterials.empty());
}
