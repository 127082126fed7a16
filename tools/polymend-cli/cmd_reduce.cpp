// polymend-cli reduce IN.x OUT.x [--rate F] [--text|--binary]: the "[M] Reduce
// Mesh" command on a file: clean, then simplify toward F times the vertex count
// (default 0.5), keeping seams, creases, material boundaries and borders in
// place. A target the mesh cannot reach is not an error: the command says how
// far it got. OUT keeps IN's encoding unless --text or --binary is given.
#include <cstdio>
#include <string>

#include "cli_edit.h"
#include "edit/reduce_mesh.h"

namespace {

int runReduce(const CliArgs& a) {
    double rate = 0.5;
    if (a.positional.size() != 2 || !a.onlyFlags("--rate --text --binary") || (a.has("--text") && a.has("--binary")) ||
        !a.number("--rate", 0.5, rate))
        return cliUsage("reduce");
    const std::string &in = a.positional[0], &out = a.positional[1];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    const int32_t before = session.cache.vertexCount;
    const uint32_t target = reduceTarget(before, rate);
    EditContext ctx = session.context();
    if (!reduceMesh(ctx, rate)) return cliFail(in + ": the mesh could not be reduced; nothing written");
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: reduced from %d to %d vertices (target %u%s), %d faces, saved to %s\n", in.c_str(), before,
                session.cache.vertexCount, target,
                uint32_t(session.cache.vertexCount) > target ? ", as far as seams and borders allow" : "",
                session.cache.faceCount, out.c_str());
    return 0;
}

CliCommand reduce("reduce", "IN.x OUT.x [--rate F] [--text|--binary]",
                  "simplify toward F times the vertex count (default 0.5), seams and borders kept", runReduce,
                  "--rate");

}  // namespace
