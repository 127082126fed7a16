#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../platform/mesh/ops_fixtures.h"
#include "edit/optimize_mesh.h"
#include "edit/reduce_mesh.h"
#include "edit/tessellate_mesh.h"
#include "mesh/color.h"
#include "mesh/vertex_access.h"
#include "edit_state.h"

using namespace plat;

namespace {

// A loaded mesh in layout 1 with its working copy, the zoom set apart from
// what a rebuild would compute, and vertex 0 selected.
struct Fixture : EditSession {
    explicit Fixture(const opsfix::Mesh& m) {
        obj.mesh = opsfix::toBuffer(m, false, standardLayout(false, false));
        uint32_t materials = 1;
        for (uint32_t a : m.attr) materials = std::max(materials, a + 1);
        obj.materialCount = materials;
        obj.materials.resize(materials);
        obj.xMaterials.resize(materials);
        obj.textures.assign(materials, nullptr);
        obj.materialDefs.assign(materials, nullptr);
        obj.computeBoundingRadius();
        EXPECT_TRUE(rebuildVertexCache(obj, cache, true));
        cache.modelScale = 3.5f;
        cache.vertexCache[0].flags |= kVertexSelected;
        updateVertexColors(cache);
    }

    // The working copy describes the live mesh, freshly rebuilt: no selection.
    void expectRebuilt() const {
        ASSERT_TRUE(obj.mesh);
        EXPECT_EQ(cache.vertexCount, int32_t(obj.mesh->vertexCount()));
        EXPECT_EQ(cache.faceCount, int32_t(obj.mesh->faceCount()));
        ASSERT_EQ(cache.faceIndices.size(), size_t(obj.mesh->faceCount()) * 3);
        for (size_t i = 0; i < cache.faceIndices.size(); ++i)
            ASSERT_EQ(cache.faceIndices[i], obj.mesh->index(uint32_t(i / 3), uint32_t(i % 3)));
        EXPECT_EQ(cache.adjacency.size(), cache.faceIndices.size());
        EXPECT_EQ(cache.modelScale, 3.5f);  // the zoom survives edits
        for (const CachedVertex& v : cache.vertexCache) {
            EXPECT_EQ(v.flags & kVertexSelected, 0u);
            EXPECT_EQ(v.colour, packColor(1.0f, 0.5f, 0.0f, 1.0f));
        }
    }
};

// A quad and the same quad turned over, on the same four vertices: the clean
// gives the back its own vertices and reports it.
opsfix::Mesh twoSidedQuad() {
    opsfix::Mesh m = opsfix::grid(2, 2);
    m.idx.insert(m.idx.end(), {0, 3, 1, 0, 2, 3});
    return m;
}

}  // namespace

TEST(OptimizeMeshCommand, ReplacesTheMeshAndRebuildsTheWorkingCopy) {
    opsfix::Mesh m = opsfix::seamSphere(16, 8);  // two unused pole vertices
    std::reverse(m.idx.begin(), m.idx.end());
    Fixture fx(m);
    const auto faces = opsfix::faceSet(*fx.obj.mesh);
    ASSERT_TRUE(optimizeMesh(fx.ctx));
    EXPECT_TRUE(fx.messages.empty());
    EXPECT_EQ(fx.obj.mesh->vertexCount(), uint32_t(m.v.size()) - 2);
    EXPECT_EQ(opsfix::faceSet(*fx.obj.mesh), faces);
    fx.expectRebuilt();

    // The clean's report comes first; the vertices it adds stay.
    Fixture sheet(twoSidedQuad());
    ASSERT_TRUE(optimizeMesh(sheet.ctx));
    ASSERT_EQ(sheet.messages.size(), 1u);
    EXPECT_EQ(sheet.messages[0].rfind("Mesh errors and warnings: ", 0), 0u) << sheet.messages[0];
    EXPECT_EQ(sheet.obj.mesh->vertexCount(), 8u);
    sheet.expectRebuilt();
}

TEST(ReduceMeshCommand, AimsAtRateTimesTheWorkingCopyTruncated) {
    const struct {
        int32_t count;
        double rate;
        uint32_t target;
    } cases[] = {{1001, 0.5, 500}, {1001, 0.0, 0}, {1001, -2.0, 0}, {1001, 1.0, 1001}, {1001, 7.0, 1001},
                 {10, 0.99, 9}, {65535, 0.3, 19660}, {0, 0.5, 0}};
    for (const auto& c : cases) EXPECT_EQ(reduceTarget(c.count, c.rate), c.target) << c.count << " x " << c.rate;

    Fixture fx(opsfix::seamSphere(32, 16));  // 561 vertices in the working copy, 2 unused
    ASSERT_EQ(fx.cache.vertexCount, 561);
    ASSERT_TRUE(reduceMesh(fx.ctx, 0.5));
    EXPECT_TRUE(fx.messages.empty());
    EXPECT_EQ(fx.obj.mesh->vertexCount(), 280u);
    EXPECT_EQ(opsfix::openEdges(*fx.obj.mesh), 0u);
    fx.expectRebuilt();

    // A target the mesh cannot reach is no failure: a flat sheet keeps its border.
    Fixture sheet(opsfix::grid(4, 4));
    ASSERT_TRUE(reduceMesh(sheet.ctx, 0.1));
    EXPECT_TRUE(sheet.messages.empty());
    EXPECT_EQ(sheet.obj.mesh->vertexCount(), 12u);  // the 12 border vertices
    sheet.expectRebuilt();
}

TEST(ReduceMeshCommand, FailureShowsErrorAndKeepsTheWorkingCopyTrueToTheMesh) {
    Fixture fx(opsfix::grid(5, 5));
    const auto faces = opsfix::faceSet(*fx.obj.mesh);
    EXPECT_FALSE(reduceMesh(fx.ctx, std::nan("")));
    EXPECT_EQ(fx.messages, std::vector<std::string>{"Error: Error"});
    EXPECT_EQ(opsfix::faceSet(*fx.obj.mesh), faces);  // the clean found nothing to do
    EXPECT_TRUE(fx.cache.vertexCache[0].flags & kVertexSelected);

    // Where the clean added vertices the cleaned mesh stays, and the working copy
    // is rebuilt to match it rather than left describing the old one.
    Fixture sheet(twoSidedQuad());
    EXPECT_FALSE(reduceMesh(sheet.ctx, INFINITY));
    ASSERT_EQ(sheet.messages.size(), 2u);
    EXPECT_EQ(sheet.messages[1], "Error: Error");
    EXPECT_EQ(sheet.obj.mesh->vertexCount(), 8u);
    sheet.expectRebuilt();
}

TEST(TessellateMeshCommand, SubdividesOrRefusesLeavingEverything) {
    Fixture fx(opsfix::splitCube());
    ASSERT_TRUE(tessellateMesh(fx.ctx, 2.0f, true));
    EXPECT_TRUE(fx.messages.empty());
    EXPECT_EQ(fx.obj.mesh->faceCount(), 48u);
    EXPECT_EQ(opsfix::openEdges(*fx.obj.mesh), 0u);
    fx.expectRebuilt();

    Fixture big(opsfix::grid(100, 100));
    const MeshBuffer* before = big.obj.mesh.get();
    for (float segments : {4.0f, 0.2f, 300.0f}) {
        big.messages.clear();
        EXPECT_FALSE(tessellateMesh(big.ctx, segments, false));
        EXPECT_EQ(big.messages, std::vector<std::string>{"Error: Error"});
        EXPECT_EQ(big.obj.mesh.get(), before);
        EXPECT_EQ(big.cache.vertexCount, 10000);
        EXPECT_TRUE(big.cache.vertexCache[0].flags & kVertexSelected);
    }
}

TEST(MeshCommands, DoNothingWithoutAMesh) {
    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    int shown = 0;
    EditContext ctx{obj, cache, flags, [&](const char*, const char*) { ++shown; }};
    EXPECT_FALSE(optimizeMesh(ctx));
    EXPECT_FALSE(reduceMesh(ctx, 0.5));
    EXPECT_FALSE(tessellateMesh(ctx, 2.0f, true));
    EXPECT_EQ(shown, 0);
}
