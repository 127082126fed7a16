#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../platform/mesh/tangent_fixtures.h"
#include "edit/compute_normals.h"
#include "edit/compute_tangents.h"
#include "mesh/vertex_access.h"

using fixtures::FrameMesh;

namespace {

// A loaded mesh as the editor holds it: mesh in layout 1 (no tangent) or 3,
// working copy rebuilt, every other vertex selected, and the messages shown.
struct Editor {
    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    std::vector<std::pair<std::string, std::string>> shown;

    explicit Editor(const FrameMesh& m, bool withTangent, bool secondTexCoord = false, bool index32 = false) {
        auto layout3 = m.toBuffer(index32);
        obj.mesh = layout3->clone(layout3->options(), standardLayout(withTangent, secondTexCoord));
        obj.materialCount = 1;
        obj.computeBoundingRadius();
        flags.hasTangent = withTangent;
        flags.hasSecondTexCoord = secondTexCoord;
        rebuildVertexCache(obj, cache, true);
        for (size_t i = 0; i < cache.vertexCache.size(); i += 2) cache.vertexCache[i].flags = kVertexSelected;
    }
    EditContext context() {
        return EditContext{obj, cache, flags, [this](const char* text, const char* caption) { shown.emplace_back(text, caption); }};
    }
    const plat::MeshBuffer& mesh() const { return *obj.mesh; }
    float* element(uint32_t v, uint8_t usage) const {
        int e = plat::declFind(mesh().declaration(), usage, 0);
        return e < 0 ? nullptr
                     : reinterpret_cast<float*>(const_cast<uint8_t*>(mesh().vertices()) + size_t(v) * mesh().vertexSize() +
                                                mesh().declaration()[e].offset);
    }
};

bool sameLayout(const plat::MeshBuffer& m, const plat::VertexElement* layout) {
    for (int i = 0;; ++i) {
        if (m.declaration()[i] != layout[i]) return false;
        if (plat::isDeclEnd(layout[i])) return true;
    }
}

FrameMesh cube() {
    fixtures::TestMesh c = fixtures::splitCube();
    FrameMesh m;
    const float zero[3] = {0, 0, 0};
    for (uint32_t v = 0; v < c.vertexCount(); ++v) m.add(c.p(v), zero, float(v % 2), float(v % 4 / 2));
    m.idx = c.idx;
    return m;
}

// The mirrored quad padded with unused vertices to `total`.
FrameMesh paddedQuad(uint32_t total) {
    FrameMesh m = fixtures::mirroredQuad();
    const float p[3] = {5, 5, 5}, n[3] = {0, 0, 1};
    while (m.vertexCount() < total) m.add(p, n, 0, 0);
    return m;
}

}  // namespace

TEST(ComputeNormalCommand, WritesMeshAndWorkingCopyAndKeepsTheSelection) {
    for (float normalEdge : {-1.01f, 0.5f}) {
        SCOPED_TRACE(normalEdge);
        Editor ed(cube(), true);
        std::vector<CachedVertex> before = ed.cache.vertexCache;
        EditContext ctx = ed.context();
        ComputeNormalParams p;
        p.normalEdgeThreshold = normalEdge;
        ASSERT_TRUE(computeNormals(ctx, p));
        EXPECT_TRUE(ed.shown.empty());
        ASSERT_EQ(ed.cache.vertexCache.size(), 24u);
        for (uint32_t v = 0; v < 24; ++v) {
            const CachedVertex& c = ed.cache.vertexCache[v];
            EXPECT_EQ(std::memcmp(c.normal, ed.element(v, plat::UsageNormal), 12), 0);
            EXPECT_NEAR(std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] + c.normal[2] * c.normal[2]), 1.0f, 1e-5f);
            EXPECT_EQ(c.flags, before[v].flags);
            EXPECT_EQ(std::memcmp(c.position, before[v].position, 12), 0);
            EXPECT_EQ(c.colour, before[v].colour);
            // Defaults: the three copies of a corner share the corner's direction.
            float expected = normalEdge < -1 ? 0.57735026f : 1.0f;
            EXPECT_NEAR(std::fabs(c.normal[0]) + std::fabs(c.normal[1]) + std::fabs(c.normal[2]),
                        normalEdge < -1 ? 3 * expected : 1.0f, 1e-5f);
        }
    }
}

TEST(ComputeNormalCommand, FailureShowsErrorAndKeepsTheWorkingCopy) {
    FrameMesh m = cube();
    m.idx[5] = 99;  // a face past the vertex count
    Editor ed(m, true);
    std::vector<CachedVertex> before = ed.cache.vertexCache;
    EditContext ctx = ed.context();
    EXPECT_FALSE(computeNormals(ctx, ComputeNormalParams{}));
    ASSERT_EQ(ed.shown.size(), 1u);
    EXPECT_EQ(ed.shown[0], std::make_pair(std::string("Error"), std::string("Error")));
    EXPECT_EQ(std::memcmp(ed.cache.vertexCache.data(), before.data(), before.size() * sizeof(CachedVertex)), 0);
}

TEST(ComputeTangentCommand, AddsTheTangentLayoutSplitsAndRebuildsTheWorkingCopy) {
    struct Case {
        bool withTangent, secondTexCoord;
    } cases[] = {{false, false}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.withTangent) + std::to_string(c.secondTexCoord));
        Editor ed(fixtures::mirroredQuad(), c.withTangent, c.secondTexCoord);
        const float scale = ed.cache.modelScale;
        EditContext ctx = ed.context();
        ASSERT_TRUE(computeTangents(ctx, ComputeTangentParams{}));
        EXPECT_TRUE(ed.shown.empty());
        EXPECT_TRUE(ed.flags.hasTangent);
        EXPECT_TRUE(sameLayout(ed.mesh(), standardLayout(true, c.secondTexCoord)));
        // The mirrored corners are split; the working copy follows, selection cleared.
        ASSERT_EQ(ed.mesh().vertexCount(), 6u);
        ASSERT_EQ(ed.cache.vertexCount, 6);
        ASSERT_EQ(ed.cache.vertexCache.size(), 6u);
        EXPECT_EQ(ed.cache.faceCount, 2);
        EXPECT_EQ(ed.cache.modelScale, scale);
        for (uint32_t v = 0; v < 6; ++v) {
            const CachedVertex& cv = ed.cache.vertexCache[v];
            EXPECT_EQ(cv.flags, 0u);
            EXPECT_EQ(cv.colour, ed.cache.vertexCache[0].colour);
            EXPECT_EQ(std::memcmp(cv.tangent, ed.element(v, plat::UsageTangent), 12), 0);
            EXPECT_NEAR(std::fabs(cv.tangent[0]), 1.0f, 1e-6f) << v;
        }
    }
}

TEST(ComputeTangentCommand, RepairPassFillsWhatTheFrameLeftEmpty) {
    // Face 1's texture coordinates are all equal, so its vertices get no tangent
    // from the frame. Vertex 3 shares vertex 0's position and normal: the repair
    // pass gives it vertex 0's tangent; vertices 4 and 5 have no one to ask.
    FrameMesh m;
    const float n[3] = {0, 0, -1};
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0}, d[3] = {-1, 0, 0}, e[3] = {-1, -1, 0};
    m.add(a, n, 0, 0), m.add(b, n, 1, 0), m.add(c, n, 1, 1);
    m.add(a, n, 3, 3), m.add(d, n, 3, 3), m.add(e, n, 3, 3);
    m.idx = {0, 2, 1, 3, 5, 4};
    for (bool fix : {true, false}) {
        SCOPED_TRACE(fix);
        Editor ed(m, false);
        EditContext ctx = ed.context();
        ComputeTangentParams p;
        p.extraFix = fix;
        ASSERT_TRUE(computeTangents(ctx, p));
        ASSERT_EQ(ed.mesh().vertexCount(), 6u);
        EXPECT_NEAR(ed.cache.vertexCache[0].tangent[0], 1.0f, 1e-6f);
        EXPECT_NEAR(ed.cache.vertexCache[3].tangent[0], fix ? 1.0f : 0.0f, 1e-6f);
        EXPECT_EQ(ed.cache.vertexCache[4].tangent[0], 0.0f);
    }
}

TEST(ComputeTangentCommand, RefusalShowsErrorAndKeepsTheClone) {
    // Two splits cannot fit a 16-bit mesh of 65534 vertices.
    Editor ed(paddedQuad(65534), false);
    const int32_t vertices = ed.cache.vertexCount;
    EditContext ctx = ed.context();
    EXPECT_FALSE(computeTangents(ctx, ComputeTangentParams{}));
    ASSERT_EQ(ed.shown.size(), 1u);
    EXPECT_EQ(ed.shown[0], std::make_pair(std::string("Error"), std::string("Error")));
    // The layout copy stays the mesh, with zero tangents; the working copy is not rebuilt.
    EXPECT_TRUE(ed.flags.hasTangent);
    EXPECT_TRUE(sameLayout(ed.mesh(), standardLayout(true, false)));
    EXPECT_EQ(ed.mesh().vertexCount(), 65534u);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(ed.element(v, plat::UsageTangent)[0], 0.0f);
    EXPECT_EQ(ed.cache.vertexCount, vertices);
    EXPECT_EQ(ed.cache.vertexCache[0].flags, kVertexSelected);

    // With 32-bit indices the frame may grow past 65535, but the working copy
    // (16-bit) could not follow: "Error" too, and the mesh is not replaced.
    Editor wide(paddedQuad(65534), false, false, true);
    EditContext wctx = wide.context();
    EXPECT_FALSE(computeTangents(wctx, ComputeTangentParams{}));
    ASSERT_EQ(wide.shown.size(), 1u);
    EXPECT_EQ(wide.shown[0].first, "Error");
    EXPECT_EQ(wide.mesh().vertexCount(), 65534u);
    EXPECT_EQ(wide.cache.vertexCount, 65534);
}

TEST(ComputeTangentOldCommand, InPlaceWithRepairAndTheSelectionSurvives) {
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        Editor ed(fixtures::mirroredQuad(), false);
        std::vector<CachedVertex> before = ed.cache.vertexCache;
        EditContext ctx = ed.context();
        ASSERT_TRUE(computeTangentsOld(ctx, wrap));
        EXPECT_TRUE(ed.shown.empty());
        EXPECT_TRUE(ed.flags.hasTangent);
        EXPECT_TRUE(sameLayout(ed.mesh(), standardLayout(true, false)));
        ASSERT_EQ(ed.mesh().vertexCount(), 4u);
        ASSERT_EQ(ed.cache.vertexCache.size(), 4u);
        // The shared corners cancel out under the fixed thresholds; the repair pass
        // rebuilds them from the one face whose mapping is not mirrored (u = 2y - x).
        // Wrapped, every texture difference of this quad is a whole period, so the
        // frame finds nothing, and the repair pass (which does not wrap) cannot
        // help vertex B, whose only face is mirrored.
        const float expected[2][4] = {{-1, 1, -1, -1}, {-1, 0, -1, -1}};
        for (uint32_t v = 0; v < 4; ++v) {
            const CachedVertex& c = ed.cache.vertexCache[v];
            EXPECT_EQ(c.flags, before[v].flags);
            EXPECT_EQ(c.colour, before[v].colour);
            EXPECT_EQ(std::memcmp(c.tangent, ed.element(v, plat::UsageTangent), 12), 0);
            EXPECT_NEAR(c.tangent[0], expected[wrap][v], 1e-6f) << v;
        }
    }
    // A mesh that had tangents is copied all the same (elements outside the layout dropped).
    Editor ed(fixtures::mirroredQuad(), true, true);
    EditContext ctx = ed.context();
    ASSERT_TRUE(computeTangentsOld(ctx, false));
    EXPECT_TRUE(sameLayout(ed.mesh(), standardLayout(true, true)));
}
