// saveMesh ("Save"): writes the mesh back as a DirectX .x file.
//
// What the file holds: the mesh in its current layout (normals always; tangents
// and the second texture set when present), its indices and attributes, the
// adjacency of the last working-copy rebuild, and one material per subset with
// the file name exactly as the loaded file gave it (relative as written, never
// the folder the loader joined to it). The preview plate's one material is
// written with an empty file name. No effect instances.
//
// Failure policy: the writer saves to a temporary file beside the target and
// renames it over the target, so a failure (a mesh it refuses, a folder that
// cannot be written) never leaves a half-written or truncated file and never
// harms an existing one. On failure the command shows "Failed to Save mesh to X"
// (caption "Failed"); the caller keeps its current file name.
#pragma once

#include <string>

#include "edit/edit_context.h"
#include "platform/mesh/x_file.h"

// Writes ctx's mesh to `path` in the given encoding (the menu picks text while
// Shift is held, else binary). False when there is no mesh or the writer fails:
// the message is then shown through ctx.show and `reason` (may be null) says why.
bool saveMesh(const EditContext& ctx, const char* path, plat::XFormat format, std::string* reason = nullptr);
