// polymend-cli optimize IN.x OUT.x [--text|--binary]: the "[M] Optimize Mesh"
// command on a file: clean, drop unused vertices, sort the faces by material and
// each material's faces for the vertex cache, vertices in first-use order. OUT
// keeps IN's encoding unless --text or --binary is given.
#include <cstdio>
#include <string>

#include "cli_edit.h"
#include "edit/optimize_mesh.h"

namespace {

int runOptimize(const CliArgs& a) {
    if (a.positional.size() != 2 || !a.onlyFlags("--text --binary") || (a.has("--text") && a.has("--binary")))
        return cliUsage("optimize");
    const std::string &in = a.positional[0], &out = a.positional[1];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    const int32_t before = session.cache.vertexCount;
    EditContext ctx = session.context();
    if (!optimizeMesh(ctx)) return cliFail(in + ": the mesh could not be optimised; nothing written");
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: optimised, %d vertices (was %d), %d faces, saved to %s\n", in.c_str(),
                session.cache.vertexCount, before, session.cache.faceCount, out.c_str());
    return 0;
}

CliCommand optimize("optimize", "IN.x OUT.x [--text|--binary]",
                    "reorder faces by material and for the vertex cache, drop unused vertices", runOptimize);

}  // namespace
