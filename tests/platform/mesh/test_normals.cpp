#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh_fixtures.h"
#include "platform/mesh/normals.h"
#include "platform/mesh/sphere.h"

using namespace plat;
using fixtures::TestMesh;

namespace {

// Normals of a fixture, output filled with junk first so a vertex left unwritten shows.
std::vector<float> normalsOf(const TestMesh& m, const NormalOptions& opt = {}) {
    std::vector<float> n(m.pos.size(), 1234.5f);
    EXPECT_TRUE(computeNormals(m.idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), n.data(), 12, opt));
    return n;
}

float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void expectUnit(const std::vector<float>& n) {
    for (size_t v = 0; v < n.size() / 3; ++v) EXPECT_NEAR(length(&n[v * 3]), 1.0f, 1e-5f) << "vertex " << v;
}

}  // namespace

TEST(Normals, FlatQuadFacesMinusZ) {
    // The preview plate's front: clockwise faces toward -Z have normal (0, 0, -1).
    auto n = normalsOf(fixtures::quad());
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_NEAR(n[v * 3 + 0], 0.0f, 1e-6f);
        EXPECT_NEAR(n[v * 3 + 1], 0.0f, 1e-6f);
        EXPECT_NEAR(n[v * 3 + 2], -1.0f, 1e-6f);
    }
}

TEST(Normals, SmoothSurfacesAreRadialAcrossSeams) {
    // A closed sphere on shared vertices, and a UV sphere whose seam column and
    // poles are split vertices: both radial, the seam invisible.
    TestMesh shared;
    auto sphere = createSphere(2.0f, 16, 9, 0);
    ASSERT_TRUE(sphere);
    for (uint32_t v = 0; v < sphere->vertexCount(); ++v) {
        float p[3];
        std::memcpy(p, sphere->vertices() + size_t(v) * 24, 12);
        shared.addVertex(p[0], p[1], p[2]);
    }
    for (uint32_t f = 0; f < sphere->faceCount(); ++f) shared.addFace(sphere->index(f, 0), sphere->index(f, 1), sphere->index(f, 2));

    for (const TestMesh& m : {shared, fixtures::seamSphere(16, 9)}) {
        auto n = normalsOf(m);
        expectUnit(n);
        std::vector<bool> used(m.vertexCount());
        for (uint32_t i : m.idx) used[i] = true;
        for (uint32_t v = 0; v < m.vertexCount(); ++v)
            if (used[v]) {
                EXPECT_GT(dot(&n[v * 3], m.p(v)) / length(m.p(v)), 0.995f) << "vertex " << v;
            }
    }
    // Seam vertices (column 0 and column 16 of each row) get identical normals.
    // (Each pole row has one unused vertex, so rows 0 and 9 are left out.)
    TestMesh seam = fixtures::seamSphere(16, 9);
    auto n = normalsOf(seam);
    for (uint32_t r = 1; r < 9; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[(r * 17) * 3 + k], n[(r * 17 + 16) * 3 + k], 1e-6f) << "row " << r;
}

TEST(Normals, SplitCubeStaysHardUnlessTheCreaseAllowsIt) {
    TestMesh cube = fixtures::splitCube();
    auto n = normalsOf(cube);
    for (uint32_t f = 0; f < cube.faceCount(); ++f) {
        float fn[3];
        fixtures::faceNormal(cube, f, fn);
        for (int c = 0; c < 3; ++c) EXPECT_GT(dot(&n[cube.idx[f * 3 + c] * 3], fn), 0.99999f) << "face " << f;
    }
    // With a crease wider than 90 degrees the corners round off to the diagonal.
    NormalOptions round;
    round.creaseAngleDegrees = 100;
    n = normalsOf(cube, round);
    for (uint32_t v = 0; v < cube.vertexCount(); ++v)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::fabs(n[v * 3 + k]), 1 / std::sqrt(3.0f), 1e-4f);
}

TEST(Normals, AngleWeightingIgnoresHowAFaceIsSplit) {
    // A vertex where a square pyramid side is split into many thin triangles
    // keeps the same normal: weights follow corner angles, not face counts.
    TestMesh a, b;
    for (TestMesh* m : {&a, &b}) {
        m->addVertex(0, 0, 0);
        m->addVertex(1, 0, 0);
        m->addVertex(0, 1, 0);
        m->addVertex(0, 0, 1);
    }
    a.addFace(0, 1, 2);  // z = 0 plane
    a.addFace(0, 3, 1);  // y = 0 plane
    b.addFace(0, 3, 1);
    // The z = 0 side as five slivers fanning from vertex 0.
    uint32_t prev = 1;
    for (int i = 1; i <= 5; ++i) {
        float t = i / 5.0f;
        uint32_t next = i == 5 ? 2 : b.addVertex(1 - t, t, 0);
        b.addFace(0, prev, next);
        prev = next;
    }
    auto na = normalsOf(a), nb = normalsOf(b);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(na[k], nb[k], 1e-4f);
}

TEST(Normals, DegenerateInputGivesDefinedUnitNormals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Vertex 0..2: a zero-area face; 3..5 a face with a NaN corner; 6 unused
    // with a unit normal already set (kept); 7 unused with junk (gets 0,0,1).
    TestMesh m;
    m.pos = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, nan, 0, 0, 0, 1, 0, 5, 5, 5, 6, 6, 6};
    m.idx = {0, 1, 2, 3, 4, 5};
    std::vector<float> n(m.pos.size(), 1234.5f);
    n[18] = 0, n[19] = 1, n[20] = 0;
    ASSERT_TRUE(computeNormals(m.idx.data(), 2, m.pos.data(), 12, m.vertexCount(), n.data(), 12));
    for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
        EXPECT_EQ(n[v * 3], 0.0f);
        EXPECT_EQ(n[v * 3 + 1], 0.0f);
        EXPECT_EQ(n[v * 3 + 2], 1.0f);
    }
    EXPECT_EQ(n[19], 1.0f);

    // Out-of-range index: false and nothing written.
    m.idx[5] = 8;
    std::vector<float> untouched(m.pos.size(), 7.0f);
    EXPECT_FALSE(computeNormals(m.idx.data(), 2, m.pos.data(), 12, m.vertexCount(), untouched.data(), 12));
    for (float f : untouched) EXPECT_EQ(f, 7.0f);
    // No faces at all is fine.
    EXPECT_TRUE(computeNormals(m.idx.data(), 0, m.pos.data(), 12, m.vertexCount(), untouched.data(), 12));
}

TEST(Normals, MeshBufferWritesOnlyTheNormalElement) {
    TestMesh sphere = fixtures::seamSphere(10, 6);
    auto expected = normalsOf(sphere);
    for (bool wide : {false, true}) {
        auto m = sphere.toBuffer(wide);
        ASSERT_TRUE(computeNormals(*m));
        EXPECT_EQ(m->vertexCount(), sphere.vertexCount());
        EXPECT_EQ(m->faceCount(), sphere.faceCount());
        for (uint32_t v = 0; v < sphere.vertexCount(); ++v) {
            float data[8];
            std::memcpy(data, m->vertices() + size_t(v) * 32, sizeof data);
            EXPECT_EQ(std::memcmp(data, sphere.p(v), 12), 0);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(data[3 + k], expected[v * 3 + k]);
            EXPECT_EQ(data[6], float(v));
            EXPECT_EQ(data[7], 0.5f);
        }
        EXPECT_EQ(m->openLocks(), 0);
    }
    // Without a NORMAL element there is nothing to write.
    const VertexElement posOnly[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, kDeclEnd};
    auto bare = sphere.toBuffer()->clone(0, posOnly);
    uint64_t rev = bare->revision();
    EXPECT_FALSE(computeNormals(*bare));
    EXPECT_EQ(bare->revision(), rev);
}

TEST(Normals, ThousandsOfVerticesAtOnePointSmoothByDirection) {
    // 3000 separate triangles sharing one corner position (more than pairwise
    // smoothing takes on), half facing up and half facing down, tilted a little
    // each way: each corner at the shared point follows its own side only.
    TestMesh m;
    for (uint32_t i = 0; i < 3000; ++i) {
        float tilt = 0.2f * std::sin(float(i));
        uint32_t apex = m.addVertex(0, 0, 0);
        uint32_t b = m.addVertex(1, 0, tilt), c = m.addVertex(0, 1, 0);
        if (i % 2) m.addFace(apex, b, c);
        else m.addFace(apex, c, b);
    }
    auto n = normalsOf(m);
    expectUnit(n);
    for (uint32_t f = 0; f < m.faceCount(); ++f) {
        float fn[3];
        fixtures::faceNormal(m, f, fn);
        uint32_t apex = m.idx[f * 3];
        EXPECT_GT(dot(&n[apex * 3], fn), 0.9f) << "face " << f;
    }
}
