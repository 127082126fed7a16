/*
 * Tests the preview plate, the vertex cache built from a mesh object, the selection colouring and
 * the declaration scan. fillPreviewPlate fills a PmMeshObj; rebuildVertexCache then copies it into
 * a MeshCache with a model scale, packed per-vertex colours, face indices and adjacency.
 * updateVertexColors recolours the cached vertices from their flags. A later rebuild with false
 * keeps the scale that is already in the cache but clears the flags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh/color.h"
#include "mesh/mesh_cache.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/adjacency.h"

using namespace plat;

TEST(PreviewPlate, FillsMeshCacheAndScale) {
    PmMeshObj obj;
    obj.usesMaterialFiles = true;  // left as the last load set it
    ASSERT_TRUE(fillPreviewPlate(obj));
    EXPECT_TRUE(obj.usesMaterialFiles);
    ASSERT_TRUE(obj.mesh);
    EXPECT_EQ(obj.mesh->vertexCount(), 8u);
    EXPECT_EQ(obj.mesh->faceCount(), 4u);
    EXPECT_EQ(obj.materialCount, 1u);
    EXPECT_TRUE(obj.xMaterials[0].hasTextureFile);
    EXPECT_EQ(obj.xMaterials[0].textureFile, "");
    EXPECT_FLOAT_EQ(obj.boundingRadius, std::sqrt(2.0f));

    MeshCache cache;
    ASSERT_TRUE(rebuildVertexCache(obj, cache, true));
    EXPECT_EQ(cache.vertexCount, 8);
    EXPECT_EQ(cache.faceCount, 4);
    // The expected value equals 80 / sqrt(2). Together with the infinite scale for a zero radius
    // in the next test, this shows the scale acts as a constant divided by the bounding radius.
    EXPECT_NEAR(cache.modelScale, 56.5685f, 1e-3f);
    EXPECT_EQ(cache.vertexCache[5].tangent[0], -1.0f);
    // packColor(1, 1, 1, 0.5f) is 0x7FFFFFFF (see the Color test), so vertex 5 is white at half
    // alpha.
    EXPECT_EQ(cache.vertexCache[5].colour, packColor(1, 1, 1, 0.5f));
    EXPECT_EQ(cache.faceIndices[6], 6u);
    // Front faces 0 and 1 share their diagonal 2-0; the back faces share 4-6.
    EXPECT_EQ(cache.adjacency[0 * 3 + 2], 1u);
    EXPECT_EQ(cache.adjacency[1 * 3 + 2], 0u);

    cache.vertexCache[0].flags = kVertexSelected;
    updateVertexColors(cache);
    // These constants are packColor(0.4, 1, 0.2, 1) for the selected vertex 0 and packColor(1,
    // 0.5, 0, 1) for the unselected vertex 1, as the Color test confirms.
    EXPECT_EQ(cache.vertexCache[0].colour, 0xFF66FF33u);
    EXPECT_EQ(cache.vertexCache[1].colour, 0xFFFF7F00u);

    float oldScale = cache.modelScale;
    cache.modelScale = 3.0f;
    ASSERT_TRUE(rebuildVertexCache(obj, cache, false));  // edits keep the zoom
    EXPECT_EQ(cache.modelScale, 3.0f);
    EXPECT_EQ(cache.vertexCache[0].flags, 0u);  // a rebuild clears the selection
    (void)oldScale;
}

// A zero bounding radius is not refused: the rebuild still succeeds, and the scale comes out as
// infinity instead of failing.
TEST(MeshCache, AllVerticesAtOriginGiveInfiniteScale) {
    PmMeshObj obj;
    obj.mesh = MeshBuffer::create(1, 3, kMeshManaged, standardLayout(false, false));
    obj.computeBoundingRadius();
    MeshCache cache;
    ASSERT_TRUE(rebuildVertexCache(obj, cache, true));
    EXPECT_TRUE(std::isinf(cache.modelScale));
}

TEST(DeclarationScan, UsageTable) {
    struct Case {
        const char* name;
        std::vector<VertexElement> decl;
        bool tangent, second, normal, tex, unsupported;
    };
    const VertexElement pos = {0, 0, DeclFloat3, 0, UsagePosition, 0};
    // An empty decl stands for the full layout 4 (tangent and second texcoord). A float3 texcoord
    // counts as neither a texcoord nor unsupported, a float4 normal counts as unsupported, and a
    // tangent at usage index 1 still sets hasTangent.
    const Case cases[] = {
        {"layout 4", {}, true, true, true, true, false},
        {"position only", {pos}, false, false, false, false, false},
        {"colour", {pos, {0, 12, DeclColor, 0, UsageColor, 0}}, false, false, false, false, true},
        {"texcoord float3", {pos, {0, 12, DeclFloat3, 0, UsageTexCoord, 0}}, false, false, false, false, false},
        {"normal float4", {pos, {0, 12, DeclFloat4, 0, UsageNormal, 0}}, false, false, false, false, true},
        {"tangent index 1", {pos, {0, 12, DeclFloat3, 0, UsageTangent, 1}}, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        std::vector<VertexElement> d = c.decl;
        if (d.empty()) {
            const VertexElement* l4 = standardLayout(true, true);
            d.assign(l4, l4 + declLength(l4));
        }
        // The case tables and declLength leave out the terminator, so kDeclEnd has to be appended
        // for scanDeclaration to find where the declaration ends.
        d.push_back(kDeclEnd);
        DeclarationScan s = scanDeclaration(d.data());
        EXPECT_EQ(s.hasTangent, c.tangent) << c.name;
        EXPECT_EQ(s.hasSecondTexCoord, c.second) << c.name;
        EXPECT_EQ(s.hasNormal, c.normal) << c.name;
        EXPECT_EQ(s.hasTexCoord, c.tex) << c.name;
        EXPECT_EQ(s.hasUnsupported, c.unsupported) << c.name;
    }
}
