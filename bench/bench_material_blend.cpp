// Material system costs: fixed-pipeline baking of a material with four
// 1024 x 1024 maps (target: under 300 ms), and loading 16 material files that
// share four maps in shader mode (target: each map file read once; the
// "map_reads" counter shows the reads per batch). Textures are CPU textures, so
// the figures are the CPU work alone; on the device the final upload adds one
// texture upload per material.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/image/image.h"
#include "render/cpu_texture.h"
#include "render/material_blend.h"
#include "render/material_file.h"
#include "render/material_types.h"
#include "render/render_system.h"

namespace {

plat::Image pattern(uint32_t side, uint32_t seed) {
    plat::Image im;
    im.width = im.height = side;
    im.texels.resize(size_t(side) * side * 4);
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : im.texels) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return im;
}

void BM_BlendFourMaps1024(benchmark::State& state) {
    const plat::Image maps[4] = {pattern(1024, 1), pattern(1024, 2), pattern(1024, 3), pattern(1024, 4)};
    CpuTextureMaker maker;
    RenderSystem rs;
    rs.fixedPipeline = true;
    rs.shaderMode = false;
    rs.textureMaker = &maker;
    for (auto _ : state) {
        state.PauseTiming();
        MaterialData m;
        m.type = findMaterialType("StdFull");
        m.specularPower = 16;
        m.diffuseMap = CpuTexture::create(maps[0], 1, plat::Pool::Scratch);
        m.normalMap = CpuTexture::create(maps[1], 1, plat::Pool::Scratch);
        m.specularMap = CpuTexture::create(maps[2], 1, plat::Pool::Scratch);
        m.emissiveMap = CpuTexture::create(maps[3], 1, plat::Pool::Scratch);
        state.ResumeTiming();
        if (!blendMaterialTextures(rs, m, true)) state.SkipWithError("blend failed");
        benchmark::DoNotOptimize(m.diffuseMap);
        state.PauseTiming();
        releaseMaterialData(m);
        state.ResumeTiming();
    }
    rs.shutdownPools();
}
BENCHMARK(BM_BlendFourMaps1024)->Unit(benchmark::kMillisecond);

void BM_Load16MaterialsSharingMaps(benchmark::State& state) {
    char templ[] = "/tmp/polymend_bench_udt_XXXXXX";
    if (!mkdtemp(templ)) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string dir = templ;
    const char* names[4] = {"diffuse.png", "normal.png", "specular.png", "emissive.png"};
    for (int i = 0; i < 4; ++i) plat::writePng((dir + "/" + names[i]).c_str(), pattern(256, uint32_t(i)));
    for (int i = 0; i < 16; ++i) {
        FILE* f = std::fopen((dir + "/m" + std::to_string(i) + ".udt").c_str(), "w");
        // Half the files name the maps in another letter case.
        std::fprintf(f, "Material\nStdFull\n0.5\n0.5,0.5,0.5\n%d\n0\n%s\n%s\n%s\n%s\neof\n", 8 + i,
                     i % 2 ? "DIFFUSE.PNG" : "diffuse.png", i % 2 ? "Normal.png" : "normal.png", "specular.png",
                     "emissive.png");
        std::fclose(f);
    }
    uint64_t reads = 0;
    for (auto _ : state) {
        CpuTextureMaker maker;
        RenderSystem rs;
        rs.textureMaker = &maker;
        rs.createDefaultTextures();
        for (int i = 0; i < 16; ++i) {
            MaterialData* m = nullptr;
            if (!loadMaterialFileTo(nullptr, m, rs, (dir + "/m" + std::to_string(i) + ".udt").c_str()))
                state.SkipWithError("load failed");
        }
        reads = rs.mapFilesRead;
        rs.shutdownPools();
    }
    state.counters["map_reads"] = double(reads);
    state.counters["materials"] = 16;
    for (int i = 0; i < 16; ++i) std::remove((dir + "/m" + std::to_string(i) + ".udt").c_str());
    for (const char* n : names) std::remove((dir + "/" + n).c_str());
    ::rmdir(dir.c_str());
}
BENCHMARK(BM_Load16MaterialsSharingMaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
