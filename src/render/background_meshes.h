// Geometry of the environment background: a large sphere around the viewer shaded
// from the ground colour at the bottom to the sky colour at the top, and one small
// sphere per light (its "light shape") where that light comes from.
//
// Both are meshes of POSITION FLOAT3 + COLOR (packed ARGB) vertices, 16 bytes each,
// drawn unlit. The background sphere is mirrored (y and z swapped) so its poles
// lie on the y axis; the mirror also turns its faces toward the inside, where the
// viewer is. Light shapes keep their faces toward the outside.
#pragma once

#include <memory>

#include "platform/mesh/mesh_buffer.h"
#include "render/environment_presets.h"

constexpr float kBackgroundRadius = 20.0f;
constexpr float kLightShapeDistance = 100.0f;

// The background sphere (radius 20, 16 slices, 13 stacks); brightness scales the
// colours (0.83 under the bloom post-process, else 1). Null if it cannot be made.
std::unique_ptr<plat::MeshBuffer> buildBackgroundMesh(const EnvironmentPreset& preset, float brightness);

// The light shape of a light travelling along `direction` with `color` (r, g, b):
// a sphere of radius 2 (dark) to 3.5 (white), 16 slices, 8 stacks, centred 100
// units against the light's direction, in the light's full-brightness hue with
// alpha = its brightness (transparent black for a black light).
std::unique_ptr<plat::MeshBuffer> buildLightShape(const float direction[3], const float color[4], float brightness);
