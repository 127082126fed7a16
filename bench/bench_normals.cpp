// Adjacency plus normals on a 65535-vertex UV sphere (texture seam and split
// poles, as exporters write it), beside Assimp's smooth-normal step on the same
// mesh in the same run; then validation and cleaning of that mesh.
//
// Assimp gets the same arrays as an aiMesh swapped into an importer's scene, and
// only ApplyPostProcessing(aiProcess_GenSmoothNormals) is timed (its normals are
// removed, untimed, before each run so the step does its work every time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/platform/mesh/mesh_fixtures.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/normals.h"
#include "platform/mesh/validate.h"

#ifdef POLYMEND_HAVE_ASSIMP
#include <assimp/postprocess.h>

#include "assimp_arrays.h"
#endif

namespace {

// 255 columns by 257 rows: 65535 vertices, 129540 faces.
const fixtures::TestMesh& bigSphere() {
    static const fixtures::TestMesh m = fixtures::seamSphere(254, 256, 10.0f);
    return m;
}

void setCounters(benchmark::State& state) {
    state.counters["vertices"] = bigSphere().vertexCount();
    state.counters["faces"] = bigSphere().faceCount();
}

// What the loader needs: one weld shared by the adjacency and the normals.
void BM_AdjacencyAndNormals(benchmark::State& state) {
    const auto& m = bigSphere();
    const auto idx = m.idx16();
    std::vector<uint32_t> reps(m.vertexCount()), adj(m.idx.size());
    std::vector<float> normals(m.pos.size());
    for (auto _ : state) {
        plat::weldPositions(m.pos.data(), 12, m.vertexCount(), plat::kAdjacencyEpsilon, reps.data());
        plat::adjacencyFromPointReps(idx.data(), m.faceCount(), reps.data(), m.vertexCount(), adj.data());
        plat::computeNormals(idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), normals.data(), 12, {},
                             reps.data());
        benchmark::DoNotOptimize(normals.data());
    }
    setCounters(state);
}
BENCHMARK(BM_AdjacencyAndNormals)->Unit(benchmark::kMillisecond);

// Each on its own, welding for itself.
void BM_Adjacency(benchmark::State& state) {
    const auto& m = bigSphere();
    const auto idx = m.idx16();
    std::vector<uint32_t> adj(m.idx.size());
    for (auto _ : state) {
        plat::generateAdjacency(idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), plat::kAdjacencyEpsilon,
                                adj.data());
        benchmark::DoNotOptimize(adj.data());
    }
}
BENCHMARK(BM_Adjacency)->Unit(benchmark::kMillisecond);

void BM_Weld(benchmark::State& state) {
    const auto& m = bigSphere();
    std::vector<uint32_t> reps(m.vertexCount());
    for (auto _ : state) {
        plat::weldPositions(m.pos.data(), 12, m.vertexCount(), plat::kAdjacencyEpsilon, reps.data());
        benchmark::DoNotOptimize(reps.data());
    }
}
BENCHMARK(BM_Weld)->Unit(benchmark::kMillisecond);

void BM_Normals(benchmark::State& state) {
    const auto& m = bigSphere();
    const auto idx = m.idx16();
    std::vector<float> normals(m.pos.size());
    for (auto _ : state) {
        plat::computeNormals(idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), normals.data(), 12);
        benchmark::DoNotOptimize(normals.data());
    }
}
BENCHMARK(BM_Normals)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
    const auto& m = bigSphere();
    const auto mesh = m.toBuffer();
    std::vector<uint32_t> adj;
    plat::generateAdjacency(*mesh, plat::kAdjacencyEpsilon, adj);
    for (auto _ : state) {
        plat::ValidationResult r = plat::validateMesh(*mesh, adj.data());
        benchmark::DoNotOptimize(r.usable);
        if (!r.report.empty()) state.SkipWithError(r.report.c_str());
    }
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

void BM_CleanSimplification(benchmark::State& state) {
    const auto& m = bigSphere();
    const auto mesh = m.toBuffer();
    std::vector<uint32_t> adj;
    plat::generateAdjacency(*mesh, plat::kAdjacencyEpsilon, adj);
    for (auto _ : state) {
        plat::CleanResult r = plat::cleanMesh(*mesh, adj.data(), plat::kCleanSimplification);
        if (!r.ok) state.SkipWithError(r.report.c_str());
        benchmark::DoNotOptimize(r.mesh.get());
    }
}
BENCHMARK(BM_CleanSimplification)->Unit(benchmark::kMillisecond);

// Welding hostile point clouds of 64 000 points: (0) all within half an
// epsilon of one point, (1) a 40^3 lattice 1.1 epsilons apart (nothing welds, every
// cell is crowded), (2) random points in a box 12 epsilons wide (chains of near
// misses), (3) a 250^2 sheet of points 0.6 epsilons apart (runs that weld in chains).
std::vector<float> hostileCloud(int kind) {
    const float eps = plat::kAdjacencyEpsilon;
    std::vector<float> pos;
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 64000; ++i) {
        float x = 1, y = 2, z = 3;
        if (kind == 0) {
            x += (rnd() - 0.5f) * 0.5f * eps, y += (rnd() - 0.5f) * 0.5f * eps, z += (rnd() - 0.5f) * 0.5f * eps;
        } else if (kind == 1) {
            x += (i % 40) * 1.1f * eps, y += (i / 40 % 40) * 1.1f * eps, z += (i / 1600) * 1.1f * eps;
        } else if (kind == 2) {
            x += rnd() * 12 * eps, y += rnd() * 12 * eps, z += rnd() * 12 * eps;
        } else {
            x += (i % 250) * 0.6f * eps, y += (i / 250) * 0.6f * eps;
        }
        pos.insert(pos.end(), {x, y, z});
    }
    return pos;
}

void BM_WeldHostile(benchmark::State& state) {
    const std::vector<float> pos = hostileCloud(int(state.range(0)));
    std::vector<uint32_t> reps(pos.size() / 3);
    for (auto _ : state) {
        plat::weldPositions(pos.data(), 12, uint32_t(reps.size()), plat::kAdjacencyEpsilon, reps.data());
        benchmark::DoNotOptimize(reps.data());
    }
    uint32_t points = 0;
    for (uint32_t v = 0; v < reps.size(); ++v) points += reps[v] == v;
    state.counters["points"] = points;
}
BENCHMARK(BM_WeldHostile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Normals where 20 000 vertices share one position (a hostile file): each of
// them in its own triangle, facing every way.
void BM_NormalsCrowdedPoint(benchmark::State& state) {
    fixtures::TestMesh m;
    uint32_t seed = 777;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    for (int i = 0; i < 20000; ++i) {
        uint32_t a = m.addVertex(0, 0, 0), b = m.addVertex(rnd(), rnd(), rnd()), c = m.addVertex(rnd(), rnd(), rnd());
        m.addFace(a, b, c);
    }
    std::vector<float> normals(m.pos.size());
    for (auto _ : state) {
        plat::computeNormals(m.idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), normals.data(), 12);
        benchmark::DoNotOptimize(normals.data());
    }
}
BENCHMARK(BM_NormalsCrowdedPoint)->Unit(benchmark::kMillisecond);

#ifdef POLYMEND_HAVE_ASSIMP
void BM_AssimpGenSmoothNormals(benchmark::State& state) {
    const auto& m = bigSphere();
    Assimp::Importer importer;
    aiMesh* mesh = loadArraysIntoAssimp(importer, {m.pos.data(), nullptr, nullptr, m.vertexCount(), m.idx.data(), m.faceCount()});
    if (!mesh) {
        state.SkipWithError("Assimp could not build a scene");
        return;
    }

    for (auto _ : state) {
        state.PauseTiming();
        delete[] mesh->mNormals;
        mesh->mNormals = nullptr;
        state.ResumeTiming();
        importer.ApplyPostProcessing(aiProcess_GenSmoothNormals);
        benchmark::DoNotOptimize(mesh->mNormals);
    }
    if (!mesh->mNormals) state.SkipWithError("Assimp made no normals");
    setCounters(state);
}
BENCHMARK(BM_AssimpGenSmoothNormals)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
