// polymend-cli info FILE.x [--json]: what the loader makes of a file.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli.h"
#include "mesh/mesh_obj.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/x_file.h"

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity; a broken position must not make the output unreadable.
std::string jsonNumber(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Nine significant digits are enough to read back the exact float value.
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

// Stays all zero when the mesh has no position element or no vertices.
struct Bounds {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

Bounds boundsOf(plat::MeshBuffer& mesh) {
    Bounds b;
    VertexDataAccessor va;
    va.declaration = mesh.declaration();
    va.data = mesh.lockVertices(plat::kLockReadOnly);
    // Looks for POSITION 0 in stream 0; without it the loop is skipped.
    if (va.findElement(0, plat::UsagePosition, 0)) {
        bool first = true;
        for (uint32_t i = 0; i < mesh.vertexCount(); ++i) {
            float p[3];
            va.read(0, i, p, 3);
            for (int k = 0; k < 3; ++k) {
                // The first vertex seeds both corners, so the zero starting values never take part
                // in the comparison.
                if (first || p[k] < b.lo[k]) b.lo[k] = p[k];
                if (first || p[k] > b.hi[k]) b.hi[k] = p[k];
            }
            first = false;
        }
    }
    // Unlocks whether or not a position was found, matching the lock above.
    mesh.unlockVertices();
    return b;
}

int runInfo(const CliArgs& a) {
    if (a.positional.size() != 1) return cliUsage("info");
    plat::XMeshData data;
    std::string error;
    if (!plat::loadXFile(a.positional[0].c_str(), plat::kMeshManaged, data, error))
        return cliFail(a.positional[0] + ": " + error);

    MeshObj obj;
    // Only the mesh moves into obj; data.materials stays in data and is read below.
    obj.mesh = std::move(data.mesh);
    obj.computeBoundingRadius();
    plat::MeshBuffer& mesh = *obj.mesh;
    Bounds b = boundsOf(mesh);
    const plat::VertexElement* decl = mesh.declaration();
    // Counts the declaration's elements before its end marker.
    int n = plat::declLength(decl);

    if (a.has("--json")) {
        std::printf("{\n  \"vertices\": %u,\n  \"faces\": %u,\n  \"declaration\": [", mesh.vertexCount(),
                    mesh.faceCount());
        // Each element after the first is preceded by a comma, so the JSON array has no trailing
        // comma.
        for (int i = 0; i < n; ++i)
            std::printf("%s\n    {\"usage\": \"%s\", \"index\": %u, \"type\": \"%s\", \"offset\": %u}", i ? "," : "",
                        plat::declUsageName(decl[i].usage), decl[i].usageIndex, plat::declTypeName(decl[i].type),
                        decl[i].offset);
        std::printf("\n  ],\n  \"materials\": [");
        for (size_t i = 0; i < data.materials.size(); ++i) {
            const plat::XMaterial& m = data.materials[i];
            const plat::ColorValue& d = m.colors.diffuse;
            // A material without a texture file prints JSON null.
            std::printf("%s\n    {\"diffuse\": [%s, %s, %s, %s], \"power\": %s, \"texture\": %s}", i ? "," : "",
                        jsonNumber(d.r).c_str(), jsonNumber(d.g).c_str(), jsonNumber(d.b).c_str(),
                        jsonNumber(d.a).c_str(), jsonNumber(m.colors.power).c_str(),
                        m.hasTextureFile ? jsonString(m.textureFile).c_str() : "null");
        }
        std::printf("\n  ],\n  \"bbox\": {\"min\": [%s, %s, %s], \"max\": [%s, %s, %s]},\n  \"radius\": %s\n}\n",
                    jsonNumber(b.lo[0]).c_str(), jsonNumber(b.lo[1]).c_str(), jsonNumber(b.lo[2]).c_str(),
                    jsonNumber(b.hi[0]).c_str(), jsonNumber(b.hi[1]).c_str(), jsonNumber(b.hi[2]).c_str(),
                    jsonNumber(obj.boundingRadius).c_str());
        return 0;
    }

    // Plain-text report, reached only without --json.
    std::printf("%s\n", a.positional[0].c_str());
    std::printf("vertices: %u\nfaces: %u\n", mesh.vertexCount(), mesh.faceCount());
    std::printf("declaration (%u bytes per vertex):\n", mesh.vertexSize());
    for (int i = 0; i < n; ++i)
        std::printf("  %3u  %s%u %s\n", decl[i].offset, plat::declUsageName(decl[i].usage), decl[i].usageIndex,
                    plat::declTypeName(decl[i].type));
    std::printf("materials: %zu\n", data.materials.size());
    for (size_t i = 0; i < data.materials.size(); ++i) {
        const plat::XMaterial& m = data.materials[i];
        const plat::ColorValue& d = m.colors.diffuse;
        // The text form uses %g and prints non-finite values as-is, unlike the JSON form.
        std::printf("  %zu  diffuse (%g, %g, %g, %g)  power %g  texture %s\n", i, d.r, d.g, d.b, d.a, m.colors.power,
                    m.hasTextureFile ? ("\"" + m.textureFile + "\"").c_str() : "(none)");
    }
    std::printf("bbox: (%g, %g, %g) - (%g, %g, %g)\nradius: %g\n", b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1],
                b.hi[2], obj.boundingRadius);
    return 0;
}

CliCommand info("info", "FILE.x [--json]", "print what the loader makes of a .x file", runInfo);

}  // namespace
