// reduceMesh ("[M] Reduce Mesh"): cleans the mesh for simplification, then
// simplifies it toward rate times the working copy's vertex count (counted before
// the clean, truncated toward zero), keeping seams, creases, material boundaries
// and open borders where they are (platform/mesh/simplify.h). A target the mesh
// cannot reach is not a failure: the mesh goes as low as the rules allow.
//
// rate: the dialog's "Desired rate" (default 0.5). Below 0 counts as 0 (as far as
// the mesh allows), 1 or more leaves every used vertex; a rate that is not a
// finite number fails like a failed simplification.
//
// Success: the simplified mesh replaces the live one; the working copy is rebuilt
// (the zoom kept, the selection cleared) and the vertex colours reset. A working
// copy that cannot be rebuilt shows "Error" (caption "Error").
//
// Failure: "Error" (caption "Error"); the cleaned mesh stays, and where the clean
// changed it the working copy is rebuilt so that it matches the mesh again.
#pragma once

#include <cstdint>

#include "edit/edit_context.h"

// The vertex count reduceMesh aims at for a working copy of vertexCount vertices.
uint32_t reduceTarget(int32_t vertexCount, double rate);

// False when no mesh is loaded (nothing shown) or the simplification failed.
bool reduceMesh(EditContext& ctx, double rate);
