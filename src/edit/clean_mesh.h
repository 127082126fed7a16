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
#include <memory>

#include "edit/edit_context.h"
#include "platform/mesh/mesh_buffer.h"

// type: plat::CleanFlags. False when no mesh is loaded or the mesh cannot be cleaned.
bool cleanMesh(EditContext& ctx, uint32_t type);

// Ends a command that cleaned first and then built `result` (null when it
// failed). Success: the result replaces the mesh, the working copy is rebuilt
// (zoom kept) and the colours reset. Failure: "Error" (caption "Error"); the
// cleaned mesh stays, and since the clean only appends vertices, the working
// copy is rebuilt exactly when it added some (left as it was, it would no
// longer describe the mesh). Returns whether there was a result.
bool finishCleanedEdit(EditContext& ctx, std::unique_ptr<plat::MeshBuffer> result);
