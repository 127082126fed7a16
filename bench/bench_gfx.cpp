// Device throughput under the software rasteriser: the per-edge line draws of
// the view (one drawUser per edge, as the hidden-edge overlay issues them)
// against the same lines in one call, at 1024 x 768. Needs a display (Xvfb):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_gfx
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "platform/gfx/math3d.h"

namespace {

// Position then packed colour, matching the position-and-colour vertex format setup() selects;
// every drawUser call passes sizeof(LineVertex) as the stride, so the two must agree.
struct LineVertex {
    float x, y, z;
    uint32_t color;
};

// Built once and shared by all three benchmarks through env(). When SDL, the window or the device
// cannot be made, the constructor returns early or leaves device null, and each benchmark then
// skips with an error instead of drawing.
struct Env {
    SDL_Window* window = nullptr;
    std::unique_ptr<plat::GfxDevice> device;
    std::vector<LineVertex> lines;  // 2 vertices per edge

    Env() {
        // Set before SDL_Init, which is when SDL would install its own interrupt and terminate
        // handlers; the hint keeps the process's default signal handling.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        plat::GfxDevice::prepareWindowAttributes();
        window = SDL_CreateWindow("bench", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        plat::DeviceParams p;
        p.width = 1024;
        p.height = 768;
        std::string error;
        // On failure device stays null and error holds the reason; the line list below is still
        // built, but no benchmark draws it without a device.
        device = plat::GfxDevice::create(window, p, &error);
        if (!device) std::fprintf(stderr, "no device: %s\n", error.c_str());
        // 200k short edges of a 256 x 256 grid patch seen from the front, like
        // the edges of a dense mesh: three per face, shared edges twice.
        const int n = 200000;
        lines.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            // Three consecutive edges share one cell: k 0 steps in x only, k 1 in y only, k 2
            // along the diagonal. For i = 1000: cell 333, k 1, column 77 and row 1, so the edge
            // runs from (-0.398, -0.992) to (-0.398, -0.984). Cells past 65535 wrap back to row 0
            // through the % 256, so the last edges retrace edges of the first rows.
            int cell = i / 3, k = i % 3;
            float x = float(cell % 256) / 128.0f - 1.0f, y = float(cell / 256 % 256) / 128.0f - 1.0f;
            float d = 1.0f / 128.0f;
            float x1 = k == 1 ? x : x + d, y1 = k == 0 ? y : y + d;
            // Every vertex sits at z 2, in front of a camera at the origin looking along +z and
            // between the projection's near (0.5) and far (100) planes.
            lines.push_back({x, y, 2.0f, 0xFF4C4C4C});
            lines.push_back({x1, y1, 2.0f, 0xFF4C4C4C});
        }
    }
    // The device is released before the window it was created on is destroyed; Env is a
    // function-local static, so this runs at process exit.
    ~Env() {
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    // Called at the start of each line benchmark rather than once, so the state is reset over
    // whatever an earlier benchmark left on the device. Depth is cleared to 0.5 and tested with
    // Greater with writes off, so every fragment is compared against the same cleared value and
    // lines never hide one another.
    void setup() {
        plat::GfxDevice& d = *device;
        d.setRenderState(plat::RenderState::Lighting, 0);
        d.setRenderState(plat::RenderState::ZFunc, plat::CmpGreater);
        d.setRenderState(plat::RenderState::ZWriteEnable, 0);
        d.setTransform(plat::TransformKind::View, plat::lookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
        // The 1024 / 768 aspect matches the window and device size.
        d.setTransform(plat::TransformKind::Projection, plat::perspectiveFovLH(1.2f, 1024.0f / 768, 0.5f, 100.0f));
        d.setVertexFormat(plat::kVtxPosition | plat::kVtxColor);
    }
};

// Constructed on first call, so a window is opened only when a benchmark actually runs.
Env& env() {
    static Env e;
    return e;
}

void BM_PerEdgeLineDraws(benchmark::State& state) {
    Env& e = env();
    if (!e.device) {
        state.SkipWithError("no display or device");
        return;
    }
    e.setup();
    size_t edges = e.lines.size() / 2;
    uint8_t px[4];
    for (auto _ : state) {
        e.device->clear(plat::kClearColor | plat::kClearDepth, 0xFF000000, 0.5f);
        // One drawUser per edge, each with a primitive count of 1 and a pointer to that edge's two
        // vertices, so the per-call overhead is paid 200000 times per frame.
        for (size_t i = 0; i < edges; ++i)
            e.device->drawUser(plat::Primitive::LineList, 1, &e.lines[i * 2], sizeof(LineVertex));
        e.device->readPixels(512, 384, 1, 1, px);  // waits for the GPU to finish
    }
    // kIsRate divides the total by elapsed time: 200000 edges over 10 iterations in 2 s gives
    // 1,000,000 edges/s.
    state.counters["edges/s"] = benchmark::Counter(double(edges) * state.iterations(), benchmark::Counter::kIsRate);
}
// Wall-clock time, so GPU work that finishes while readPixels waits is counted, not just this
// thread's CPU time.
BENCHMARK(BM_PerEdgeLineDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneCallLineDraw(benchmark::State& state) {
    Env& e = env();
    if (!e.device) {
        state.SkipWithError("no display or device");
        return;
    }
    e.setup();
    size_t edges = e.lines.size() / 2;
    uint8_t px[4];
    for (auto _ : state) {
        e.device->clear(plat::kClearColor | plat::kClearDepth, 0xFF000000, 0.5f);
        // The same 200000 edges as one LineList of 200000 primitives, read from the start of the
        // array.
        e.device->drawUser(plat::Primitive::LineList, uint32_t(edges), e.lines.data(), sizeof(LineVertex));
        e.device->readPixels(512, 384, 1, 1, px);
    }
    state.counters["edges/s"] = benchmark::Counter(double(edges) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneCallLineDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame of text: 40 labels of 20 characters, each with its shadow.
void BM_TextLabels(benchmark::State& state) {
    Env& e = env();
    if (!e.device) {
        state.SkipWithError("no display or device");
        return;
    }
    // Made on each run of this benchmark from the shared device; failure skips the benchmark.
    auto font = plat::Font::create(*e.device, 16);
    if (!font) {
        state.SkipWithError("no font");
        return;
    }
    uint8_t px[4];
    for (auto _ : state) {
        e.device->clear(plat::kClearColor, 0xFF000000);
        for (int i = 0; i < 40; ++i) {
            // The shadow is drawn first, offset by one in both coordinates, in black; then the
            // same label is drawn in white over it. Labels step 18 pixels apart, so label 39
            // starts at 712 and its shadow at 713.
            plat::TextRect r{10 + 1, 10 + i * 18 + 1, 1024, 768};
            font->drawText("[N] Smooth Normal 01", -1, &r, plat::kTextNoClip, 0xFF000000);
            r = {10, 10 + i * 18, 1024, 768};
            font->drawText("[N] Smooth Normal 01", -1, &r, plat::kTextNoClip, 0xFFFFFFFF);
        }
        // Reading a pixel back makes the iteration wait for the text to be drawn before the timer
        // stops.
        e.device->readPixels(0, 0, 1, 1, px);
    }
}
BENCHMARK(BM_TextLabels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
