// optimizeMesh ("[M] Optimize Mesh"): cleans the mesh for reordering, then
// compacts it and puts its faces in material and vertex-cache order and its
// vertices in first-use order (platform/mesh/optimize.h). No parameters.
//
// Success: the optimised mesh replaces the live one; the working copy is rebuilt
// (the zoom kept, the selection cleared) and the vertex colours reset. A working
// copy that cannot be rebuilt shows "Error" (caption "Error").
//
// Failure: "Error" (caption "Error"); the cleaned mesh stays. Where the clean
// changed the mesh, the working copy is rebuilt all the same, so that every
// record still describes the mesh vertex of its number (left stale, edits of the
// selection would miss the vertices the clean added).
#pragma once

#include "edit/edit_context.h"

// False when no mesh is loaded (nothing shown) or the optimisation failed.
bool optimizeMesh(EditContext& ctx);
