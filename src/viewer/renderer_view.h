// The view's side of the material renderer: the status line's mode name and
// material warnings, the material each subset is drawn with, and the hooks
// that put the renderer's path into scene drawing (SceneState).
#pragma once

#include <string>
#include <vector>

#include "viewer/scene_draw.h"

class RenderSystem;
struct MaterialData;

// "Standard FixedPipeline" on the standard path; otherwise "Arkwell
// RenderSystem FixedPipeline", "Arkwell RenderSystem +QHDR" or "Arkwell
// RenderSystem" by the renderer's mode (a null renderer counts as shader mode).
std::string renderModeName(bool useStandardPipeline, const RenderSystem* renderer);

// What the materials need and the mesh lacks, in the order tangents, second
// texture coordinates, extra texture (" Need Tangent vectors!! ", " Need 2nd
// texture coords!! ", " Need Extra texture!! "); empty when nothing is
// missing. The needs come from the override material when overrideActive,
// else from every non-null definition; a material of type -1 needs nothing.
std::string materialWarnings(const std::vector<MaterialData*>& definitions, const MaterialData* overrideMaterial,
                             bool overrideActive, bool hasTangent, bool hasSecondTexCoord, bool hasExtraTexture);

// The material subset i is drawn with: null while the "Materials" switch is
// off, the override material while one is active, else entry i of the mesh's
// definitions (null beyond them or for a mesh without them).
MaterialData* subsetMaterial(const SceneState& s, const MaterialData* overrideMaterial, uint32_t subset);

// Sets the renderer's mode name, warnings and hooks on `s` (used when
// s.useStandardPipeline is false): camera position and the +QHDR scene target
// before the clear, the mesh through the renderer, bloom and the copy to the
// back buffer after the 3D overlays. `s` must be complete (mesh, view,
// textures) before the call; the hooks read it when drawScene runs, and the
// renderer and override material must outlive that.
void attachRenderer(SceneState& s, RenderSystem& renderer, MaterialData* overrideMaterial);
