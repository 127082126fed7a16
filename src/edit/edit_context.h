// What an Edit command works on, whoever starts it (the in-view menu, a key or
// polymend-cli): the live mesh with its materials, the editor's working copy and
// flags, and where the command's messages go.
//
// A command that succeeds leaves the mesh and the working copy consistent (it
// ends with rebuildVertexCache where the mesh changed); one that fails reports
// through `show` with the same text and caption in every front end and leaves
// whatever the command's own rules say it leaves.
#pragma once

#include "mesh/mesh_cache.h"
#include "mesh/mesh_load.h"
#include "mesh/mesh_obj.h"

struct EditContext {
    PmMeshObj& mesh;
    MeshCache& cache;
    LoadedMeshFlags& flags;
    MessageBoxFn show;  // (text, caption): a message box in the application, a stderr line in the CLI
};
