#include <gtest/gtest.h>

#include <meshoptimizer.h>

#include <random>

#include "ops_fixtures.h"
#include "platform/mesh/optimize.h"

using namespace plat;

namespace {

double acmr(const MeshBuffer& m) {
    std::vector<uint32_t> idx;
    for (uint32_t f = 0; f < m.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c) idx.push_back(m.index(f, c));
    return meshopt_analyzeVertexCache(idx.data(), idx.size(), m.vertexCount(), 16, 0, 0).acmr;
}

// A grid with its faces shuffled, three materials interleaved and one vertex no
// face uses.
opsfix::Mesh shuffledGrid(uint32_t w, uint32_t h) {
    opsfix::Mesh m = opsfix::grid(w, h);
    const uint32_t faces = uint32_t(m.idx.size() / 3);
    std::vector<uint32_t> order(faces);
    for (uint32_t f = 0; f < faces; ++f) order[f] = f;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<uint32_t> idx;
    for (uint32_t f : order) idx.insert(idx.end(), &m.idx[f * 3], &m.idx[f * 3 + 3]);
    m.idx = idx;
    for (uint32_t f = 0; f < faces; ++f) m.attr.push_back((m.idx[f * 3] % w) * 3 / w);  // three column bands
    opsfix::Vtx unused{{9, 9, 9}, {0, 0, 1}, {0.5f, 0.5f}};
    m.v.insert(m.v.begin() + 5, unused);
    for (uint32_t& i : m.idx) i += i >= 5;
    return m;
}

}  // namespace

TEST(Optimize, KeepsFacesAndMaterialsDropsUnusedVerticesAndOrdersForTheCache) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit" : "16-bit");
        auto in = opsfix::toBuffer(shuffledGrid(40, 30), wide);
        ASSERT_TRUE(in);
        OptimizeResult r = optimizeMesh(*in);
        ASSERT_TRUE(r.ok) << r.error;
        const MeshBuffer& out = *r.mesh;
        EXPECT_EQ(opsfix::faceSet(out), opsfix::faceSet(*in));
        EXPECT_EQ(out.vertexCount(), in->vertexCount() - 1);  // only the unused vertex goes
        EXPECT_EQ(r.vertexRemap[5], kNoVertex);
        EXPECT_EQ(out.has32BitIndices(), wide);

        // Materials ascending; vertices numbered in order of first use.
        EXPECT_TRUE(std::is_sorted(out.attributes(), out.attributes() + out.faceCount()));
        uint32_t nextNew = 0;
        for (uint32_t i = 0; i < out.faceCount() * 3; ++i) {
            uint32_t v = out.index(i / 3, i % 3);
            ASSERT_LE(v, nextNew);
            if (v == nextNew) ++nextNew;
        }
        // Shuffled faces miss the cache on nearly every corner; the material bands
        // cost a little over one band alone.
        EXPECT_GT(acmr(*in), 2.0);
        EXPECT_LT(acmr(out), 0.8);
    }
}

TEST(Optimize, CacheOrderIsAsGoodAsTheOptimiserAloneWhateverTheInputOrder) {
    // Faces in order of their smallest vertex speed the optimiser up where the
    // vertex numbering follows the surface; where it does not, or the faces are
    // in order already, the input order must stay: the result may not fall more
    // than 2% behind meshopt_optimizeVertexCache on the same faces.
    struct Case {
        const char* name;
        bool shuffleFaces, renumber;
    } cases[] = {{"in order", false, false},
                 {"faces shuffled", true, false},
                 {"vertices renumbered", false, true},
                 {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opsfix::Mesh m = opsfix::grid(60, 50);
        std::mt19937 rng(3);
        if (c.renumber) {
            std::vector<uint32_t> number(m.v.size());
            for (uint32_t v = 0; v < number.size(); ++v) number[v] = v;
            std::shuffle(number.begin(), number.end(), rng);
            std::vector<opsfix::Vtx> moved(m.v.size());
            for (uint32_t v = 0; v < number.size(); ++v) moved[number[v]] = m.v[v];
            m.v = moved;
            for (uint32_t& i : m.idx) i = number[i];
        }
        if (c.shuffleFaces) {
            std::vector<uint32_t> order(m.idx.size() / 3), idx;
            for (uint32_t f = 0; f < order.size(); ++f) order[f] = f;
            std::shuffle(order.begin(), order.end(), rng);
            for (uint32_t f : order) idx.insert(idx.end(), &m.idx[f * 3], &m.idx[f * 3 + 3]);
            m.idx = idx;
        }
        auto in = opsfix::toBuffer(m);
        ASSERT_TRUE(in);
        OptimizeResult r = optimizeMesh(*in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(opsfix::faceSet(*r.mesh), opsfix::faceSet(*in));
        std::vector<uint32_t> alone(m.idx.size());
        meshopt_optimizeVertexCache(alone.data(), m.idx.data(), m.idx.size(), m.v.size());
        const double peer = meshopt_analyzeVertexCache(alone.data(), alone.size(), m.v.size(), 16, 0, 0).acmr;
        EXPECT_LE(acmr(*r.mesh), peer * 1.02);
    }
}

TEST(Optimize, SharedVerticesAcrossMaterialsAreNeverSplit) {
    // 255 x 257 vertices (65535, the most 16-bit indices address) in 16 material
    // stripes that share their boundary vertices.
    opsfix::Mesh m = opsfix::grid(255, 257);
    for (size_t f = 0; f < m.idx.size() / 3; ++f) m.attr.push_back(uint32_t((m.idx[f * 3] / 255) * 16 / 256));
    auto in = opsfix::toBuffer(m);
    ASSERT_TRUE(in);
    OptimizeResult r = optimizeMesh(*in);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mesh->vertexCount(), 65535u);
    EXPECT_FALSE(r.mesh->has32BitIndices());
    EXPECT_EQ(opsfix::faceSet(*r.mesh), opsfix::faceSet(*in));
}

TEST(Optimize, DegenerateAndRepeatedFacesAreKeptAndBadIndicesRefused) {
    opsfix::Mesh m = opsfix::grid(4, 4);
    m.idx.insert(m.idx.end(), {0, 0, 1, 2, 3, 2, 0, 1, 5, 0, 1, 5});
    m.v[3].pos[0] = std::nanf("");
    auto in = opsfix::toBuffer(m);
    OptimizeResult r = optimizeMesh(*in);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mesh->faceCount(), in->faceCount());
    EXPECT_EQ(opsfix::faceSet(*r.mesh), opsfix::faceSet(*in));

    m.idx.back() = 16;  // past the last vertex
    auto bad = opsfix::toBuffer(m);
    OptimizeResult refused = optimizeMesh(*bad);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.mesh);
    EXPECT_FALSE(refused.error.empty());
}
