// Helpers for the material system tests: a render system without a device, a
// sink that records messages, material files and map images in a temp folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "render/material_file.h"
#include "render/cpu_texture.h"
#include "render/render_system.h"

namespace mattest {

// Records the loader's messages: pass `sink.fn()`.
struct RecordingSink {
    MaterialMessageSink fn() {
        return [this](const char* line) { lines.emplace_back(line); };
    }
    std::vector<std::string> lines;
};

// A render system in the given mode on CPU textures, default textures created.
struct CpuRenderSystem {
    explicit CpuRenderSystem(bool fixedPipeline);
    ~CpuRenderSystem();
    CpuTextureMaker maker;
    RenderSystem rs;
};

// An image whose every texel is `argb`.
plat::Image solidImage(uint32_t w, uint32_t h, uint32_t argb);
// A CPU scratch texture from an image (one reference, the caller's).
plat::GfxTexture* scratch(plat::Image image);
void writePng(const std::string& path, const plat::Image& image);
// The 11 lines of a material file joined with `eol`.
std::string udt(const std::string& type, const std::string& maps = "!\n!\n!\n!", const std::string& numbers = "0.5\n0.25,0.5,0.75\n16\n0.3",
                const char* eol = "\n");
// Texel (x, y) of a CPU texture as packed ARGB.
uint32_t texel(plat::GfxTexture* t, uint32_t x, uint32_t y);

}  // namespace mattest
