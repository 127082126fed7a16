// swapYZ ("[M] Swap Y/Z"): exchanges the model's y and z axes by a half turn.
//
// Method: every vertex's position, normal and tangent (and binormal, when the
// layout carries one) goes from (x, y, z) to (-x, z, y): a half turn about the
// axis (0, 1, 1), not a mirroring, so triangles keep their facing and no index
// changes. Texture coordinates are untouched.
//
// Invariants: the map is its own inverse bit for bit (a sign flip and a swap), so
// running it twice restores every vertex byte, NaN payloads and signed zeros
// included. Vertex and face counts, indices and attributes never change.
//
// Elements: POSITION 0, NORMAL 0, BINORMAL 0 and, when the editor's flags say the
// mesh has tangents, TANGENT 0. Only FLOAT3 elements are turned (a two-component
// position has no z to exchange); anything else is left as it is. The binormal is
// turned too because it lies in the surface like the tangent: leaving it would
// break the tangent frame of a file that carries one.
//
// Ends, like every whole-mesh command, with the working copy rebuilt (the zoom
// kept) and the vertex colours reset, which clears the selection; a working copy
// that cannot be rebuilt shows "Error" (caption "Error").
#pragma once

#include "edit/edit_context.h"

// False (nothing done, nothing shown) when no mesh is loaded.
bool swapYZ(EditContext& ctx);
