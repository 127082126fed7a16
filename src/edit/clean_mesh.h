// cleanMesh: the editor's clean step before optimising (kCleanOptimization) and
// reducing (kCleanSimplification).
//
// Cleans the live mesh with the working copy's adjacency (when it matches the
// face count; otherwise adjacency is generated). On success a non-empty report is
// shown with the caption "Mesh errors and warnings", the cleaned mesh replaces
// the live one and its adjacency replaces the working copy's; the rest of the
// working copy is left for the caller to rebuild. On failure nothing changes and
// nothing is shown: the caller goes on with the uncleaned mesh.
#pragma once

#include <cstdint>

#include "edit/edit_context.h"

// type: plat::CleanFlags. False when no mesh is loaded or the mesh cannot be cleaned.
bool cleanMesh(EditContext& ctx, uint32_t type);
