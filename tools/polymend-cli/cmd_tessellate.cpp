// polymend-cli tessellate IN.x OUT.x [--segments F] [--linear] [--text|--binary]:
// the "[M] Tessellate Mesh" command on a file: N-patch subdivision with F
// segments per edge (default 2.0, rounded to the nearest whole number, halves
// up) and quadratic normal interpolation unless --linear. Refused when the
// result would pass 65535 vertices. OUT keeps IN's encoding unless --text or
// --binary is given.
#include <cstdio>
#include <string>

#include "cli_edit.h"
#include "edit/tessellate_mesh.h"
#include "platform/mesh/npatch.h"

namespace {

int runTessellate(const CliArgs& a) {
    double segments = 2.0;
    if (a.positional.size() != 2 || !a.onlyFlags("--segments --linear --text --binary") ||
        (a.has("--text") && a.has("--binary")) || !a.number("--segments", 2.0, segments))
        return cliUsage("tessellate");
    const std::string &in = a.positional[0], &out = a.positional[1];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    const int32_t before = session.cache.faceCount;
    EditContext ctx = session.context();
    if (!tessellateMesh(ctx, float(segments), !a.has("--linear")))
        return cliFail(in + ": the mesh could not be tessellated (segments from 1 to 256, at most 65535 vertices); "
                            "nothing written");
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: tessellated with %u segments per edge, %d faces (was %d), %d vertices, saved to %s\n",
                in.c_str(), plat::npatchSegmentCount(float(segments)), session.cache.faceCount, before,
                session.cache.vertexCount, out.c_str());
    return 0;
}

CliCommand tessellate("tessellate", "IN.x OUT.x [--segments F] [--linear] [--text|--binary]",
                      "N-patch subdivision, F segments per edge (default 2), quadratic normals unless --linear",
                      runTessellate, "--segments");

}  // namespace
