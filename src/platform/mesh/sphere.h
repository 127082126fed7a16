// Sphere mesh: a latitude-longitude sphere centred on the origin.
//
// Layout: the poles lie on the z axis and are single vertices: vertex 0 is
// (0, 0, +radius), the last vertex (0, 0, -radius). Between them stacks - 1 rings
// of `slices` vertices each, ring i at polar angle pi * i / stacks from +z, vertex
// j of a ring at azimuth 2 pi * j / slices from +x toward +y. So
// vertexCount = 2 + slices * (stacks - 1), faceCount = 2 * slices * (stacks - 1).
// Faces: the top fan, then each band as two triangles per slice, then the bottom
// fan; all wound clockwise as seen from outside (the front face of the left-handed
// convention), i.e. cross(p1 - p0, p2 - p0) points away from the centre.
// Declaration: POSITION 0 FLOAT3, NORMAL 0 FLOAT3 (unit, radial); 16-bit indices;
// every face has attribute 0.
//
// Degenerate input: slices < 3, stacks < 2, a radius that is not finite and
// positive, or counts that 16-bit indices cannot address give no mesh and a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mesh_buffer.h"

namespace plat {

// Builds the sphere with the given creation options (kMeshIndex32 is ignored:
// the sphere always has 16-bit indices). Null with a one-line reason on failure.
std::unique_ptr<MeshBuffer> createSphere(float radius, uint32_t slices, uint32_t stacks, uint32_t options,
                                         std::string* error = nullptr);

}  // namespace plat
