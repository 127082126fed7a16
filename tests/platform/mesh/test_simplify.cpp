#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ops_fixtures.h"
#include "platform/mesh/simplify.h"

using namespace plat;

namespace {

std::string bytes(const MeshBuffer& m, uint32_t v) {
    return std::string(reinterpret_cast<const char*>(m.vertices() + size_t(v) * m.vertexSize()), m.vertexSize());
}

// Every output vertex is an input vertex, bytes unchanged; returns the input
// vertices that survive.
std::set<uint32_t> survivors(const MeshBuffer& in, const MeshBuffer& out) {
    std::map<std::string, uint32_t> byBytes;
    for (uint32_t v = 0; v < in.vertexCount(); ++v) byBytes[bytes(in, v)] = v;
    std::set<uint32_t> kept;
    for (uint32_t v = 0; v < out.vertexCount(); ++v) {
        auto it = byBytes.find(bytes(out, v));
        EXPECT_NE(it, byBytes.end()) << "vertex " << v << " is not an input vertex";
        if (it != byBytes.end()) kept.insert(it->second);
    }
    return kept;
}

// Positions on an open edge, on a seam (several vertices there) or between
// materials: the ones that must stay. (A vertex there may still go with the last
// face that used it, as at a pole whose fan loses a face.)
std::set<std::string> lockedPositions(const opsfix::Mesh& m) {
    auto b = opsfix::toBuffer(m, true);
    std::vector<uint32_t> rep(m.v.size()), adj;
    weldPositions(&m.v[0].pos[0], sizeof(opsfix::Vtx), uint32_t(m.v.size()), kAdjacencyEpsilon, rep.data());
    generateAdjacency(*b, kAdjacencyEpsilon, adj);
    std::map<uint32_t, std::set<uint32_t>> vertsAt, materialsAt;
    std::set<uint32_t> lockedPoints;
    for (size_t c = 0; c < m.idx.size(); ++c) {
        const uint32_t p = rep[m.idx[c]];
        vertsAt[p].insert(m.idx[c]);
        materialsAt[p].insert(m.attr.empty() ? 0 : m.attr[c / 3]);
        if (adj[c] == kNoNeighbour) {
            lockedPoints.insert(p);
            lockedPoints.insert(rep[m.idx[c - c % 3 + (c % 3 + 1) % 3]]);
        }
    }
    std::set<std::string> out;
    for (const auto& [p, verts] : vertsAt)
        if (verts.size() > 1 || materialsAt[p].size() > 1 || lockedPoints.count(p))
            out.insert(std::string(reinterpret_cast<const char*>(m.v[p].pos), 12));
    return out;
}

std::set<std::string> positions(const MeshBuffer& m) {
    std::set<std::string> out;
    for (uint32_t v = 0; v < m.vertexCount(); ++v)
        out.insert(std::string(reinterpret_cast<const char*>(opsfix::position(m, v)), 12));
    return out;
}

}  // namespace

TEST(Simplify, ReachesTheTargetAndKeepsSeamsBordersAndMaterialBoundaries) {
    opsfix::Mesh sphere = opsfix::seamSphere(32, 16);  // seam column and split poles, closed
    opsfix::Mesh sheet = opsfix::grid(30, 20);          // open border
    opsfix::Mesh twoMaterials = opsfix::grid(30, 20);   // left and right halves share a column
    for (size_t f = 0; f < twoMaterials.idx.size() / 3; ++f)
        twoMaterials.attr.push_back(twoMaterials.idx[f * 3] % 30 < 15 ? 0 : 1);
    struct Case {
        const char* name;
        const opsfix::Mesh* mesh;
    } cases[] = {{"sphere", &sphere}, {"sheet", &sheet}, {"two materials", &twoMaterials}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = opsfix::toBuffer(*c.mesh);
        const uint32_t target = in->vertexCount() / 2;
        SimplifyResult r = simplifyMesh(*in, target);
        ASSERT_TRUE(r.ok) << r.error;
        const MeshBuffer& out = *r.mesh;
        EXPECT_TRUE(r.reachedTarget);
        EXPECT_EQ(out.vertexCount(), target);
        EXPECT_LT(out.faceCount(), in->faceCount());
        EXPECT_LE(opsfix::maxIndex(out), out.vertexCount() - 1);
        EXPECT_LE(opsfix::openEdges(out), opsfix::openEdges(*in));  // nothing tears open

        survivors(*in, out);
        const std::set<std::string> kept = positions(out);
        for (const std::string& p : lockedPositions(*c.mesh)) EXPECT_TRUE(kept.count(p)) << "a locked position moved";
        // Materials stay on their side: every face's corners keep its material's vertices.
        for (uint32_t f = 0; f < out.faceCount(); ++f)
            for (uint32_t k = 0; k < 3 && !c.mesh->attr.empty(); ++k) {
                const float x = opsfix::position(out, out.index(f, k))[0];
                EXPECT_TRUE(out.attributes()[f] == 0 ? x <= 15 : x >= 15) << "face " << f;
            }
    }
}

TEST(Simplify, StopsWhereTheMeshAllowsAndSucceeds) {
    // Flat-shaded: every face has its own vertices, so every edge is a crease.
    opsfix::Mesh flat = opsfix::grid(6, 6);
    opsfix::Mesh split;
    for (uint32_t i : flat.idx) {
        split.idx.push_back(uint32_t(split.v.size()));
        split.v.push_back(flat.v[i]);
        split.v.back().normal[0] = float(split.v.size());
    }
    auto in = opsfix::toBuffer(split);
    SimplifyResult r = simplifyMesh(*in, 10);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.reachedTarget);
    EXPECT_EQ(opsfix::faceSet(*r.mesh), opsfix::faceSet(*in));

    // The same vertices repeated per face but equal in every byte are no crease:
    // such a file reduces like a welded one and keeps its border.
    opsfix::Mesh unwelded;
    for (uint32_t i : flat.idx) {
        unwelded.idx.push_back(uint32_t(unwelded.v.size()));
        unwelded.v.push_back(flat.v[i]);
    }
    auto repeated = opsfix::toBuffer(unwelded);
    SimplifyResult welded = simplifyMesh(*repeated, 100);
    ASSERT_TRUE(welded.ok) << welded.error;
    EXPECT_LT(welded.mesh->faceCount(), repeated->faceCount());
    EXPECT_LE(opsfix::openEdges(*welded.mesh), opsfix::openEdges(*repeated));

    // A target above the count only drops unused vertices.
    opsfix::Mesh g = opsfix::grid(5, 5);
    g.v.push_back(g.v[0]);
    auto withUnused = opsfix::toBuffer(g);
    SimplifyResult same = simplifyMesh(*withUnused, 1000);
    ASSERT_TRUE(same.ok);
    EXPECT_EQ(same.mesh->vertexCount(), 25u);
    EXPECT_EQ(opsfix::faceSet(*same.mesh), opsfix::faceSet(*withUnused));

    // Target 0 on a closed sphere: it shrinks a long way and never vanishes.
    auto sphere = opsfix::toBuffer(opsfix::seamSphere(16, 8));
    SimplifyResult least = simplifyMesh(*sphere, 0);
    ASSERT_TRUE(least.ok);
    EXPECT_GT(least.mesh->faceCount(), 0u);
    EXPECT_EQ(opsfix::openEdges(*least.mesh), opsfix::openEdges(*sphere));
}

TEST(Simplify, DegenerateInputIsLockedNotFatalAndBadInputRefused) {
    opsfix::Mesh m = opsfix::grid(12, 12);
    m.v[40].pos[2] = std::nanf("");
    m.v[70].pos[0] = INFINITY;
    m.idx.insert(m.idx.end(), {50, 50, 51, 60, 61, 73, 60, 61, 73, 80, 81, 92});  // degenerate, repeated
    auto in = opsfix::toBuffer(m);
    SimplifyResult r = simplifyMesh(*in, 20);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LE(r.mesh->faceCount(), in->faceCount());
    std::set<uint32_t> kept = survivors(*in, *r.mesh);
    for (uint32_t v : {40u, 70u, 50u, 51u, 60u, 61u, 73u}) EXPECT_TRUE(kept.count(v)) << v;

    m.idx.back() = 144;
    EXPECT_FALSE(simplifyMesh(*opsfix::toBuffer(m), 20).ok);
    static const VertexElement noPosition[] = {{0, 0, DeclFloat2, 0, UsageTexCoord, 0}, kDeclEnd};
    auto uvOnly = MeshBuffer::create(1, 3, 0, noPosition);
    SimplifyResult refused = simplifyMesh(*uvOnly, 1);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
}
