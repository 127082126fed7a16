// Tangents from texture coordinates on a 65535-vertex UV sphere (texture seam and
// split poles, as exporters write it): adjacency plus the tangent frame with its
// vertex splits, beside Assimp's tangent step on the same arrays in the same run.
// Also the in-place variant, a sphere whose mirrored mapping forces splits, and
// the repair pass over a mesh whose every tangent is broken.
//
// Assimp gets the same positions, normals, texture coordinates and faces as an
// aiMesh swapped into an importer's scene, and only
// ApplyPostProcessing(aiProcess_CalcTangentSpace) is timed (its tangents are
// removed, untimed, before each run so the step does its work every time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/platform/mesh/tangent_fixtures.h"
#include "edit/tangent_repair.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/tangent_frame.h"

#ifdef POLYMEND_HAVE_ASSIMP
#include <assimp/postprocess.h>

#include "assimp_arrays.h"
#endif

namespace {

// 255 columns by 257 rows: 65535 vertices, 129540 faces.
const fixtures::FrameMesh& bigSphere() {
    static const fixtures::FrameMesh m = fixtures::uvSphere(254, 256, 10.0f);
    return m;
}

plat::TangentFrameRequest request(uint32_t options) {
    plat::TangentFrameRequest r;
    r.texCoordIn = 0, r.tangentOut = 0, r.options = options;
    r.partialEdgeThreshold = 0.01f, r.singularPointThreshold = 0.10f, r.normalEdgeThreshold = 0.01f;
    return r;
}

void run(benchmark::State& state, plat::MeshBuffer& mesh, uint32_t options) {
    std::vector<uint32_t> adj;
    uint32_t vertices = 0;
    for (auto _ : state) {
        plat::generateAdjacency(mesh, plat::kAdjacencyEpsilon, adj);
        plat::TangentFrameResult r = plat::computeTangentFrame(mesh, adj.data(), request(options));
        if (!r.ok) {
            state.SkipWithError(r.reason.c_str());
            return;
        }
        vertices = r.mesh ? r.mesh->vertexCount() : mesh.vertexCount();
        benchmark::DoNotOptimize(r.mesh.get());
    }
    state.counters["vertices in"] = mesh.vertexCount();
    state.counters["vertices out"] = vertices;
    state.counters["faces"] = mesh.faceCount();
}

// What "[M] Compute Tangent" asks of the service: a new mesh, split where needed.
void BM_AdjacencyAndTangents(benchmark::State& state) {
    auto mesh = bigSphere().toBuffer();
    run(state, *mesh, 0);
}
BENCHMARK(BM_AdjacencyAndTangents)->Unit(benchmark::kMillisecond);

// What the command itself runs: the editor keeps the adjacency from loading and
// hands it in, so only the frame is computed.
void BM_TangentsWithCachedAdjacency(benchmark::State& state) {
    auto mesh = bigSphere().toBuffer();
    std::vector<uint32_t> adj;
    plat::generateAdjacency(*mesh, plat::kAdjacencyEpsilon, adj);
    for (auto _ : state) {
        plat::TangentFrameResult r = plat::computeTangentFrame(*mesh, adj.data(), request(0));
        if (!r.ok) state.SkipWithError(r.reason.c_str());
        benchmark::DoNotOptimize(r.mesh.get());
    }
}
BENCHMARK(BM_TangentsWithCachedAdjacency)->Unit(benchmark::kMillisecond);

// From the bare arrays, the service building adjacency itself, and only when
// some vertex's faces disagree (the plain sphere has none; the mirrored one has
// a column of them).
void BM_TangentsFromArrays(benchmark::State& state) {
    auto mesh = fixtures::uvSphere(254, 256, 10.0f, state.range(0) != 0).toBuffer(state.range(0) != 0);
    uint32_t vertices = 0;
    for (auto _ : state) {
        plat::TangentFrameResult r = plat::computeTangentFrame(*mesh, nullptr, request(0));
        if (!r.ok) state.SkipWithError(r.reason.c_str());
        vertices = r.mesh ? r.mesh->vertexCount() : 0;
        benchmark::DoNotOptimize(r.mesh.get());
    }
    state.counters["vertices out"] = vertices;
}
BENCHMARK(BM_TangentsFromArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The mirrored mapping splits the middle column (32-bit indices: 65535 + 255 vertices).
void BM_AdjacencyAndTangentsMirrored(benchmark::State& state) {
    auto mesh = fixtures::uvSphere(254, 256, 10.0f, true).toBuffer(true);
    run(state, *mesh, 0);
}
BENCHMARK(BM_AdjacencyAndTangentsMirrored)->Unit(benchmark::kMillisecond);

// "[M] Compute Tangent OLD": in place, the U partial kept.
void BM_AdjacencyAndTangentsInPlace(benchmark::State& state) {
    auto mesh = bigSphere().toBuffer();
    run(state, *mesh, plat::kTangentGenerateInPlace | plat::kTangentOrthogonalizeFromU);
}
BENCHMARK(BM_AdjacencyAndTangentsInPlace)->Unit(benchmark::kMillisecond);

// The repair pass when every tangent is broken (all zero): face tangents for every
// vertex and the neighbour search at every seam and pole.
void BM_RepairAllBroken(benchmark::State& state) {
    auto mesh = bigSphere().toBuffer();
    std::vector<uint8_t> pristine(mesh->vertices(), mesh->vertices() + size_t(mesh->vertexCount()) * 44);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(mesh->lockVertices(), pristine.data(), pristine.size());
        mesh->unlockVertices();
        state.ResumeTiming();
        fixDegenerateTangents(*mesh);
    }
}
BENCHMARK(BM_RepairAllBroken)->Unit(benchmark::kMillisecond);

#ifdef POLYMEND_HAVE_ASSIMP
void BM_AssimpCalcTangentSpace(benchmark::State& state) {
    const auto& m = bigSphere();
    Assimp::Importer importer;
    const uint32_t n = m.vertexCount();
    aiMesh* mesh =
        loadArraysIntoAssimp(importer, {m.pos.data(), m.nrm.data(), m.uv.data(), n, m.idx.data(), m.faceCount()});
    if (!mesh) {
        state.SkipWithError("Assimp could not build a scene");
        return;
    }

    for (auto _ : state) {
        state.PauseTiming();
        delete[] mesh->mTangents;
        delete[] mesh->mBitangents;
        mesh->mTangents = mesh->mBitangents = nullptr;
        state.ResumeTiming();
        importer.ApplyPostProcessing(aiProcess_CalcTangentSpace);
        benchmark::DoNotOptimize(mesh->mTangents);
    }
    if (!mesh->mTangents) state.SkipWithError("Assimp made no tangents");
    state.counters["vertices in"] = n;
    state.counters["vertices out"] = mesh->mNumVertices;
    state.counters["faces"] = m.faceCount();
}
BENCHMARK(BM_AssimpCalcTangentSpace)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
