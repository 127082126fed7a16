// Loading and saving for the commands that edit a mesh: the file goes through the
// application's own load path (vertex limit, standard layout, working copy,
// validation), so a command run here sees the mesh exactly as the editor does.
#pragma once

#include <string>

#include "cli.h"
#include "edit/edit_context.h"

struct CliEditSession {
    PmMeshObj mesh;
    MeshCache cache;
    LoadedMeshFlags flags;
    plat::XFormat inputFormat = plat::XFormat::Text;
    bool quiet = false;  // drop "Info" and validation boxes (the loader's chatter) from stderr

    // An EditContext whose messages go to stderr as "polymend-cli: caption: text"
    // (each line of a multi-line text on its own line).
    EditContext context();
};

// Reads IN (no textures or material files are opened); false after printing why.
bool cliLoadForEdit(const std::string& path, CliEditSession& session);
// Writes the session's mesh, adjacency and materials (names as loaded) to OUT in
// the chosen encoding (--text/--binary, else the input's); false after printing why.
bool cliSaveEdited(const std::string& path, const CliArgs& args, CliEditSession& session);
