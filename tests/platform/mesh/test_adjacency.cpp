#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh_fixtures.h"
#include "platform/mesh/adjacency.h"

using namespace plat;
using fixtures::TestMesh;

namespace {

std::vector<uint32_t> adjacencyOf(const TestMesh& m, AdjacencyStats* stats = nullptr) {
    std::vector<uint32_t> adj(m.idx.size(), 0xDEADBEEF);
    EXPECT_TRUE(generateAdjacency(m.idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), kAdjacencyEpsilon,
                                  adj.data(), stats));
    return adj;
}

// Every listed neighbour lists the face back and holds the edge's two positions.
void expectConsistent(const TestMesh& m, const std::vector<uint32_t>& adj) {
    for (uint32_t f = 0; f < m.faceCount(); ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint32_t g = adj[f * 3 + e];
            if (g == kNoNeighbour) continue;
            ASSERT_LT(g, m.faceCount());
            EXPECT_TRUE(adj[g * 3] == f || adj[g * 3 + 1] == f || adj[g * 3 + 2] == f) << f << " " << g;
            for (uint32_t end : {m.idx[f * 3 + e], m.idx[f * 3 + (e + 1) % 3]}) {
                bool found = false;
                for (uint32_t c = 0; c < 3; ++c) {
                    const float *p = m.p(end), *q = m.p(m.idx[g * 3 + c]);
                    found |= p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
                }
                EXPECT_TRUE(found) << "face " << f << " edge " << e;
            }
        }
}

}  // namespace

TEST(Adjacency, QuadSharesItsDiagonalOnly) {
    auto adj = adjacencyOf(fixtures::quad());
    // Face 0 = 0 1 2 (edge 2 is 2->0); face 1 = 2 3 0 (edge 2 is 0->2).
    EXPECT_EQ(adj, (std::vector<uint32_t>{kNoNeighbour, kNoNeighbour, 1, kNoNeighbour, kNoNeighbour, 0}));
}

TEST(Adjacency, SeamSphereIsClosedAcrossTheSeamAndPoles) {
    TestMesh m = fixtures::seamSphere(12, 7);
    auto adj = adjacencyOf(m);
    for (uint32_t a : adj) EXPECT_NE(a, kNoNeighbour);
    expectConsistent(m, adj);

    // Same answer from 16-bit indices and from a MeshBuffer of either width.
    std::vector<uint32_t> adj16(adj.size(), 0xDEADBEEF);
    auto i16 = m.idx16();
    ASSERT_TRUE(generateAdjacency(i16.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), kAdjacencyEpsilon,
                                  adj16.data()));
    EXPECT_EQ(adj16, adj);
    for (bool wide : {false, true}) {
        std::vector<uint32_t> fromBuffer;
        ASSERT_TRUE(generateAdjacency(*m.toBuffer(wide), kAdjacencyEpsilon, fromBuffer));
        EXPECT_EQ(fromBuffer, adj);
    }
}

TEST(Adjacency, EpsilonDecidesWhatIsOnePoint) {
    // Two triangles whose shared edge is given by separate vertices, the second
    // pair offset by `d` on one axis.
    struct Case {
        float d;
        bool neighbours;
    } cases[] = {{0, true}, {1e-7f, true}, {-2e-7f, true}, {3e-7f, false}, {1e-3f, false}};
    for (const Case& c : cases) {
        TestMesh m;
        m.pos = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1 + c.d, 0, 0, 0, 1, c.d, 1, 1, 0};
        m.idx = {0, 2, 1, 3, 4, 5};
        auto adj = adjacencyOf(m);
        EXPECT_EQ(adj[1] == 1 && adj[3] == 0, c.neighbours) << "offset " << c.d;
    }
}

TEST(Adjacency, NonManifoldAndFlippedEdgesPairDeterministically) {
    // Four faces on the edge a-b: 0 (a->b), 1 (b->a), 2 (b->a), 3 (a->b).
    TestMesh m;
    uint32_t a = m.addVertex(0, 0, 0), b = m.addVertex(1, 0, 0);
    for (int i = 0; i < 4; ++i) {
        uint32_t t = m.addVertex(0.5f, std::cos(i * 1.5f), std::sin(i * 1.5f));
        if (i == 0 || i == 3) m.addFace(a, b, t);
        else m.addFace(b, a, t);
    }
    AdjacencyStats stats;
    auto adj = adjacencyOf(m, &stats);
    // Opposite windings pair in face order: 0 with 1, 3 with 2.
    EXPECT_EQ(adj[0], 1u);
    EXPECT_EQ(adj[3], 0u);
    EXPECT_EQ(adj[6], 3u);
    EXPECT_EQ(adj[9], 2u);
    ASSERT_EQ(stats.nonManifoldEdges.size(), 1u);
    EXPECT_EQ(stats.nonManifoldEdges[0].halfEdge, 0u);
    EXPECT_EQ(stats.nonManifoldEdges[0].faceCount, 4u);

    // Three faces: the odd one stays open. Two faces wound the same way (one
    // flipped) are still neighbours.
    m.idx.resize(9);
    adj = adjacencyOf(m, &stats);
    EXPECT_EQ(adj[0], 1u);
    EXPECT_EQ(adj[3], 0u);
    EXPECT_EQ(adj[6], kNoNeighbour);
    m.idx = {a, b, 2, a, b, 5};
    adj = adjacencyOf(m, &stats);
    EXPECT_EQ(adj[0], 1u);
    EXPECT_EQ(adj[3], 0u);
    EXPECT_TRUE(stats.nonManifoldEdges.empty());
}

TEST(Adjacency, DegenerateAndBadInput) {
    TestMesh m = fixtures::quad();
    // A face that uses a vertex twice lies on one edge in both directions: those
    // two half-edges stay open (the face never pairs with itself), so the face
    // beside it on that edge is left open too; the rest is untouched.
    m.addFace(0, 1, 0);
    auto adj = adjacencyOf(m);
    EXPECT_EQ(adj, (std::vector<uint32_t>{kNoNeighbour, kNoNeighbour, 1, kNoNeighbour, kNoNeighbour, 0, kNoNeighbour,
                                          kNoNeighbour, kNoNeighbour}));

    // NaN and infinite positions weld only with copies of the same bits.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    TestMesh bad;
    bad.pos = {nan, 0, 0, nan, 0, 0, -nan, 0, 0, inf, 0, 0, inf, 0, 0, 3e38f, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint32_t> rep(8);
    weldPositions(bad.pos.data(), 12, 8, kAdjacencyEpsilon, rep.data());
    EXPECT_EQ(rep, (std::vector<uint32_t>{0, 0, 2, 3, 3, 5, 6, 6}));

    // Out-of-range indices: false, nothing written.
    m.idx.back() = 99;
    std::vector<uint32_t> out(m.idx.size(), 0xDEADBEEF);
    EXPECT_FALSE(generateAdjacency(m.idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), kAdjacencyEpsilon,
                                   out.data()));
    for (uint32_t v : out) EXPECT_EQ(v, 0xDEADBEEFu);
    std::vector<uint32_t> none;
    EXPECT_TRUE(generateAdjacency(m.idx.data(), 0, m.pos.data(), 12, m.vertexCount(), kAdjacencyEpsilon, none.data()));

    // On a mesh the result goes into the caller's vector: a failure leaves it as
    // it was, a success resizes it whatever it held before.
    auto bufferOf = [](const TestMesh& t) {
        auto buffer = t.toBuffer();
        EXPECT_TRUE(buffer);
        return buffer;
    };
    std::vector<uint32_t> kept(5, 0xDEADBEEF);
    EXPECT_FALSE(generateAdjacency(*bufferOf(m), kAdjacencyEpsilon, kept));
    EXPECT_EQ(kept, std::vector<uint32_t>(5, 0xDEADBEEF));
    const TestMesh q = fixtures::quad();
    for (size_t before : {size_t(0), size_t(2), size_t(40)}) {
        std::vector<uint32_t> reused(before, 0xDEADBEEF);
        ASSERT_TRUE(generateAdjacency(*bufferOf(q), kAdjacencyEpsilon, reused));
        EXPECT_EQ(reused, adjacencyOf(q)) << before;
    }
}

TEST(Adjacency, WeldingIsBoundedAndOrderIndependentOfHashing) {
    // A chain of points 0.7 epsilon apart: each joins the first representative
    // within epsilon, so a point never spans more than two epsilons.
    TestMesh m;
    for (int i = 0; i < 6; ++i) m.addVertex(5.0f + i * 0.7f * kAdjacencyEpsilon, 0, 0);
    std::vector<uint32_t> rep(m.vertexCount());
    weldPositions(m.pos.data(), 12, m.vertexCount(), kAdjacencyEpsilon, rep.data());
    for (uint32_t v = 0; v < m.vertexCount(); ++v) {
        EXPECT_LE(rep[v], v);
        EXPECT_EQ(rep[rep[v]], rep[v]);
        EXPECT_LT(std::fabs(m.p(v)[0] - m.p(rep[v])[0]), kAdjacencyEpsilon);
    }
    // Huge coordinates still weld when equal and stay apart otherwise.
    TestMesh huge;
    huge.pos = {3e30f, 1, 1, 3e30f, 1, 1, -3e30f, 1, 1};
    rep.assign(3, 0);
    weldPositions(huge.pos.data(), 12, 3, kAdjacencyEpsilon, rep.data());
    EXPECT_EQ(rep, (std::vector<uint32_t>{0, 0, 2}));
}
