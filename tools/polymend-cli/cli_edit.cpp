/*
 * Implements the stderr message sink and the load and save steps of CliEditSession. cliLoadForEdit
 * loads without textures, then runs prepareLoadedMesh with the session's message callback. Later
 * edit steps and cliSaveEdited build their EditContext from the same session, so they share its
 * mesh, cache and flags.
 */
#include "cli_edit.h"

#include <cstdio>
#include <cstring>

#include "mesh/mesh_save.h"

namespace {
// Prints one prefixed line per line of text and skips empty lines: "a\n\nb\n" gives "a" and "b",
// and the final newline adds nothing. An empty text still prints one line with nothing after the
// caption.
void printBox(const char* text, const char* caption) {
    const char* p = text;
    do {
        const char* e = std::strchr(p, '\n');
        size_t n = e ? size_t(e - p) : std::strlen(p);
        if (n || !e) std::fprintf(stderr, "polymend-cli: %s: %.*s\n", caption, int(n), p);
        p = e ? e + 1 : nullptr;
    } while (p && *p);
}
}  // namespace

EditContext CliEditSession::context() {
    // Copied by value, so the filter is fixed when the context is made; changing quiet later does
    // not affect existing contexts.
    bool q = quiet;
    return EditContext{mesh, cache, flags, [q](const char* text, const char* caption) {
                           if (q && (!std::strcmp(caption, "Info") || !std::strcmp(caption, "Mesh errors and warnings")))
                               return;
                           printBox(text, caption);
                       }};
}

bool cliLoadForEdit(const std::string& path, CliEditSession& s) {
    std::string error;
    TextureFileLoader noTextures = [](const std::string&) -> plat::Texture* { return nullptr; };
    if (!loadMeshFile(s.mesh, path.c_str(), noTextures, nullptr, nullptr, &error)) {
        cliFail(path + ": " + (error.empty() ? std::string("cannot load the mesh") : error));
        return false;
    }
    s.inputFormat = s.mesh.fileFormat;
    EditContext ctx = s.context();
    if (!prepareLoadedMesh(s.mesh, s.cache, s.flags, ctx.show)) {
        cliFail(path + ": the mesh cannot be edited");
        return false;
    }
    return true;
}

bool cliSaveEdited(const std::string& path, const CliArgs& args, CliEditSession& s) {
    // The comma expression prints the message and then yields false.
    if (!s.mesh.mesh) return cliFail(path + ": no mesh to save"), false;
    std::string reason;
    if (!saveMesh(s.context(), path.c_str(), cliOutputFormat(args, s.inputFormat), &reason)) {
        cliFail(path + ": " + reason);
        return false;
    }
    return true;
}
