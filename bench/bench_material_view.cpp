// The renderer's frame costs on this machine's software OpenGL at 1024 x 768,
// on a headless device:
// - BM_StdFullFrame: a 65535-vertex sphere with tangents and a "StdFull"
//   material (four 512 x 512 maps, parallax, signed emission) in shader mode,
//   turning a little each frame; the median of 90 frames (target: 33 ms).
// (Arg 1: the same frame with "StdSimple"; Arg 2: the device's fixed-function
//   pipeline with one texture and two lights, the floor for this mesh.)
// (Arg 3: "StdFull" on a 128-slice sphere: about the same pixels, a seventh
//   of the triangles.)
// - BM_BloomChain: the +QHDR steps after the scene (bright pass, four blurs,
//   the add onto the scene, the copy to the back buffer); median of 90 frames
//   (target: 8 ms). BM_PresentOnly: the copy alone, the cheapest of the
//   chain's full-view passes.
// Each timed frame ends with a one-pixel read back, so the time is the GPU's
// too. The run fails (exit 1) when the device or the mesh cannot be made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/mesh/mesh_buffer.h"
#include "platform/mesh/sphere.h"
#include "render/render_system.h"
#include "viewer/camera.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_material_view: %s\n", what);
    std::exit(1);
}

struct Vertex {
    float p[3], n[3], t[3], uv[2];
};

// The sphere (923 slices x 72 stacks: 65535 vertices) with a tangent along
// the azimuth and texture coordinates from azimuth and polar angle.
std::unique_ptr<plat::MeshBuffer> tangentSphere(unsigned slices = 923) {
    using namespace plat;
    auto sphere = createSphere(1.0f, slices, 72, 0);
    if (!sphere || (slices == 923 && sphere->vertexCount() != 65535)) fail("no 65535-vertex sphere");
    const VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0},
                                  {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                  {0, 24, DeclFloat3, 0, UsageTangent, 0},
                                  {0, 36, DeclFloat2, 0, UsageTexCoord, 0},
                                  kDeclEnd};
    auto mesh = sphere->clone(0, decl);
    if (!mesh) fail("no tangent sphere");
    auto* v = reinterpret_cast<Vertex*>(mesh->lockVertices());
    for (uint32_t i = 0; i < mesh->vertexCount(); ++i) {
        float az = std::atan2(v[i].p[1], v[i].p[0]);
        float polar = std::acos(std::max(-1.0f, std::min(1.0f, v[i].p[2])));
        v[i].t[0] = -std::sin(az), v[i].t[1] = std::cos(az), v[i].t[2] = 0;
        v[i].uv[0] = az / 6.2831853f + 0.5f, v[i].uv[1] = polar / 3.1415927f;
    }
    mesh->unlockVertices();
    return mesh;
}

// A 512 x 512 map: `base` with a soft checker of `swing` on every channel.
plat::GfxTexture* map(plat::GfxDevice& device, uint32_t base, int swing) {
    const unsigned n = 512;
    std::vector<uint8_t> px(size_t(n) * n * 4);
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            int s = ((x / 32 + y / 32) % 2) ? swing : -swing;
            for (int c = 0; c < 4; ++c) {
                int value = int((base >> (8 * c)) & 0xFF) + (c == 3 ? 0 : s);
                px[(size_t(y) * n + x) * 4 + size_t(c)] = uint8_t(std::max(0, std::min(255, value)));
            }
        }
    plat::GfxTexture* t = device.createTextureFromPixels(n, n, px.data(), n * 4);
    if (!t) fail("no texture");
    return t;
}

struct Scene {
    std::unique_ptr<plat::GfxDevice> device;
    std::unique_ptr<plat::MeshBuffer> mesh;
    RenderSystem renderer;
    Camera camera;
    MaterialData material;
    std::vector<plat::GfxTexture*> maps;

    explicit Scene(bool qhdr, unsigned slices = 923) {
        plat::DeviceParams params;
        params.width = kWidth, params.height = kHeight;
        device = plat::GfxDevice::createHeadless(params);
        if (!device) fail("no headless device");
        renderer.useQhdr = qhdr;
        if (!renderer.initialize(false, device.get(), kWidth, kHeight, nullptr)) fail("renderer did not start");
        camera.eyePosition = {0, 0, -2.6f};
        camera.viewMatrix = plat::lookAtLH(camera.eyePosition, {0, 0, 0}, {0, 1, 0});
        camera.projectionMatrix = plat::perspectiveFovLH(0.8f, float(kWidth) / kHeight, 0.1f, 100);
        renderer.setCamera(&camera);
        renderer.setCameraPosition();
        const float white[4] = {1, 1, 1, 1}, dir[3] = {0.5f, -1, 0.5f}, dim[4] = {0.4f, 0.35f, 0.3f, 1};
        const float sky[4] = {0.3f, 0.35f, 0.4f, 1}, ground[4] = {0.15f, 0.12f, 0.1f, 1}, dir2[3] = {-1, 0.2f, 0.3f};
        renderer.setLight(0, white, dir);
        renderer.setLight(1, dim, dir2);
        renderer.setAmbient(sky, ground);
        renderer.setFog(50, 200, 0xFF1A1E23);
        mesh = tangentSphere(slices);
        maps = {map(*device, 0xFF806040, 40), map(*device, 0xA08080FF, 20), map(*device, 0x20404040, 30),
                map(*device, 0xFF808080, 10)};
        material.type = findMaterialType("StdFull");
        material.ambient = 0.7f;
        material.diffuseMap = maps[0], material.normalMap = maps[1];
        material.specularMap = maps[2], material.emissiveMap = maps[3];
    }
    ~Scene() {
        renderer.shutdown();
        device->forgetMesh(mesh.get());
        for (auto* t : maps) t->release();
    }
    bool fixedFunction = false;  // draw with the device's own lit, textured pipeline instead
    void drawMesh(int frame) {
        device->clear(plat::kClearColor | plat::kClearDepth, 0xFF1A1E23);
        if (fixedFunction) {
            device->setTransform(plat::TransformKind::World, plat::rotationY(0.02f * float(frame)));
            device->setTransform(plat::TransformKind::View, camera.viewMatrix);
            device->setTransform(plat::TransformKind::Projection, camera.projectionMatrix);
            device->setTexture(0, maps[0]);
            device->drawSubset(*mesh, 0);
            return;
        }
        MaterialData* m = &material;
        renderer.drawMesh(*mesh, plat::rotationY(0.02f * float(frame)), nullptr, 1, &m);
    }
    void sync() {
        uint8_t px[4];
        device->readPixels(kWidth / 2, kHeight / 2, 1, 1, px);
        device->present();
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `untimed` then times `timed` (which must end with a sync) for 90
// frames, and reports the median.
template <class Untimed, class Timed>
void timeFrames(benchmark::State& state, Untimed untimed, Timed timed) {
    for (auto _ : state) {
        std::vector<double> times;
        for (int frame = 0; frame < 90; ++frame) {
            untimed(frame);
            auto t0 = std::chrono::steady_clock::now();
            timed(frame);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        double m = median(times);
        state.SetIterationTime(m);
        state.counters["median_ms"] = m * 1e3;
    }
}

void BM_StdFullFrame(benchmark::State& state) {
    // Arg 3: the same frame of a 128-slice sphere (9288 vertices): nearly the
    // same pixels from a seventh of the triangles, which shows how much of the
    // frame is the rasteriser's cost per triangle rather than per pixel.
    Scene scene(false, state.range(0) == 3 ? 128 : 923);
    // Arg 1: the same frame with "StdSimple" (one map, world space), for scale.
    if (state.range(0) == 1) scene.material.type = findMaterialType("StdSimple");
    // Arg 2: the device's fixed-function pipeline (one texture, two lights), the floor of this mesh.
    scene.fixedFunction = state.range(0) == 2;
    for (int warm = 0; warm < 5; ++warm) {
        scene.drawMesh(warm);
        scene.sync();
    }
    timeFrames(
        state, [](int) {},
        [&](int frame) {
            scene.drawMesh(frame);
            scene.sync();
        });
}
BENCHMARK(BM_StdFullFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BloomChain(benchmark::State& state) {
    Scene scene(true);
    plat::GfxDevice& d = *scene.device;
    d.setRenderState(plat::RenderState::AlphaBlendEnable, 1);
    d.setRenderState(plat::RenderState::SrcBlend, plat::BlendSrcAlpha);
    d.setRenderState(plat::RenderState::DestBlend, plat::BlendInvSrcAlpha);
    scene.renderer.beginScene();
    scene.drawMesh(0);
    timeFrames(
        state,
        [&](int) {
            scene.renderer.beginScene();
            scene.sync();  // the scene's own work is not timed
        },
        [&](int) {
            scene.renderer.applyBloom();
            scene.renderer.presentScene();
            scene.sync();
        });
}
BENCHMARK(BM_BloomChain)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The chain's cheapest full-view step alone (presentScene: one texel per
// pixel, no blur): what any single pass over 1024 x 768 pixels costs here.
void BM_PresentOnly(benchmark::State& state) {
    Scene scene(true);
    scene.renderer.beginScene();
    scene.drawMesh(0);
    timeFrames(
        state, [&](int) { scene.sync(); },
        [&](int) {
            scene.renderer.presentScene();
            scene.sync();
        });
}
BENCHMARK(BM_PresentOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor under both: a frame that only clears, reads one pixel back and ends.
void BM_EmptyFrame(benchmark::State& state) {
    Scene scene(false);
    timeFrames(
        state, [](int) {},
        [&](int) {
            scene.device->clear(plat::kClearColor | plat::kClearDepth, 0xFF1A1E23);
            scene.sync();
        });
}
BENCHMARK(BM_EmptyFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
