/*
 * Builds a latitude-longitude sphere into a new mesh buffer: it checks the arguments, sizes the
 * buffer from slices and stacks, writes each vertex's position and unit normal, then writes the
 * top fan, the bands and the bottom fan as 16-bit indices. Any failure returns null and, when the
 * caller passed a string, sets a one-line reason through refuse.
 */
#include "sphere.h"

#include <cmath>
#include <cstring>

namespace plat {

namespace {
// Each vertex is 24 bytes, position at offset 0 and normal at 12; put writes with exactly this
// stride and layout.
const VertexElement kSphereDecl[] = {
    {0, 0, DeclFloat3, DeclMethodDefault, UsagePosition, 0},
    {0, 12, DeclFloat3, DeclMethodDefault, UsageNormal, 0},
    kDeclEnd,
};
}  // namespace

std::unique_ptr<MeshBuffer> createSphere(float radius, uint32_t slices, uint32_t stacks, uint32_t options,
                                         std::string* error) {
    auto refuse = [&](const char* why) {
        if (error) *error = why;
        return std::unique_ptr<MeshBuffer>();
    };
    // Written as !(radius > 0) so that NaN fails too.
    if (!(radius > 0) || !std::isfinite(radius)) return refuse("sphere radius must be a positive number");
    if (slices < 3) return refuse("a sphere needs at least 3 slices");
    if (stacks < 2) return refuse("a sphere needs at least 2 stacks");
    const uint64_t rings = stacks - 1;
    // Counts are computed in 64 bits so they cannot wrap before the limit check; for example, 32
    // slices and 16 stacks give 15 rings, 482 vertices and 960 faces.
    const uint64_t vertexCount = 2 + uint64_t(slices) * rings;
    const uint64_t faceCount = 2 * uint64_t(slices) * rings;
    if (vertexCount > 65535) return refuse("too many slices and stacks: the sphere needs more than 65535 vertices");

    // The 32-bit index option is cleared because the index writes below are uint16_t.
    std::unique_ptr<MeshBuffer> m =
        MeshBuffer::create(uint32_t(faceCount), uint32_t(vertexCount), options & ~uint32_t(kMeshIndex32), kSphereDecl);
    if (!m) return refuse("out of memory");

    uint8_t* vb = m->lockVertices();
    auto put = [&](uint32_t v, float nx, float ny, float nz) {
        // The unit normal scaled by radius is the position.
        const float data[6] = {nx * radius, ny * radius, nz * radius, nx, ny, nz};
        std::memcpy(vb + size_t(v) * 24, data, sizeof data);
    };
    const double pi = 3.14159265358979323846;
    put(0, 0, 0, 1);
    for (uint32_t i = 1; i < stacks; ++i) {
        double theta = pi * i / stacks;
        double st = std::sin(theta), ct = std::cos(theta);
        for (uint32_t j = 0; j < slices; ++j) {
            double phi = 2 * pi * j / slices;
            put(1 + (i - 1) * slices + j, float(st * std::cos(phi)), float(st * std::sin(phi)), float(ct));
        }
    }
    const uint32_t bottom = uint32_t(vertexCount - 1);
    put(bottom, 0, 0, -1);
    m->unlockVertices();

    // With E the direction of growing azimuth and S the direction toward -z at a
    // point, cross(S, E) points outward; so every face starts at a corner, goes
    // "south" and then "east" of it.
    uint16_t* ib = static_cast<uint16_t*>(m->lockIndices());
    size_t n = 0;
    auto face = [&](uint32_t a, uint32_t b, uint32_t c) {
        ib[n++] = uint16_t(a);
        ib[n++] = uint16_t(b);
        ib[n++] = uint16_t(c);
    };
    // j % slices maps j = slices back to the ring's first vertex, closing the seam without a
    // duplicate vertex.
    auto ring = [&](uint32_t i, uint32_t j) { return 1 + (i - 1) * slices + j % slices; };
    for (uint32_t j = 0; j < slices; ++j) face(0, ring(1, j), ring(1, j + 1));
    for (uint32_t i = 1; i + 1 < stacks; ++i)
        for (uint32_t j = 0; j < slices; ++j) {
            face(ring(i, j), ring(i + 1, j), ring(i, j + 1));
            face(ring(i, j + 1), ring(i + 1, j), ring(i + 1, j + 1));
        }
    // The ring order here is the reverse of the top fan's, so these faces also wind outward.
    for (uint32_t j = 0; j < slices; ++j) face(bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    m->unlockIndices();
    return m;
}

}  // namespace plat
