// The per-vertex Edit commands on a full selection of a 65535-vertex UV sphere
// (seam column and a pole vertex per column, as exporters write it, so Smooth
// Tangent Each finds coincident groups at the seam and the poles), with tangents
// along the rings. Each command writes the working copy and the vertex buffer;
// the GPU copy's refresh is not included (the application adds it).
//
// Peer, in the same run: Assimp's aiProcess_GenSmoothNormals on the same arrays,
// the nearest step it has to Smooth Tangent Each (group vertices by position,
// sum, normalize); its normals are removed, untimed, before each run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "../tests/edit/edit_state.h"
#include "../tests/platform/mesh/tangent_fixtures.h"
#include "edit/adjust_vertices.h"
#include "edit/edit_context.h"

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

// The sphere loaded into the editor's state, every vertex selected.
struct Loaded {
    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    EditContext ctx{obj, cache, flags, [](const char*, const char*) {}};

    Loaded() {
        const auto& m = bigSphere();
        adoptMesh(obj, m.toBuffer());
        uint8_t* vb = obj.mesh->lockVertices();
        for (uint32_t i = 0; i < m.vertexCount(); ++i) {
            const float* p = &m.pos[size_t(i) * 3];
            const float len = std::sqrt(p[0] * p[0] + p[1] * p[1]);
            const float t[3] = {len > 0 ? -p[1] / len : 1.0f, len > 0 ? p[0] / len : 0.0f, 0};
            std::memcpy(vb + size_t(i) * 44 + 24, t, sizeof t);
        }
        obj.mesh->unlockVertices();
        flags.hasTangent = true;
        rebuildVertexCache(obj, cache, true);
        for (CachedVertex& v : cache.vertexCache) v.flags |= kVertexSelected;
        updateVertexColors(cache);
    }
};

void runCommand(benchmark::State& state, const std::function<bool(EditContext&)>& command) {
    Loaded l;
    for (auto _ : state) {
        command(l.ctx);
        benchmark::DoNotOptimize(l.cache.vertexCache.data());
    }
    state.counters["vertices"] = double(l.cache.vertexCount);
}

void BM_SmoothNormal(benchmark::State& s) { runCommand(s, [](EditContext& c) { return smoothNormals(c); }); }
void BM_DeflectNormal(benchmark::State& s) {
    runCommand(s, [](EditContext& c) { return deflectNormals(c, 1, 2, 3, 0.25f); });
}
void BM_DeflectNormalRadiate(benchmark::State& s) {
    runCommand(s, [](EditContext& c) { return deflectNormalsRadiate(c, 0.5f); });
}
void BM_MultiplyNormal(benchmark::State& s) {
    runCommand(s, [](EditContext& c) { return multiplyNormals(c, 1, 1, -1); });
}
void BM_NormalizeNormal(benchmark::State& s) { runCommand(s, [](EditContext& c) { return normalizeNormals(c); }); }
void BM_SmoothTangent(benchmark::State& s) { runCommand(s, [](EditContext& c) { return smoothTangents(c); }); }
void BM_SmoothTangentEach(benchmark::State& s) {
    runCommand(s, [](EditContext& c) { return smoothTangentsEach(c, 0.25f); });
}
void BM_DeflectTangent(benchmark::State& s) {
    runCommand(s, [](EditContext& c) { return deflectTangents(c, 3, 2, 1, 0.25f); });
}
BENCHMARK(BM_SmoothNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflectNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflectNormalRadiate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothTangent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothTangentEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflectTangent)->Unit(benchmark::kMillisecond);

#ifdef POLYMEND_HAVE_ASSIMP
void BM_AssimpGenSmoothNormals(benchmark::State& state) {
    const auto& m = bigSphere();
    Assimp::Importer importer;
    const uint32_t n = m.vertexCount();
    aiMesh* mesh = loadArraysIntoAssimp(importer, {m.pos.data(), nullptr, nullptr, n, m.idx.data(), m.faceCount()});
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
    state.counters["vertices"] = n;
}
BENCHMARK(BM_AssimpGenSmoothNormals)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
