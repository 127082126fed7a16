// Fuzz entry point for material definition files: the input is written as a
// material file beside two small map images and loaded in shader mode and in
// fixed-pipeline mode (blending included). Checks: a failed load leaves the slot
// empty, a loaded material has a valid type, and giving it back and shutting the
// pools down leaves no texture alive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/image/image.h"
#include "render/cpu_texture.h"
#include "render/material_file.h"
#include "render/material_types.h"
#include "render/render_system.h"

namespace {

// A folder of this process with the maps "d.png" (4 x 2) and "n.png" (2 x 4).
const std::string& fuzzDir() {
    static const std::string dir = [] {
        char templ[] = "/tmp/polymend_fuzz_udt_XXXXXX";
        std::string d = mkdtemp(templ) ? templ : "/tmp";
        plat::Image im;
        im.width = 4, im.height = 2;
        im.texels.assign(4 * 2 * 4, 0x80);
        plat::writePng((d + "/d.png").c_str(), im);
        im.width = 2, im.height = 4;
        plat::writePng((d + "/n.png").c_str(), im);
        // The folder's name in plain memory: the cleanup runs after the string above is destroyed.
        static char folder[64];
        std::snprintf(folder, sizeof folder, "%s", d.c_str());
        std::atexit([] {
            char path[96];
            for (const char* name : {"/d.png", "/n.png", "/m.udt"}) {
                std::snprintf(path, sizeof path, "%s%s", folder, name);
                std::remove(path);
            }
            ::rmdir(folder);
        });
        return d;
    }();
    return dir;
}

void loadOnce(bool fixedPipeline, const std::string& path) {
    const int live = CpuTexture::liveCount();
    {
        CpuTextureMaker maker;
        RenderSystem rs;
        rs.fixedPipeline = fixedPipeline;
        rs.shaderMode = !fixedPipeline;
        rs.textureMaker = &maker;
        if (!rs.createDefaultTextures()) __builtin_trap();
        MaterialData* m = nullptr;
        size_t messages = 0;
        auto sink = [&messages](const char* line) {
            if (!line || !*line) __builtin_trap();  // every message says something
            ++messages;
        };
        const bool loaded = loadMaterialFileTo(sink, m, rs, path.c_str());
        if (!loaded && messages != 1) __builtin_trap();  // a failure is one message
        if (loaded) {
            if (!m || m->type < 0 || m->type >= kMaterialTypeCount || m->owner != &rs) __builtin_trap();
            if (fixedPipeline && (!m->diffuseMap || !m->fixedMaterial || m->normalMap)) __builtin_trap();
            MaterialData* again = nullptr;
            if (!loadMaterialFileTo(nullptr, again, rs, path.c_str()) || again != m) __builtin_trap();
            rs.giveBack(m);
            rs.giveBack(again);
            if (rs.materialPool.size() != 0) __builtin_trap();
        } else if (m) {
            __builtin_trap();
        }
        rs.shutdownPools();
    }
    if (CpuTexture::liveCount() != live) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string path = fuzzDir() + "/m.udt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    loadOnce(false, path);
    loadOnce(true, path);
    return 0;
}
