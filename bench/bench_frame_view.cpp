// Drawing a 65535-vertex mesh in the running application, 1024 x 768, on the
// machine's OpenGL (Mesa's software renderer under Xvfb here):
//   BM_LoadToFirstFrame  a binary .x with a texture, from the drop to the first
//                        presented frame showing it
//   BM_FrameSurfaces     one frame with Surfaces alone
//   BM_FrameAllOverlays  one frame with Surfaces, Vertices, Edges, HiddenEdges,
//                        Normals and Tangents on
// Frames are of a turning model, each drawn in full and ended by a one-pixel
// read back (so the rasteriser's work is inside the time on any driver);
// idle_median_ms is a frame of the same view at rest (found unchanged by its
// digest, not drawn again); gl_calls_per_frame counts every GL call.
//   BM_SceneAllOverlays/before|after  the all-overlays frame of the same mesh
//                        on a headless device through the scene drawing alone:
//                        "before" sends every GL state before each draw and
//                        rebuilds and uploads every overlay every frame (the
//                        device and view as they were), "after" keeps a GL
//                        state shadow and the overlays; same pixels, measured
//                        in the same run.
// Frame benchmarks report the median of 90 frames (the budget at 30 fps is 33 ms)
// and process_cpu_ms, the CPU time of all the process's threads per frame, which
// other load on the machine changes far less than the wall time. A mesh that
// does not load fails the run (exit status 1), never a quietly empty frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_app.h"
#include "mesh/vertex_access.h"
#include "platform/image/image.h"
#include "platform/mesh/x_file.h"
#include "viewer/view_snapshot.h"

namespace {

using namespace benchapp;

// A UV sphere of 255 x 257 vertices (65535) with normals, tangents and a texture.
std::string makeBigMesh() {
    static std::string path;
    if (!path.empty()) return path;
    const int cols = 255, rows = 257;
    const plat::VertexElement* decl = standardLayout(true, false);
    auto mesh = plat::MeshBuffer::create(uint32_t(2 * (cols - 1) * (rows - 1)), uint32_t(cols * rows), 0, decl);
    uint8_t* v = mesh->lockVertices();
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            double th = 2 * M_PI * i / (cols - 1), ph = M_PI * j / (rows - 1);
            float n[3] = {float(std::sin(ph) * std::cos(th)), float(std::cos(ph)), float(std::sin(ph) * std::sin(th))};
            float rec[11] = {n[0] * 50, n[1] * 50, n[2] * 50, n[0], n[1], n[2],
                             float(-std::sin(th)), 0, float(std::cos(th)), float(i) / (cols - 1), float(j) / (rows - 1)};
            std::memcpy(v + size_t(j * cols + i) * 44, rec, sizeof rec);
        }
    mesh->unlockVertices();
    auto* idx = static_cast<uint16_t*>(mesh->lockIndices());
    for (int j = 0; j < rows - 1; ++j)
        for (int i = 0; i < cols - 1; ++i) {
            uint16_t a = uint16_t(j * cols + i), b = uint16_t(a + 1), c = uint16_t(a + cols + 1), d = uint16_t(a + cols);
            uint16_t quad[6] = {a, b, c, a, c, d};
            std::memcpy(idx, quad, sizeof quad);
            idx += 6;
        }
    mesh->unlockIndices();
    plat::Image tex;
    tex.width = tex.height = 512;
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            uint8_t c = ((x / 32 + y / 32) % 2) ? 230 : 60;
            tex.texels.insert(tex.texels.end(), {c, uint8_t(c / 2 + 60), 200, 255});
        }
    plat::writePng("/tmp/polymend-bench-sphere.png", tex);
    plat::XMaterial m;
    m.colors.diffuse = {1, 1, 1, 1};
    m.colors.power = 16;
    m.hasTextureFile = true;
    m.textureFile = "polymend-bench-sphere.png";
    std::string err;
    path = "/tmp/polymend-bench-sphere.x";
    plat::saveXFile(path.c_str(), *mesh, nullptr, &m, 1, plat::XFormat::Binary, err);
    return path;
}


void BM_LoadToFirstFrame(benchmark::State& state) {
    std::string path = makeBigMesh();
    BenchApp app;
    if (!startApp(app, state)) return;
    for (auto _ : state) {
        app.clearMesh();
        double t0 = nowMs();
        app.openDroppedFile(path.c_str());
        app.drawScene();
        finishFrame(*app.device);
        state.SetIterationTime((nowMs() - t0) / 1e3);
        if (!app.meshLoaded || !app.mesh.textures[0] || app.meshCache.vertexCount != 65535) {
            failRun(state, "mesh or texture did not load: " + path);
            break;
        }
    }
    app.end();
}
BENCHMARK(BM_LoadToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Enough frames that a few slow ones (the machine's own hiccups) do not move
// the median.
constexpr int kFrames = 90;

void frames(benchmark::State& state, bool allOverlays) {
    std::string path = makeBigMesh();
    BenchApp app;
    if (!startApp(app, state)) return;
    app.openDroppedFile(path.c_str());
    if (!app.meshLoaded || !app.mesh.textures[0] || app.meshCache.vertexCount != 65535) {
        failRun(state, "mesh or texture did not load: " + path);
        app.end();
        return;
    }
    if (allOverlays) {
        ViewSwitches& v = app.viewSwitches;
        v.vertices = v.edges = v.hiddenEdges = v.normals = v.tangents = true;
    }
    app.drawScene();
    for (auto _ : state) {
        std::vector<double> t;
        double cpu0 = processCpuMs();
        uint64_t calls0 = app.device->glCallCount();
        for (int i = 0; i < kFrames; ++i) {
            // A turning model: every frame differs and is drawn in full.
            app.modelYaw += 0.01f;
            app.viewDamaged = true;
            double t0 = nowMs();
            app.drawScene();
            finishFrame(*app.device);
            t.push_back(nowMs() - t0);
        }
        state.counters["process_cpu_ms"] = (processCpuMs() - cpu0) / kFrames;
        // The read backs' own calls (3 each) are not the frame's.
        state.counters["gl_calls_per_frame"] = double(app.device->glCallCount() - calls0) / kFrames - 3;
        std::sort(t.begin(), t.end());
        state.SetIterationTime(t[t.size() / 2] / 1e3);
        state.counters["median_ms"] = t[t.size() / 2];
        state.counters["max_ms"] = t.back();
        // Then the same view at rest: frames that find it unchanged.
        app.drawScene();
        t.clear();
        for (int i = 0; i < kFrames; ++i) {
            double t0 = nowMs();
            app.drawScene();
            finishFrame(*app.device);
            t.push_back(nowMs() - t0);
        }
        std::sort(t.begin(), t.end());
        state.counters["idle_median_ms"] = t[t.size() / 2];
    }
    state.counters["vertices"] = app.meshCache.vertexCount;
    state.counters["faces"] = app.meshCache.faceCount;
    app.end();
}
void BM_FrameSurfaces(benchmark::State& state) { frames(state, false); }
void BM_FrameAllOverlays(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_FrameSurfaces)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAllOverlays)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The scene drawing alone on a headless device, before and after (see the top).
void BM_SceneAllOverlays(benchmark::State& state) {
    const bool after = state.range(0) == 1;
    state.SetLabel(after ? "after" : "before");
    SnapshotRequest r;
    r.meshPath = makeBigMesh();
    r.view.vertices = r.view.edges = r.view.hiddenEdges = r.view.normals = r.view.tangents = true;
    plat::DeviceParams params;
    params.shadowState = after;
    HeadlessView view;
    std::string error;
    if (!view.open(r, &error, nullptr, params) || view.scene().cache->vertexCount != 65535) {
        failRun(state, "mesh did not load: " + r.meshPath + " " + error);
        return;
    }
    SceneState& s = view.scene();
    OverlayCache overlays;
    s.overlays = &overlays;
    s.keepOverlays = after;
    plat::GfxDevice& d = view.device();
    view.drawFrame();
    for (auto _ : state) {
        std::vector<double> t, digest;
        uint64_t calls0 = d.glCallCount();
        float yaw = 0;
        for (int i = 0; i < kFrames; ++i) {
            yaw += 0.01f;
            s.worldMatrix = modelWorldMatrix(s.modelScale, yaw, 0, 0);
            double t0 = nowMs();
            view.drawFrame();
            finishFrame(d);
            t.push_back(nowMs() - t0);
        }
        state.counters["gl_calls_per_frame"] = double(d.glCallCount() - calls0) / kFrames - 3;
        // The dry run of an unchanged frame (what an idle view costs).
        for (int i = 0; i < kFrames; ++i) {
            double t0 = nowMs();
            d.beginDigest();
            view.drawFrame();
            d.endDigest();
            digest.push_back(nowMs() - t0);
        }
        std::sort(t.begin(), t.end());
        std::sort(digest.begin(), digest.end());
        state.SetIterationTime(t[t.size() / 2] / 1e3);
        state.counters["median_ms"] = t[t.size() / 2];
        state.counters["digest_median_ms"] = digest[digest.size() / 2];
    }
}
BENCHMARK(BM_SceneAllOverlays)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::runBenchmarks(argc, argv); }
