// The mesh loader's seam for material files: one load per material, its messages
// collected as lines for the caller to show.
#include <string>
#include <vector>

#include "render/material_file.h"
#include "render/render_system.h"

MaterialFileLoader materialFileLoaderFor(RenderSystem& renderSystem) {
    RenderSystem* rs = &renderSystem;
    return [rs](const std::string& fullPath, std::vector<std::string>* messages) -> MaterialData* {
        MaterialData* material = nullptr;
        MaterialMessageSink sink;
        if (messages) sink = [messages](const char* line) { messages->emplace_back(line); };
        loadMaterialFileTo(sink, material, *rs, fullPath.c_str());
        return material;
    };
}
