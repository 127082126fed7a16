// tessellateMesh ("[M] Tessellate Mesh"): N-patch subdivision of the whole mesh
// (platform/mesh/npatch.h), no clean first.
//
// segments: the dialog's "Segments" (default 2.0), rounded to the nearest whole
// number, halves upward; below 1 after rounding, or above 256, fails.
// quadratic: the dialog's "QuadraticInterp (0|1)" (default 1, on when not 0):
// quadratic normal interpolation, else linear.
//
// Success: the tessellated mesh (faces times segments squared) replaces the live
// one; the working copy is rebuilt (the zoom kept, the selection cleared) and the
// vertex colours reset. A working copy that cannot be rebuilt shows "Error"
// (caption "Error").
//
// Failure, including a result over 65535 vertices: "Error" (caption "Error"),
// the mesh and the working copy unchanged.
#pragma once

#include "edit/edit_context.h"

// False when no mesh is loaded (nothing shown) or the tessellation failed.
bool tessellateMesh(EditContext& ctx, float segments, bool quadratic);
