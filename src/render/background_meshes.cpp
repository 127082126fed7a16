/*
 * Builds both background meshes the same way: a sphere is made, cloned into the
 * position-plus-colour layout, and each vertex is then rewritten in place between lockVertices and
 * unlockVertices. The background mesh swaps y and z and colours each vertex by its height between
 * ground and sky. A light shape moves every vertex by one offset and gives all of them one colour.
 * PosColor must stay byte-for-byte the layout of kPositionColor, since vertices are read and
 * written through it at a 16-byte stride.
 */
#include "background_meshes.h"

#include <cmath>
#include <cstring>

#include "mesh/color.h"
#include "platform/mesh/sphere.h"

using namespace plat;

namespace {

const VertexElement kPositionColor[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclColor, 0, UsageColor, 0},
    kDeclEnd,
};

// Vertices are copied in and out with memcpy, so the locked bytes need no alignment for this
// struct.
struct PosColor {
    float p[3];
    uint32_t color;
};

// Null when the sphere cannot be made; otherwise the sphere is cloned into the 16-byte
// position-and-colour layout.
std::unique_ptr<MeshBuffer> coloredSphere(float radius, uint32_t slices, uint32_t stacks) {
    std::unique_ptr<MeshBuffer> sphere = createSphere(radius, slices, stacks, kMeshManaged);
    return sphere ? sphere->clone(kMeshManaged, kPositionColor) : nullptr;
}

}  // namespace

std::unique_ptr<MeshBuffer> buildBackgroundMesh(const EnvironmentPreset& preset, float s) {
    std::unique_ptr<MeshBuffer> mesh = coloredSphere(kBackgroundRadius, 16, 13);
    if (!mesh) return nullptr;
    uint8_t* bytes = mesh->lockVertices();
    for (uint32_t i = 0; i < mesh->vertexCount(); ++i) {
        PosColor v;
        std::memcpy(&v, bytes + i * sizeof(PosColor), sizeof v);
        // The swap comes before t, so t is measured along the new y. At y = -20, t is 0 (ground
        // colour times s); at y = 20, it is sky; at 0, it is their average.
        std::swap(v.p[1], v.p[2]);
        float t = (v.p[1] + kBackgroundRadius) / (2 * kBackgroundRadius);  // 0 at the bottom, 1 at the top
        const float* g = preset.groundColor;
        const float* k = preset.skyColor;
        v.color = packColor((1 - t) * g[0] * s + t * k[0] * s, (1 - t) * g[1] * s + t * k[1] * s,
                            (1 - t) * g[2] * s + t * k[2] * s, 1.0f);
        std::memcpy(bytes + i * sizeof(PosColor), &v, sizeof v);
    }
    mesh->unlockVertices();
    return mesh;
}

std::unique_ptr<MeshBuffer> buildLightShape(const float d[3], const float c[4], float s) {
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float pos[3] = {0, 0, 0};
    // A zero-length direction leaves the shape at the origin instead of dividing by zero.
    if (len > 0)
        for (int k = 0; k < 3; ++k) pos[k] = -d[k] / len * kLightShapeDistance;
    float cr = c[0] * s, cg = c[1] * s, cb = c[2] * s;
    // h is the brightest channel. For c = (0.5, 0.25, 0) and s = 1, the colour becomes (1, 0.5, 0)
    // with alpha 0.5, and the radius is 2 + 1.5 × 0.75 / 3 = 2.375.
    float h = std::fmax(cr, std::fmax(cg, cb));
    uint32_t color = std::fabs(h) >= 2.3841858e-7f ? packColor(cr / h, cg / h, cb / h, h) : 0u;
    float radius = 2.0f + (3.5f - 2.0f) * (cr + cg + cb) / 3;

    std::unique_ptr<MeshBuffer> mesh = coloredSphere(radius, 16, 8);
    if (!mesh) return nullptr;
    uint8_t* bytes = mesh->lockVertices();
    for (uint32_t i = 0; i < mesh->vertexCount(); ++i) {
        PosColor v;
        std::memcpy(&v, bytes + i * sizeof(PosColor), sizeof v);
        for (int k = 0; k < 3; ++k) v.p[k] += pos[k];
        v.color = color;
        std::memcpy(bytes + i * sizeof(PosColor), &v, sizeof v);
    }
    mesh->unlockVertices();
    return mesh;
}
