// Loading .x files: our reader against Assimp's importer (ReadFile without
// post-processing) on the same files in the same run.
//
// Files: a 255 x 257 grid (65535 vertices, 130048 triangles) with normals and
// texture coordinates, written by our own writer into /tmp at start in text and
// binary; and our small cube fixtures.
//
// Counters: "ms" per load, "MB/s" of file bytes, and "peak_MB", the peak memory
// one load needs. Peak memory is measured by this binary's own malloc family
// (malloc, calloc, realloc, free, the aligned variants) forwarding to glibc and
// adding up malloc_usable_size of live blocks; the figure is the highest live
// total during one load minus the total before it. Our reader maps the file
// instead of copying it to the heap, so its figure adds the file size (the
// mapped pages it touches); Assimp reads the file into heap memory itself.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_grid.h"
#include "platform/mesh/x_file.h"

#ifdef POLYMEND_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

// ---- heap accounting -------------------------------------------------------
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<int64_t> gLive{0}, gPeak{0};
void note(int64_t delta) {
    int64_t now = gLive.fetch_add(delta) + delta;
    if (delta > 0) {
        int64_t peak = gPeak.load();
        while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
        }
    }
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    if (p) note(int64_t(malloc_usable_size(p)));
    return p;
}
void free(void* p) {
    if (!p) return;
    note(-int64_t(malloc_usable_size(p)));
    __libc_free(p);
}
void* calloc(size_t a, size_t b) {
    void* p = __libc_calloc(a, b);
    if (p) note(int64_t(malloc_usable_size(p)));
    return p;
}
void* realloc(void* old, size_t n) {
    int64_t before = old ? int64_t(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p) note(int64_t(malloc_usable_size(p)) - before);
    else if (n == 0 && old) note(-before);
    return p;
}
void* memalign(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    if (p) note(int64_t(malloc_usable_size(p)));
    return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

using namespace plat;

std::string gGridText = "/tmp/polymend_bench_grid_text.x";
std::string gGridBinary = "/tmp/polymend_bench_grid_binary.x";

size_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

bool writeGrid() { return writeBenchGrid(gGridText, gGridBinary); }

// Runs `load` once outside the timed loop to take its peak memory.
template <class Load>
double peakMegabytes(Load load, size_t extraBytes) {
    int64_t base = gLive.load();
    gPeak.store(base);
    load();
    return double(gPeak.load() - base + int64_t(extraBytes)) / (1024.0 * 1024.0);
}

template <class Load>
void runLoad(benchmark::State& state, const std::string& path, Load load, size_t extraPeakBytes) {
    size_t bytes = fileSize(path);
    if (bytes == 0) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    double peak = peakMegabytes(load, extraPeakBytes);
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!load()) {
            state.SkipWithError("load failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    double n = double(state.iterations());
    state.counters["ms"] = seconds / n * 1e3;
    state.counters["MB/s"] = double(bytes) * n / seconds / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_Polymend(benchmark::State& state, std::string path) {
    runLoad(
        state, path,
        [&] {
            XMeshData out;
            std::string error;
            bool ok = loadXFile(path.c_str(), kMeshManaged, out, error);
            benchmark::DoNotOptimize(out.mesh.get());
            return ok;
        },
        fileSize(path));
}

#ifdef POLYMEND_HAVE_ASSIMP
void BM_Assimp(benchmark::State& state, std::string path) {
    runLoad(
        state, path,
        [&] {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(path, 0);
            benchmark::DoNotOptimize(scene);
            return scene != nullptr;
        },
        0);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (!writeGrid()) return 1;
    const std::string fixtures = POLYMEND_FIXTURES;
    const std::pair<const char*, std::string> files[] = {
        {"grid65535_text", gGridText},
        {"grid65535_binary", gGridBinary},
        {"cube_text", fixtures + "/x/cube_text.x"},
        {"cube_binary", fixtures + "/x/cube_binary.x"},
        {"cube_compressed", fixtures + "/x/cube_bzip.x"},
    };
    for (const auto& f : files) {
        benchmark::RegisterBenchmark((std::string("Polymend/") + f.first).c_str(), BM_Polymend, f.second)
            ->Unit(benchmark::kMillisecond);
#ifdef POLYMEND_HAVE_ASSIMP
        benchmark::RegisterBenchmark((std::string("Assimp/") + f.first).c_str(), BM_Assimp, f.second)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(gGridText.c_str());
    std::remove(gGridBinary.c_str());
    return 0;
}
