#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "adjust_reference.h"
#include "edit/adjust_vertices.h"
#include "edit/same_position.h"
#include "edit_fixture.h"

using namespace plat;

namespace {

constexpr float kRootHalf = 0x1.6a09e6p-1f;  // float(sqrt(1/2)), what normalize gives for (1, 1, 0)
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TestVertex at(float x, float y, float z, std::vector<float> n = {0, 0, 1}, std::vector<float> t = {1, 0, 0}) {
    return {{x, y, z}, {n[0], n[1], n[2]}, {t[0], t[1], t[2]}};
}

// Every record agrees with its vertex in the mesh (normal and tangent), and the
// unselected ones are byte for byte as they were, in both places.
void expectConsistent(const EditFixture& fx, const std::vector<uint8_t>& cacheBefore,
                      const std::vector<uint8_t>& meshBefore) {
    const size_t stride = fx.obj.mesh->vertexSize();
    for (size_t i = 0; i < fx.cache.vertexCache.size(); ++i) {
        const CachedVertex& r = fx.cache.vertexCache[i];
        EXPECT_EQ(vec(r.normal), fx.element(uint32_t(i), UsageNormal)) << "vertex " << i;
        if (fx.flags.hasTangent) {
            EXPECT_EQ(vec(r.tangent), fx.element(uint32_t(i), UsageTangent)) << "vertex " << i;
        }
        if (r.flags & kVertexSelected) continue;
        EXPECT_EQ(0, std::memcmp(&r, cacheBefore.data() + i * sizeof(CachedVertex), sizeof(CachedVertex))) << i;
        EXPECT_EQ(0, std::memcmp(fx.obj.mesh->vertices() + i * stride, meshBefore.data() + i * stride, stride)) << i;
    }
}

struct Command {
    const char* name;
    std::function<bool(EditContext&)> run;
    bool tangent;
};

const std::vector<Command>& allCommands() {
    static const std::vector<Command> commands = {
        {"smoothNormals", [](EditContext& c) { return smoothNormals(c); }, false},
        {"deflectNormals", [](EditContext& c) { return deflectNormals(c, 0, 1, 0, 0.5f); }, false},
        {"deflectNormalsRadiate", [](EditContext& c) { return deflectNormalsRadiate(c, 0.75f); }, false},
        {"multiplyNormals", [](EditContext& c) { return multiplyNormals(c, 2, -1, 0.5f); }, false},
        {"normalizeNormals", [](EditContext& c) { return normalizeNormals(c); }, false},
        {"smoothTangents", [](EditContext& c) { return smoothTangents(c); }, true},
        {"smoothTangentsEach", [](EditContext& c) { return smoothTangentsEach(c, 0.25f); }, true},
        {"deflectTangents", [](EditContext& c) { return deflectTangents(c, 0, 0, 1, 0.5f); }, true},
    };
    return commands;
}

// Six vertices, two pairs coincident, normals and tangents not unit and all different.
std::vector<TestVertex> sixVertices() {
    return {at(0, 0, 0, {0, 0, 2}, {1, 0, 0}),   at(0, 0, 0, {0, 3, 1}, {0, 1, 0}),
            at(1, 0, 0, {1, 1, 1}, {2, 0, 1}),   at(1, 0, 0, {-1, 0, 1}, {1, 1, 0}),
            at(0, 2, 1, {0.5f, 0, 0}, {0, 0, 3}), at(3, 1, 2, {0, -2, 0}, {1, 2, 3})};
}

}  // namespace

// Every command, on a selection of some vertices: unselected ones untouched in
// the working copy and the vertex buffer, selected ones written to both alike,
// positions, colours and selection kept.
TEST(AdjustSelection, EveryCommandWritesOnlySelectedVerticesToBothCopies) {
    for (const Command& c : allCommands()) {
        SCOPED_TRACE(c.name);
        EditFixture fx(sixVertices(), true);
        fx.select({0, 2, 3, 4});
        const auto cacheBefore = fx.cacheBytes();
        const auto meshBefore = fx.meshBytes();
        EXPECT_TRUE(c.run(fx.ctx));
        expectConsistent(fx, cacheBefore, meshBefore);
        for (size_t i = 0; i < fx.cache.vertexCache.size(); ++i) {
            const auto* before = reinterpret_cast<const CachedVertex*>(cacheBefore.data()) + i;
            EXPECT_EQ(vec(fx.cache.vertexCache[i].position), vec(before->position));
            EXPECT_EQ(fx.cache.vertexCache[i].colour, before->colour);
            EXPECT_EQ(fx.cache.vertexCache[i].flags, before->flags);
            EXPECT_EQ(vec(c.tangent ? fx.cache.vertexCache[i].normal : fx.cache.vertexCache[i].tangent),
                      vec(c.tangent ? before->normal : before->tangent));
        }
        EXPECT_TRUE(fx.messages.empty());
    }
}

// No selection, a mesh without the element, and "[T]" without tangents change
// nothing (and no write lock is taken, so the GPU copy is not refreshed).
TEST(AdjustSelection, NothingChangesWithoutSelectionOrElement) {
    for (const Command& c : allCommands()) {
        SCOPED_TRACE(c.name);
        {
            EditFixture fx(sixVertices(), true);
            const auto cacheBefore = fx.cacheBytes();
            const uint64_t revision = fx.obj.mesh->revision();
            EXPECT_FALSE(c.run(fx.ctx));
            EXPECT_EQ(fx.cacheBytes(), cacheBefore);
            EXPECT_EQ(fx.obj.mesh->revision(), revision);
        }
        if (!c.tangent) continue;
        {
            EditFixture fx(sixVertices(), false);  // no tangent element, flag off
            fx.selectAll();
            const auto cacheBefore = fx.cacheBytes();
            const auto meshBefore = fx.meshBytes();
            EXPECT_FALSE(c.run(fx.ctx));
            fx.flags.hasTangent = true;  // flag on, element still missing
            EXPECT_FALSE(c.run(fx.ctx));
            EXPECT_EQ(fx.cacheBytes(), cacheBefore);
            EXPECT_EQ(fx.meshBytes(), meshBefore);
        }
        {
            EditFixture fx(sixVertices(), true);  // element present, flag off
            fx.selectAll();
            fx.flags.hasTangent = false;
            const auto meshBefore = fx.meshBytes();
            EXPECT_FALSE(c.run(fx.ctx));
            EXPECT_EQ(fx.meshBytes(), meshBefore);
        }
    }
}

// A working copy that claims more vertices than the mesh (or its own array) has
// is only read and written where record and vertex both exist.
TEST(AdjustSelection, WorkingCopyLongerThanMeshStaysInBounds) {
    EditFixture fx(sixVertices(), true);
    fx.selectAll();
    fx.cache.vertexCache.push_back(fx.cache.vertexCache[0]);  // record 6, past the mesh
    fx.cache.vertexCount = 1000;                               // past the array too
    EXPECT_TRUE(normalizeNormals(fx.ctx));
    EXPECT_EQ(vec(fx.cache.vertexCache[0].normal), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(vec(fx.cache.vertexCache[6].normal), (std::vector<float>{0, 0, 2}));
    EXPECT_TRUE(smoothTangentsEach(fx.ctx, 0));
}

TEST(AdjustNormals, DeflectFormulas) {
    struct Case {
        const char* name;
        std::vector<float> normal, xyzRate, expected;
    } cases[] = {
        // The dialog's defaults (empty X, Y, Z; rate 1.0): the zero vector.
        {"defaults", {0.3f, -2, 5}, {0, 0, 0, 1}, {0, 0, 0}},
        {"half way to y", {1, 0, 0}, {0, 1, 0, 0.5f}, {kRootHalf, kRootHalf, 0}},
        {"rate 1 is the unit direction", {1, 0, 0}, {0, 0, -7, 1}, {0, 0, -1}},
        {"rate 0 only normalizes", {3, 4, 0}, {9, 9, 9, 0}, {3.0f / 5.0f, 4.0f / 5.0f, 0}},
        // k = 1 - 2 = -1: 2*(0,1,0) - (1,0,0) = (-1, 2, 0).
        {"rate beyond 1 used as it is", {1, 0, 0}, {0, 1, 0, 2}, {-1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture fx({at(0, 0, 0, c.normal, c.normal), at(1, 0, 0, c.normal, c.normal), at(0, 1, 0)}, true);
        fx.select({0, 1});
        deflectNormals(fx.ctx, c.xyzRate[0], c.xyzRate[1], c.xyzRate[2], c.xyzRate[3]);
        deflectTangents(fx.ctx, c.xyzRate[0], c.xyzRate[1], c.xyzRate[2], c.xyzRate[3]);
        for (uint32_t i : {0u, 1u}) {
            EXPECT_EQ(vec(fx.cache.vertexCache[i].normal), c.expected);
            EXPECT_EQ(fx.element(i, UsageNormal), c.expected);
            EXPECT_EQ(vec(fx.cache.vertexCache[i].tangent), c.expected);
            EXPECT_EQ(fx.element(i, UsageTangent), c.expected);
        }
    }
}

TEST(AdjustNormals, SmoothMultiplyNormalize) {
    {
        // Opposite normals cancel: both become the zero vector.
        EditFixture fx({at(0, 0, 0, {1, 0, 0}), at(0, 0, 0, {-1, 0, 0}), at(0, 1, 0, {0, 1, 0})}, false);
        fx.select({0, 1});
        EXPECT_TRUE(smoothNormals(fx.ctx));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(fx.element(1, UsageNormal), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(fx.element(2, UsageNormal), (std::vector<float>{0, 1, 0}));
    }
    {
        // (1,0,0) + (0,1,0) + (0,1,0): normalize (1, 2, 0), the same for all three.
        EditFixture fx({at(0, 0, 0, {1, 0, 0}), at(0, 0, 1, {0, 1, 0}), at(0, 1, 0, {0, 1, 0})}, false);
        fx.selectAll();
        EXPECT_TRUE(smoothNormals(fx.ctx));
        const float l = std::sqrt(5.0f);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fx.element(i, UsageNormal), (std::vector<float>{1 / l, 2 / l, 0}));
    }
    {
        // Mirror in z keeps the length; a zero factor flattens; nothing is normalized.
        EditFixture fx({at(0, 0, 0, {0.6f, 0, 0.8f}), at(1, 0, 0, {3, 4, 5}), at(0, 1, 0)}, false);
        fx.select({0, 1});
        EXPECT_TRUE(multiplyNormals(fx.ctx, 1, 1, -1));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{0.6f, 0, -0.8f}));
        EXPECT_EQ(fx.element(1, UsageNormal), (std::vector<float>{3, 4, -5}));
        EXPECT_TRUE(multiplyNormals(fx.ctx, 2, 0.5f, 0));
        EXPECT_EQ(fx.element(1, UsageNormal), (std::vector<float>{6, 2, 0}));
        EXPECT_FALSE(multiplyNormals(fx.ctx, 1, 1, 1));  // same bits: no change reported
    }
    {
        struct Case {
            std::vector<float> in, out;
        } cases[] = {
            {{3, 4, 0}, {3.0f / 5.0f, 4.0f / 5.0f, 0}},
            {{0, 0, 0}, {0, 0, 0}},
            {{0, -0.0f, 2}, {0, -0.0f, 1}},
            // Lengths that overflow or underflow in float still give unit vectors.
            {{1e30f, 0, 0}, {1, 0, 0}},
            {{-3e38f, 3e38f, 0}, {-kRootHalf, kRootHalf, 0}},
            {{1e-30f, 1e-30f, 0}, {kRootHalf, kRootHalf, 0}},
            {{0, 0, std::numeric_limits<float>::denorm_min()}, {0, 0, 1}},
        };
        for (const Case& c : cases) {
            EditFixture fx({at(0, 0, 0, c.in), at(1, 0, 0), at(0, 1, 0)}, false);
            fx.select({0});
            normalizeNormals(fx.ctx);
            EXPECT_EQ(fx.element(0, UsageNormal), c.out) << c.in[0] << " " << c.in[1] << " " << c.in[2];
            EXPECT_EQ(vec(fx.cache.vertexCache[0].normal), c.out);
        }
        EditFixture fx({at(0, 0, 0, {kNaN, 1, 0}), at(1, 0, 0), at(0, 1, 0)}, false);
        fx.select({0});
        normalizeNormals(fx.ctx);
        EXPECT_TRUE(std::isnan(fx.element(0, UsageNormal)[0]));
    }
}

TEST(AdjustNormals, RadiateFromTheSelectionsCentre) {
    {
        // Centre (1, 0, 0); rate 0.5 halves the way from (0, 1, 0) to the outward direction.
        EditFixture fx({at(0, 0, 0, {0, 1, 0}), at(2, 0, 0, {0, 1, 0}), at(50, 50, 50, {0, 1, 0})}, false);
        fx.select({0, 1});
        EXPECT_TRUE(deflectNormalsRadiate(fx.ctx, 0.5f));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{-kRootHalf, kRootHalf, 0}));
        EXPECT_EQ(fx.element(1, UsageNormal), (std::vector<float>{kRootHalf, kRootHalf, 0}));
        EXPECT_EQ(fx.element(2, UsageNormal), (std::vector<float>{0, 1, 0}));
    }
    {
        // A sphere centred away from the origin, all selected, rate 1: every
        // normal points from the centre to its vertex (whatever it was before).
        const float centre[3] = {5, -3, 2};
        std::vector<TestVertex> v;
        const int slices = 12, stacks = 8;
        v.push_back(at(centre[0], centre[1], centre[2] + 2, {1, 0, 0}));
        for (int i = 1; i < stacks; ++i)
            for (int j = 0; j < slices; ++j) {
                const double th = M_PI * i / stacks, ph = 2 * M_PI * j / slices;
                v.push_back(at(centre[0] + float(2 * std::sin(th) * std::cos(ph)),
                               centre[1] + float(2 * std::sin(th) * std::sin(ph)), centre[2] + float(2 * std::cos(th)),
                               {1, 0, 0}));
            }
        v.push_back(at(centre[0], centre[1], centre[2] - 2, {1, 0, 0}));
        EditFixture fx(v, false);
        fx.selectAll();
        EXPECT_TRUE(deflectNormalsRadiate(fx.ctx, 1));
        for (size_t i = 0; i < v.size(); ++i) {
            const std::vector<float> n = fx.element(uint32_t(i), UsageNormal);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], (v[i].position[k] - centre[k]) / 2, 1e-5) << i;
        }
    }
}

namespace {

std::vector<float> tangentsOf(const EditFixture& fx) {
    std::vector<float> t;
    for (uint32_t i = 0; i < fx.obj.mesh->vertexCount(); ++i)
        for (float f : fx.element(i, UsageTangent)) t.push_back(f);
    return t;
}

}  // namespace

TEST(AdjustTangents, SmoothEachKeepsMirroredSeamsAndSmoothsAgreeingOnes) {
    struct Case {
        const char* name;
        std::vector<float> t0, t1;
        float threshold;
        std::vector<float> e0, e1;
    } cases[] = {
        {"cancelling pair kept", {1, 0, 0}, {-1, 0, 0}, 0.25f, {1, 0, 0}, {-1, 0, 0}},
        {"agreeing pair smoothed", {1, 0, 0}, {0, 1, 0}, 0.25f, {kRootHalf, kRootHalf, 0}, {kRootHalf, kRootHalf, 0}},
        {"threshold 0 smooths a cancelling pair to zero", {1, 0, 0}, {-1, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
        {"sum exactly at the threshold is smoothed", {0.125f, 0, 0}, {0.125f, 0, 0}, 0.25f, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Vertex 1 sits 2^-22 from vertex 0 (within 2^-21): one position.
        EditFixture fx({at(1, 1, 1, {0, 0, 1}, c.t0), at(1 + 0x1p-22f, 1, 1, {0, 0, 1}, c.t1), at(0, 1, 0)}, true);
        fx.select({0, 1});
        smoothTangentsEach(fx.ctx, c.threshold);
        EXPECT_EQ(fx.element(0, UsageTangent), c.e0);
        EXPECT_EQ(fx.element(1, UsageTangent), c.e1);
        EXPECT_EQ(vec(fx.cache.vertexCache[1].tangent), c.e1);
    }
}

TEST(AdjustTangents, SmoothEachGroupsOnlySelectedMatchingVertices) {
    // 0 and 1 coincide but 1 is not selected; 2 is 2^-21 from 0 (not within);
    // 3 has a NaN coordinate (matches nothing, keeps its tangent); 4 and 5
    // coincide, both selected, one group of their own.
    EditFixture fx({at(0, 0, 0, {0, 0, 1}, {1, 0, 0}), at(0, 0, 0, {0, 0, 1}, {0, 1, 0}),
                    at(0x1p-21f, 0, 0, {0, 0, 1}, {0, 0, 2}), at(kNaN, 0, 0, {0, 0, 1}, {0, 3, 0}),
                    at(7, 7, 7, {0, 0, 1}, {0, 0, 3}), at(7, 7, 7, {0, 0, 1}, {0, 4, 0})},
                   true);
    fx.select({0, 2, 3, 4, 5});
    EXPECT_TRUE(smoothTangentsEach(fx.ctx, 0.25f));
    EXPECT_EQ(tangentsOf(fx), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 0, 0, 0.8f, 0.6f, 0, 0.8f, 0.6f}));
}

// The grid lookup gives the groups of the scan over every pair: clusters of
// points within and just beyond the tolerance, chains that match only their
// neighbours, points astride cell borders, far coordinates where only equal
// values match, and the selection and threshold varied.
TEST(AdjustTangents, SmoothEachMatchesThePairwiseScan) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float bases[] = {0, 0x1p-16f, -0x1p-16f, 3 * 0x1p-16f - 0x1p-23f, 0.37f, 1e6f, 0x1p33f, -3e38f};
    const float steps[] = {0, 0x1p-24f, 0x1p-22f, 0x1.fp-22f, 0x1p-21f, 0x1.01p-21f};
    for (int round = 0; round < 40; ++round) {
        std::vector<TestVertex> v;
        const int count = 30 + int(rng() % 120);
        for (int i = 0; i < count; ++i) {
            float p[3];
            for (float& c : p) c = bases[rng() % 8] + float(int(rng() % 5) - 2) * steps[rng() % 6];
            v.push_back(at(p[0], p[1], p[2], {0, 0, 1}, {unit(rng), unit(rng), unit(rng)}));
        }
        EditFixture fx(v, true);
        for (CachedVertex& r : fx.cache.vertexCache)
            if (rng() % 4) r.flags |= kVertexSelected;
        const float threshold = (round % 3 == 0) ? 0.0f : unit(rng) + 0.5f;
        const auto expected = referenceSmoothEach(fx.cache.vertexCache, fx.cache.vertexCache.size(), threshold);
        smoothTangentsEach(fx.ctx, threshold);
        ASSERT_EQ(tangentsOf(fx), expected) << "round " << round;
    }
}

// A chain a - b - c with a, c 1.2 tolerances apart: b joins a's group, c joins
// b's (the smallest index c matches), not a's; sums stay separate.
TEST(AdjustTangents, SmoothEachChainFollowsThePairwiseRule) {
    const float t = kSmoothTangentTolerance;
    EditFixture fx({at(0, 0, 0, {0, 0, 1}, {1, 0, 0}), at(0.6f * t, 0, 0, {0, 0, 1}, {0, 1, 0}),
                    at(1.2f * t, 0, 0, {0, 0, 1}, {0, 0, 1})},
                   true);
    fx.selectAll();
    const auto expected = referenceSmoothEach(fx.cache.vertexCache, fx.cache.vertexCache.size(), 0.25f);
    smoothTangentsEach(fx.ctx, 0.25f);
    EXPECT_EQ(tangentsOf(fx), expected);
    EXPECT_EQ(tangentsOf(fx), (std::vector<float>{kRootHalf, kRootHalf, 0, kRootHalf, kRootHalf, 0, 0, 0, 1}));
}
