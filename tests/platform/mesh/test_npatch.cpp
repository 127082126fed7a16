#include <gtest/gtest.h>

#include <cmath>

#include "ops_fixtures.h"
#include "platform/mesh/npatch.h"

using namespace plat;

namespace {

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

const opsfix::Vtx& vtx(const MeshBuffer& m, uint32_t v) {
    return *reinterpret_cast<const opsfix::Vtx*>(m.vertices() + size_t(v) * m.vertexSize());
}

}  // namespace

TEST(NPatch, SegmentCountsRoundToNearestHalvesUp) {
    const struct {
        float in;
        uint32_t out;
    } cases[] = {{-1, 0}, {0.49f, 0}, {0.5f, 1}, {1, 1}, {1.49f, 1}, {1.5f, 2}, {2, 2}, {2.49f, 2},
                 {3.7f, 4}, {256.4f, 256}, {256.5f, 0}, {NAN, 0}, {INFINITY, 0}};
    for (const auto& c : cases) EXPECT_EQ(npatchSegmentCount(c.in), c.out) << c.in;
}

TEST(NPatch, ClosedMeshesStayClosedAcrossSeamsAndHardEdges) {
    // The cube: every edge hard and a seam, so edges stay straight and every side
    // flat. The sphere: a seam column with equal normals on both sides, so its
    // edges curve, the same way on both sides.
    const opsfix::Mesh cube = opsfix::splitCube(), sphere = opsfix::seamSphere(12, 6);
    for (const opsfix::Mesh* m : {&cube, &sphere})
        for (float segments : {1.0f, 2.0f, 3.0f, 4.6f})
            for (bool quadratic : {true, false}) {
                SCOPED_TRACE(testing::Message() << (m == &cube ? "cube" : "sphere") << " segments " << segments
                                                << (quadratic ? " quadratic" : " linear"));
                auto in = opsfix::toBuffer(*m);
                NPatchResult r = tessellateNPatches(*in, segments, quadratic);
                ASSERT_TRUE(r.ok) << r.error;
                const uint32_t n = npatchSegmentCount(segments);
                const MeshBuffer& out = *r.mesh;
                EXPECT_EQ(r.segments, n);
                EXPECT_EQ(out.faceCount(), in->faceCount() * n * n);
                EXPECT_LT(opsfix::maxIndex(out), out.vertexCount());
                EXPECT_EQ(opsfix::openEdges(out), 0u);
                for (uint32_t v = 0; v < out.vertexCount(); ++v) {
                    const opsfix::Vtx& x = vtx(out, v);
                    EXPECT_NEAR(length3(x.normal), 1.0f, 1e-5f);
                    if (m == &cube) {
                        const float big = std::max({std::fabs(x.pos[0]), std::fabs(x.pos[1]), std::fabs(x.pos[2])});
                        EXPECT_NEAR(big, 1.0f, 1e-6f) << "vertex " << v << " left the cube's surface";
                    }
                }
                // The input's vertices come first, unchanged.
                EXPECT_EQ(std::memcmp(out.vertices(), in->vertices(), in->vertexCount() * 32), 0);
            }
}

TEST(NPatch, CurvedPatchesApproachTheSurfaceTheNormalsDescribe) {
    // On a coarse sphere the flat midpoints of the edges sit well inside the unit
    // sphere; the patch's points, built from the true normals, come much closer.
    auto in = opsfix::toBuffer(opsfix::seamSphere(8, 4));
    NPatchResult flat = tessellateNPatches(*in, 4, true);
    ASSERT_TRUE(flat.ok);
    double worst = 0;
    for (uint32_t v = in->vertexCount(); v < flat.mesh->vertexCount(); ++v)
        worst = std::max(worst, std::fabs(1.0 - length3(vtx(*flat.mesh, v).pos)));
    EXPECT_LT(worst, 0.1);  // flat facets of this sphere reach 0.29 inside

    // A seam whose two sides' normals differ in the last places, as exporters
    // write them, is still curved (and still closed).
    opsfix::Mesh rounded = opsfix::seamSphere(8, 4);
    for (size_t v = 8; v < rounded.v.size(); v += 9) rounded.v[v].normal[1] += 2e-7f;
    NPatchResult seam = tessellateNPatches(*opsfix::toBuffer(rounded), 4, true);
    ASSERT_TRUE(seam.ok);
    EXPECT_EQ(opsfix::openEdges(*seam.mesh), 0u);
    for (uint32_t v = 0; v < seam.mesh->vertexCount(); ++v) {
        const float* p = vtx(*seam.mesh, v).pos;
        if (p[2] == 0 && p[0] > 0) {
            EXPECT_LT(std::fabs(1.0 - length3(p)), 0.01) << "seam point " << v;
        }
    }

    // Other elements: texture coordinates blend linearly (the midpoint of an edge
    // is the mean of its ends).
    auto quad = opsfix::toBuffer(opsfix::grid(2, 2));
    NPatchResult q = tessellateNPatches(*quad, 2, false);
    ASSERT_TRUE(q.ok);
    for (uint32_t v = 4; v < q.mesh->vertexCount(); ++v) {
        const opsfix::Vtx& x = vtx(*q.mesh, v);
        EXPECT_FLOAT_EQ(x.uv[0], x.pos[0]);
        EXPECT_FLOAT_EQ(x.uv[1], x.pos[1]);
    }
}

TEST(NPatch, ColoursAndIndicesBlendOrComeFromTheNearestCorner) {
    static const VertexElement decl[] = {
        {0, 0, DeclFloat3, 0, UsagePosition, 0},
        {0, 12, DeclColor, 0, UsageColor, 0},
        {0, 16, DeclUByte4, 0, UsageBlendIndices, 0},
        kDeclEnd,
    };
    auto m = MeshBuffer::create(1, 3, 0, decl);
    struct V {
        float p[3];
        uint8_t colour[4];
        uint8_t bones[4];
    } verts[3] = {{{0, 0, 0}, {0, 0, 0, 255}, {1, 1, 1, 1}},
                  {{1, 0, 0}, {200, 100, 50, 255}, {2, 2, 2, 2}},
                  {{0, 1, 0}, {0, 0, 0, 255}, {3, 3, 3, 3}}};
    std::memcpy(m->lockVertices(), verts, sizeof verts);
    m->unlockVertices();
    const uint16_t idx[3] = {0, 1, 2};
    std::memcpy(m->lockIndices(), idx, sizeof idx);
    m->unlockIndices();
    NPatchResult r = tessellateNPatches(*m, 2, true);  // no normals: flat patch
    ASSERT_TRUE(r.ok) << r.error;
    for (uint32_t v = 3; v < r.mesh->vertexCount(); ++v) {
        const V& x = reinterpret_cast<const V*>(r.mesh->vertices())[v];
        EXPECT_EQ(x.p[2], 0.0f);
        const bool onEdge01 = x.p[1] == 0;  // between vertex 0 and vertex 1
        EXPECT_EQ(x.colour[0], onEdge01 || x.p[0] > 0 ? 100 : 0);
        EXPECT_EQ(x.colour[3], 255);
        EXPECT_TRUE(x.bones[0] >= 1 && x.bones[0] <= 3 && x.bones[0] == x.bones[3]);
    }
}

TEST(NPatch, RefusesWhatCannotBeStored) {
    // 65535 vertices at most with 16-bit indices: a 100 x 100 grid at 4 segments
    // needs about 158000.
    auto grid = opsfix::grid(100, 100);
    auto small = opsfix::toBuffer(grid);
    NPatchResult refused = tessellateNPatches(*small, 4, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.mesh);
    EXPECT_NE(refused.error.find("65535"), std::string::npos);
    NPatchResult wide = tessellateNPatches(*opsfix::toBuffer(grid, true), 4, true);
    ASSERT_TRUE(wide.ok) << wide.error;
    EXPECT_GT(wide.mesh->vertexCount(), 65535u);

    EXPECT_FALSE(tessellateNPatches(*small, 0.3f, true).ok);
    EXPECT_FALSE(tessellateNPatches(*small, NAN, true).ok);
    grid.idx[4] = 10000;
    EXPECT_FALSE(tessellateNPatches(*opsfix::toBuffer(grid), 2, true).ok);

    // NaN and repeated corners are tessellated like any face.
    opsfix::Mesh odd = opsfix::grid(3, 3);
    odd.v[4].pos[0] = NAN;
    odd.idx.insert(odd.idx.end(), {0, 0, 1, 2, 2, 2});
    auto oddMesh = opsfix::toBuffer(odd);
    NPatchResult r = tessellateNPatches(*oddMesh, 3, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mesh->faceCount(), oddMesh->faceCount() * 9);
    EXPECT_LT(opsfix::maxIndex(*r.mesh), r.mesh->vertexCount());
}
