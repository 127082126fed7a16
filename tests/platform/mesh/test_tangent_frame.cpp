#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "mesh_fixtures.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/tangent_frame.h"
#include "tangent_fixtures.h"

using namespace plat;
using fixtures::FrameMesh;

namespace {

struct V3 {
    float x, y, z;
};
V3 at(const MeshBuffer& m, uint32_t v, uint32_t offset) {
    V3 r;
    std::memcpy(&r, m.vertices() + size_t(v) * m.vertexSize() + offset, 12);
    return r;
}
V3 normalOf(const MeshBuffer& m, uint32_t v) { return at(m, v, 12); }
V3 tangentOf(const MeshBuffer& m, uint32_t v) { return at(m, v, 24); }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len(V3 a) { return std::sqrt(dot(a, a)); }

TangentFrameRequest normalsRequest(float partial = -1.01f, float singular = -0.01f, float normal = -1.01f,
                                   uint32_t extra = 0) {
    TangentFrameRequest r;
    r.normalOut = 0;
    r.options = kTangentCalculateNormals | kTangentGenerateInPlace | extra;
    r.partialEdgeThreshold = partial, r.singularPointThreshold = singular, r.normalEdgeThreshold = normal;
    return r;
}
TangentFrameRequest tangentRequest(uint32_t options = 0, float partial = 0.01f, float singular = 0.10f,
                                   float normal = 0.01f) {
    TangentFrameRequest r;
    r.texCoordIn = 0, r.tangentOut = 0, r.options = options;
    r.partialEdgeThreshold = partial, r.singularPointThreshold = singular, r.normalEdgeThreshold = normal;
    return r;
}

// The split cube of mesh_fixtures.h in layout 3, normals zeroed, one texture
// square per side.
FrameMesh cube() {
    fixtures::TestMesh c = fixtures::splitCube();
    FrameMesh m;
    const float zero[3] = {0, 0, 0};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (uint32_t v = 0; v < c.vertexCount(); ++v) m.add(c.p(v), zero, uv[v % 4][0], uv[v % 4][1]);
    m.idx = c.idx;
    return m;
}

}  // namespace

TEST(TangentFrameNormals, DefaultsShareOneNormalPerJoinedPositionAndChangeNothingElse) {
    // The exporters' sphere: seam column and poles are separate vertices that the
    // adjacency joins, and with the dialog's defaults each such set gets one normal.
    FrameMesh s = fixtures::uvSphere(16, 9, 2.0f);
    auto mesh = s.toBuffer();
    auto before = s.toBuffer();
    std::vector<uint32_t> adj;
    ASSERT_TRUE(generateAdjacency(*mesh, kAdjacencyEpsilon, adj));
    TangentFrameResult r = computeTangentFrame(*mesh, adj.data(), normalsRequest());
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(mesh->vertexCount(), before->vertexCount());
    for (uint32_t v = 0; v < mesh->vertexCount(); ++v) {
        V3 n = normalOf(*mesh, v);
        EXPECT_NEAR(len(n), 1.0f, 1e-5f);
        // Everything but the normal is untouched.
        EXPECT_EQ(std::memcmp(mesh->vertices() + v * 44, before->vertices() + v * 44, 12), 0);
        EXPECT_EQ(std::memcmp(mesh->vertices() + v * 44 + 24, before->vertices() + v * 44 + 24, 20), 0);
        // Radial, and the seam twin (column 16 repeats column 0) has the very same bits.
        V3 p = at(*mesh, v, 0);
        EXPECT_GT(dot(n, p) / len(p), 0.99f) << v;
        // (Each pole has one unused vertex: 0 and 169.)
        if (v % 17 == 0 && v != 0 && v != 153) {
            EXPECT_EQ(std::memcmp(&n, mesh->vertices() + (v + 16) * 44 + 12, 12), 0) << v;
        }
    }
    // The 16 used vertices of a pole share one normal too.
    for (uint32_t c = 2; c < 17; ++c) EXPECT_EQ(std::memcmp(mesh->vertices() + 44 + 12, mesh->vertices() + c * 44 + 12, 12), 0);
    EXPECT_EQ(std::memcmp(mesh->indices(), before->indices(), mesh->faceCount() * 6), 0);
}

TEST(TangentFrameNormals, ThresholdsAndWeighting) {
    // Split cube corner: the defaults join the three sides' copies (the corner
    // direction), a normal-edge threshold above cos 90 degrees keeps the sides hard.
    struct Case {
        const char* name;
        float normalEdge;
        V3 expected;  // normal of vertex 0, on the +x side at (1, -1, -1)
    } cases[] = {
        {"defaults: one shared corner normal", -1.01f, {0.57735f, -0.57735f, -0.57735f}},
        {"hard edges", 0.5f, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = cube().toBuffer();
        ASSERT_TRUE(computeTangentFrame(*mesh, nullptr, normalsRequest(-1.01f, -0.01f, c.normalEdge)).ok);
        V3 n = normalOf(*mesh, 0);
        EXPECT_NEAR(n.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(n.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(n.z, c.expected.z, 1e-5f);
    }

    // Two faces on vertex 0, both with a right angle there: a big one facing -z
    // and a small one facing -x. By angle the normal bisects them, by area it
    // leans to the big face.
    FrameMesh m;
    const float z[3] = {0, 0, 0};
    const float o[3] = {0, 0, 0}, big1[3] = {0, 10, 0}, big2[3] = {10, 0, 0}, s1[3] = {0, 0, 1}, s2[3] = {0, 1, 0};
    m.add(o, z, 0, 0), m.add(big1, z, 0, 0), m.add(big2, z, 0, 0), m.add(s1, z, 0, 0), m.add(s2, z, 0, 0);
    m.idx = {0, 1, 2, 0, 3, 4};
    for (bool byArea : {false, true}) {
        auto mesh = m.toBuffer();
        ASSERT_TRUE(computeTangentFrame(*mesh, nullptr,
                                        normalsRequest(-1.01f, -0.01f, -1.01f, byArea ? uint32_t(kTangentWeightByArea) : 0u)).ok);
        V3 n = normalOf(*mesh, 0);
        if (!byArea) {
            EXPECT_NEAR(n.x, n.z, 1e-6f);
        } else {
            EXPECT_LT(std::fabs(n.x) * 50, std::fabs(n.z));
        }
        EXPECT_LT(n.z, 0.0f);
    }
}

TEST(TangentFrameNormals, CancellingAndSingularGroupsFallBackToEachVertexsOwnFaces) {
    // The preview plate: front (toward -z) and back (toward +z) copies at the same
    // positions, joined by the adjacency at the rim. Their sum vanishes, so each
    // side keeps its own normal instead of sharing a meaningless one. A singular
    // threshold above the sum's share (the cube corner's 0.577) does the same there.
    fixtures::TestMesh plate = fixtures::plate();
    FrameMesh m;
    const float z[3] = {0, 0, 0};
    for (uint32_t v = 0; v < plate.vertexCount(); ++v) m.add(plate.p(v), z, 0, 0);
    m.idx = plate.idx;
    auto mesh = m.toBuffer();
    ASSERT_TRUE(computeTangentFrame(*mesh, nullptr, normalsRequest()).ok);
    for (uint32_t v = 0; v < 8; ++v) EXPECT_FLOAT_EQ(normalOf(*mesh, v).z, v < 4 ? -1.0f : 1.0f) << v;

    auto c = cube().toBuffer();
    ASSERT_TRUE(computeTangentFrame(*c, nullptr, normalsRequest(-1.01f, 0.6f, -1.01f)).ok);
    EXPECT_FLOAT_EQ(normalOf(*c, 0).x, 1.0f);
}

TEST(TangentFrameTangents, MirroredUvsSplitTheSharedVertices) {
    FrameMesh q = fixtures::mirroredQuad();
    auto mesh = q.toBuffer();
    TangentFrameResult r = computeTangentFrame(*mesh, nullptr, tangentRequest());
    ASSERT_TRUE(r.ok) << r.reason;
    const MeshBuffer& out = *r.mesh;
    ASSERT_EQ(out.vertexCount(), 6u);  // A and C split
    ASSERT_EQ(out.faceCount(), 2u);
    EXPECT_EQ(out.attributes()[1], mesh->attributes()[1]);
    // The first four vertices keep their index; the copies are appended in vertex order.
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(std::memcmp(out.vertices() + v * 44, mesh->vertices() + v * 44, 24), 0);
    EXPECT_EQ(std::memcmp(out.vertices() + 4 * 44, mesh->vertices(), 24), 0);
    EXPECT_EQ(std::memcmp(out.vertices() + 5 * 44, mesh->vertices() + 2 * 44, 24), 0);
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t c = 0; c < 3; ++c) {
            uint32_t v = out.index(f, c);
            // Same corner data as before the split, and each face's own direction.
            EXPECT_EQ(std::memcmp(out.vertices() + v * 44 + 36, mesh->vertices() + mesh->index(f, c) * 44 + 36, 8), 0);
            EXPECT_NEAR(tangentOf(out, v).x, f == 0 ? 1.0f : -1.0f, 1e-6f) << f << " " << c;
        }
    EXPECT_EQ(mesh->openLocks(), 0);
    EXPECT_EQ(out.openLocks(), 0);

    // Thresholds below -1 join everything: no split, in place or not.
    TangentFrameResult joined = computeTangentFrame(*mesh, nullptr, tangentRequest(0, -1.01f, -0.01f, -1.01f));
    ASSERT_TRUE(joined.ok);
    EXPECT_EQ(joined.mesh->vertexCount(), 4u);
}

TEST(TangentFrameTangents, SphereTangentsAreUnitAndPerpendicularToTheNormals) {
    for (bool mirrored : {false, true}) {
        for (uint32_t options : {0u, uint32_t(kTangentWeightByArea)}) {
            SCOPED_TRACE(std::string(mirrored ? "mirrored" : "plain") + (options ? " by area" : " by angle"));
            FrameMesh s = fixtures::uvSphere(24, 12, 3.0f, mirrored);
            auto mesh = s.toBuffer();
            TangentFrameResult r = computeTangentFrame(*mesh, nullptr, tangentRequest(options));
            ASSERT_TRUE(r.ok) << r.reason;
            const MeshBuffer& out = *r.mesh;
            // The mirrored sphere splits its middle column (rows 1 to 11).
            EXPECT_EQ(out.vertexCount(), mesh->vertexCount() + (mirrored ? 11u : 0u));
            std::vector<bool> used(out.vertexCount());
            for (uint32_t f = 0; f < out.faceCount(); ++f)
                for (uint32_t c = 0; c < 3; ++c) {
                    ASSERT_LT(out.index(f, c), out.vertexCount());
                    used[out.index(f, c)] = true;
                }
            for (uint32_t v = 0; v < out.vertexCount(); ++v) {
                if (!used[v]) continue;
                V3 t = tangentOf(out, v), n = normalOf(out, v);
                EXPECT_NEAR(len(t), 1.0f, 1e-5f) << v;
                EXPECT_NEAR(dot(t, n), 0.0f, 1e-5f) << v;
                // u grows with the azimuth (from +x toward +z) on the plain sphere,
                // so the tangent points along (-sin phi, 0, cos phi).
                V3 p = at(out, v, 0);
                V3 east{-p.z, 0, p.x};
                if (!mirrored && len(east) > 1e-3f) {
                    EXPECT_GT(dot(t, east) / len(east), 0.99f) << v;
                }
            }
        }
    }
}

TEST(TangentFrameTangents, FourFacesAtOnceGiveTheBitsOfOneAtATime) {
    // Wrapping goes face by face; where no texture difference reaches half a
    // period it changes nothing, so both ways must agree to the bit, including
    // faces with degenerate or NaN data mixed into the blocks of four.
    FrameMesh s = fixtures::uvSphere(30, 17, 5.0f, true);
    s.pos[40 * 3] = std::numeric_limits<float>::quiet_NaN();
    s.uv[70 * 2] = s.uv[71 * 2];
    s.uv[70 * 2 + 1] = s.uv[71 * 2 + 1];
    s.pos[100 * 3] = 1e-20f, s.pos[100 * 3 + 1] = 1e-20f, s.pos[100 * 3 + 2] = 0;
    for (uint32_t options : {0u, uint32_t(kTangentWeightByArea)}) {
        auto mesh = s.toBuffer();
        TangentFrameResult a = computeTangentFrame(*mesh, nullptr, tangentRequest(options));
        TangentFrameResult b = computeTangentFrame(*mesh, nullptr, tangentRequest(options | kTangentWrapUV));
        ASSERT_TRUE(a.ok && b.ok);
        ASSERT_EQ(a.mesh->vertexCount(), b.mesh->vertexCount());
        EXPECT_EQ(std::memcmp(a.mesh->vertices(), b.mesh->vertices(), size_t(a.mesh->vertexCount()) * 44), 0);
        EXPECT_EQ(std::memcmp(a.mesh->indices(), b.mesh->indices(), size_t(a.mesh->faceCount()) * 6), 0);
    }
}

TEST(TangentFrameTangents, WrapTakesTheShortWayRoundTheTexture) {
    // One face crossing u = 1: stored as 0.9 -> 0.1 it runs backwards unless U wraps.
    FrameMesh m;
    const float n[3] = {0, 0, -1};
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    m.add(a, n, 0.9f, 0), m.add(b, n, 0.1f, 0), m.add(c, n, 0.9f, 0.4f);
    m.idx = {0, 2, 1};
    for (uint32_t wrap : {0u, uint32_t(kTangentWrapU), uint32_t(kTangentWrapUV)}) {
        auto mesh = m.toBuffer();
        TangentFrameResult r = computeTangentFrame(*mesh, nullptr, tangentRequest(wrap));
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(tangentOf(*r.mesh, 0).x, wrap ? 1.0f : -1.0f, 1e-6f) << wrap;
    }
}

TEST(TangentFrameTangents, InPlaceOrthogonalizesOnlyWhenNotFromU) {
    // A face in the xy plane whose vertices carry a normal tilted toward +x: the
    // U partial (+x) is kept with kTangentOrthogonalizeFromU, else bent away from
    // the normal.
    FrameMesh m;
    const float n[3] = {0.6f, 0, -0.8f};
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    m.add(a, n, 0, 0), m.add(b, n, 1, 0), m.add(c, n, 0, 1);
    m.idx = {0, 2, 1};
    for (bool fromU : {true, false}) {
        auto mesh = m.toBuffer();
        uint32_t options = kTangentGenerateInPlace | (fromU ? kTangentOrthogonalizeFromU : 0u);
        TangentFrameResult r = computeTangentFrame(*mesh, nullptr, tangentRequest(options, -1.01f, -0.01f, -1.01f));
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_FALSE(r.mesh);
        ASSERT_EQ(mesh->vertexCount(), 3u);
        for (uint32_t v = 0; v < 3; ++v) {
            V3 t = tangentOf(*mesh, v);
            EXPECT_NEAR(len(t), 1.0f, 1e-6f);
            if (fromU) {
                EXPECT_NEAR(t.x, 1.0f, 1e-6f);
            } else {
                EXPECT_NEAR(dot(t, V3{n[0], n[1], n[2]}), 0.0f, 1e-6f);
            }
        }
    }
    // In place, a mirrored vertex takes its heaviest side instead of a cancelled mean.
    auto q = fixtures::mirroredQuad().toBuffer();
    ASSERT_TRUE(computeTangentFrame(*q, nullptr, tangentRequest(kTangentGenerateInPlace)).ok);
    EXPECT_EQ(q->vertexCount(), 4u);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_NEAR(len(tangentOf(*q, v)), 1.0f, 1e-6f) << v;
}

TEST(TangentFrameTangents, RefusesMoreVerticesThanSixteenBitIndicesAddress) {
    // The mirrored quad plus unused vertices: its two splits fit up to 65535.
    for (uint32_t total : {65533u, 65534u, 65535u}) {
        FrameMesh m = fixtures::mirroredQuad();
        const float p[3] = {5, 5, 5}, n[3] = {0, 0, 1};
        while (m.vertexCount() < total) m.add(p, n, 0, 0);
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::to_string(total) + (wide ? " 32-bit" : " 16-bit"));
            auto mesh = m.toBuffer(wide);
            ASSERT_TRUE(mesh);
            TangentFrameResult r = computeTangentFrame(*mesh, nullptr, tangentRequest());
            if (!wide && total + 2 > 65535) {
                EXPECT_FALSE(r.ok);
                EXPECT_FALSE(r.mesh);
                EXPECT_FALSE(r.reason.empty());
            } else {
                ASSERT_TRUE(r.ok) << r.reason;
                EXPECT_EQ(r.mesh->vertexCount(), total + 2);
                EXPECT_EQ(r.mesh->has32BitIndices(), wide);
            }
        }
    }
}

TEST(TangentFrame, BadInputFailsWithoutWritingOrIsIgnored) {
    FrameMesh q = fixtures::mirroredQuad();
    auto reference = q.toBuffer();
    struct Case {
        const char* name;
        TangentFrameRequest request;
        bool badIndex;
    } cases[] = {
        {"index past the vertex count", tangentRequest(), true},
        {"normals with a tangent output", [] { auto r = normalsRequest(); r.tangentOut = 0; return r; }(), false},
        {"tangents without a texture input", [] { auto r = tangentRequest(); r.texCoordIn = -1; return r; }(), false},
        {"texture set the mesh lacks", [] { auto r = tangentRequest(); r.texCoordIn = 1; return r; }(), false},
        {"normals not in place", [] { auto r = normalsRequest(); r.options = kTangentCalculateNormals; return r; }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameMesh m = q;
        if (c.badIndex) m.idx[4] = 4;
        auto mesh = m.toBuffer();
        auto before = m.toBuffer();
        TangentFrameResult r = computeTangentFrame(*mesh, nullptr, c.request);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.empty());
        EXPECT_EQ(std::memcmp(mesh->vertices(), before->vertices(), 4 * 44), 0);
    }
    // Junk adjacency (out of range, self, faces that share nothing) is ignored.
    FrameMesh s = fixtures::uvSphere(8, 5);
    auto mesh = s.toBuffer();
    std::vector<uint32_t> junk(s.idx.size());
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint32_t(i * 7919 % (s.faceCount() + 3));
    for (TangentFrameRequest r : {tangentRequest(), normalsRequest()}) {
        TangentFrameResult res = computeTangentFrame(*mesh, junk.data(), r);
        ASSERT_TRUE(res.ok);
        const MeshBuffer& out = res.mesh ? *res.mesh : *mesh;
        for (uint32_t f = 0; f < out.faceCount(); ++f)
            for (uint32_t c = 0; c < 3; ++c) ASSERT_LT(out.index(f, c), out.vertexCount());
    }
    // NaN corners: no crash, unit normals.
    FrameMesh bad = fixtures::mirroredQuad();
    bad.pos[3] = std::numeric_limits<float>::quiet_NaN();
    bad.uv[5] = std::numeric_limits<float>::infinity();
    auto b = bad.toBuffer();
    TangentFrameResult t = computeTangentFrame(*b, nullptr, tangentRequest());
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(computeTangentFrame(*b, nullptr, normalsRequest()).ok);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_NEAR(len(normalOf(*b, v)), 1.0f, 1e-5f);
}
