/*
 * Checks that createSphere builds a closed, outward-facing sphere with the expected counts, layout
 * and flags, and that it refuses bad parameters. Each vertex is read as six floats through
 * positionOf: position first, then normal. Generated adjacency confirms the sphere is closed, and
 * validateMesh confirms it is usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/mesh/adjacency.h"
#include "platform/mesh/sphere.h"
#include "platform/mesh/validate.h"

using namespace plat;

namespace {
// The 24-byte stride is fixed here; it matches the vertexSize checked below, so a layout change
// must update both.
void positionOf(const MeshBuffer& m, uint32_t v, float out[6]) { std::memcpy(out, m.vertices() + size_t(v) * 24, 24); }
}  // namespace

TEST(Sphere, ShapeCountsAndWinding) {
    // The background sphere and a light shape, plus the smallest sphere there is.
    struct Case {
        float radius;
        uint32_t slices, stacks;
    } cases[] = {{20.0f, 16, 13}, {3.35f, 16, 8}, {1.0f, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slices << "x" << c.stacks);
        std::string error;
        auto m = createSphere(c.radius, c.slices, c.stacks, kMeshManaged, &error);
        ASSERT_TRUE(m) << error;
        // Two poles plus one ring of slices per inner stack. For example, 16x13 gives 2 + 16 * 12
        // = 194 vertices and 384 faces, and the smallest sphere, 3x2, gives 5 vertices and 6
        // faces.
        EXPECT_EQ(m->vertexCount(), 2 + c.slices * (c.stacks - 1));
        EXPECT_EQ(m->faceCount(), 2 * c.slices * (c.stacks - 1));
        EXPECT_FALSE(m->has32BitIndices());
        EXPECT_EQ(m->options(), uint32_t(kMeshManaged));
        EXPECT_EQ(m->vertexSize(), 24u);
        EXPECT_EQ(declFind(m->declaration(), UsageNormal, 0), 1);

        // Poles are single vertices on z: first +z, last -z.
        float top[6], bottom[6];
        positionOf(*m, 0, top);
        positionOf(*m, m->vertexCount() - 1, bottom);
        // Exact equality: the poles must sit exactly on the z axis at the radius, not merely close
        // to it.
        EXPECT_EQ(top[2], c.radius);
        EXPECT_EQ(bottom[2], -c.radius);

        for (uint32_t v = 0; v < m->vertexCount(); ++v) {
            float d[6];
            positionOf(*m, v, d);
            float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            EXPECT_NEAR(r, c.radius, c.radius * 1e-6f);
            // Each normal must be the unit radial direction, which is the position divided by the
            // radius.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[3 + k], d[k] / c.radius, 1e-6f);
        }
        // Outside is the front: cross(p1 - p0, p2 - p0) points away from the centre.
        for (uint32_t f = 0; f < m->faceCount(); ++f) {
            float p[3][6];
            for (int k = 0; k < 3; ++k) positionOf(*m, m->index(f, k), p[k]);
            float e1[3], e2[3], centre[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = p[1][k] - p[0][k];
                e2[k] = p[2][k] - p[0][k];
                // This is three times the centroid; the positive scale does not change the sign of
                // the dot product below.
                centre[k] = p[0][k] + p[1][k] + p[2][k];
            }
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0f) << "face " << f;
        }
        // Closed and clean.
        std::vector<uint32_t> adj;
        ASSERT_TRUE(generateAdjacency(*m, kAdjacencyEpsilon, adj));
        // Every edge has a neighbour, so the mesh has no open border.
        for (uint32_t a : adj) EXPECT_NE(a, kNoNeighbour);
        ValidationResult valid = validateMesh(*m, adj.data());
        EXPECT_TRUE(valid.usable);
        EXPECT_EQ(valid.report, "");
    }
}

TEST(Sphere, RejectsWhatCannotBeBuilt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float radius;
        uint32_t slices, stacks;
        const char* reason;
    } cases[] = {
        {1, 2, 5, "slices"},         {1, 5, 1, "stacks"},          {0, 5, 5, "radius"},
        {-1, 5, 5, "radius"},        {nan, 5, 5, "radius"},        {1, 65534, 2, "65535"},
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, "65535"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(createSphere(c.radius, c.slices, c.stacks, 0, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // 65535 vertices is the largest a 16-bit mesh can hold, and it is accepted.
    auto largest = createSphere(1, 65533, 2, kMeshIndex32);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->vertexCount(), 65535u);
    EXPECT_FALSE(largest->has32BitIndices());
}
