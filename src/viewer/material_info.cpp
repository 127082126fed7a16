// See material_info.h.
#include "viewer/material_info.h"

#include <cstdint>
#include <cstdio>

#include "render/material_data.h"
#include "render/material_types.h"

std::string formatMaterialData(const MaterialData& m, int index) {
    // A type of −1 or one past the table falls back to "*INVALID*" instead of indexing
    // MaterialTypeTable.
    const char* type = (m.type >= 0 && m.type < kMaterialTypeCount) ? MaterialTypeTable[m.type].name : "*INVALID*";
    auto map = [](const plat::GfxTexture* t) { return t ? "Valid" : "empty"; };
    char line[1024];
    // snprintf truncates anything longer than the 1024-byte buffer, and a negative result (an
    // encoding error) gives an empty string.
    int n = std::snprintf(line, sizeof line,
                          "\n%d Type(%s) Ambient(%.3f) Specular(%.3f,%.3f,%.3f)+Pow(%.1f) GPV(%.3f) DiffuseMap(%s) "
                          "NormalMap(%s) SpecularMap(%s) EmissiveMap(%s)\n",
                          index, type, double(m.ambient), double(m.specular[0]), double(m.specular[1]),
                          double(m.specular[2]), double(m.specularPower), double(m.gpv), map(m.diffuseMap),
                          map(m.normalMap), map(m.specularMap), map(m.emissiveMap));
    return n < 0 ? std::string() : std::string(line);
}

std::string rendererMaterialInfo(bool fixedPipeline, bool overrideActive, const MaterialData* overrideMaterial,
                                 const std::vector<MaterialData*>& definitions, uint32_t materialCount) {
    std::string text = "<Arkwell RenderSystem Material>\n";
    if (fixedPipeline) text += " [Fixed Pipeline Mode]\n";
    // An active override replaces the whole per-subset listing. With a null override only the
    // heading and "Overriding material" remain.
    if (overrideActive) {
        text += "\nOverriding material";
        if (overrideMaterial) text += formatMaterialData(*overrideMaterial, 0);
        return text;
    }
    // The loop runs to materialCount, not to definitions.size(): indices past the vector and null
    // entries both print "NULL", so every subset gets a line.
    for (uint32_t i = 0; i < materialCount; ++i) {
        const MaterialData* m = i < definitions.size() ? definitions[i] : nullptr;
        if (m) {
            text += formatMaterialData(*m, int(i));
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "\n%u NULL\n", i);
            text += line;
        }
    }
    return text;
}
