// polymend-cli tangents IN.x OUT.x [--wrap-u] [--wrap-v] [--partial-edge F]
//     [--normal-edge F] [--singular F] [--weight-by-area] [--no-fix] [--text|--binary]
// polymend-cli tangents IN.x OUT.x --old [--wrap] [--text|--binary]
// The editor's "[M] Compute Tangent" (thresholds not given take the dialog's
// defaults; --no-fix turns the repair pass off) or "[M] Compute Tangent OLD"
// (--wrap answers yes to "Wrap?"), on the mesh as the editor loads it. Message
// boxes go to stderr; a failure writes nothing and exits 1. The result is saved
// in the input's encoding unless --text or --binary is given.
#include <cstdio>
#include <string>

#include "cli.h"
#include "cli_edit.h"
#include "cli_thresholds.h"
#include "edit/compute_tangents.h"

namespace {

int runTangents(const CliArgs& a) {
    if (a.positional.size() != 2 || (a.has("--text") && a.has("--binary"))) return cliUsage("tangents");
    const bool old = a.has("--old");
    if (!a.onlyFlags(old ? "--old --wrap --text --binary"
                         : "--wrap-u --wrap-v --partial-edge --normal-edge --singular --weight-by-area --no-fix "
                           "--text --binary"))
        return cliUsage("tangents");
    ComputeTangentParams p;
    if (!old) {
        if (!cliThresholds(a, p.partialEdgeThreshold, p.normalEdgeThreshold, p.singularPointThreshold))
            return cliUsage("tangents");
        p.wrapU = a.has("--wrap-u");
        p.wrapV = a.has("--wrap-v");
        p.weightByArea = a.has("--weight-by-area");
        p.extraFix = !a.has("--no-fix");
    }
    const std::string &in = a.positional[0], &out = a.positional[1];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    const uint32_t before = session.mesh.mesh->vertexCount();
    EditContext ctx = session.context();
    if (!(old ? computeTangentsOld(ctx, a.has("--wrap")) : computeTangents(ctx, p)))
        return cliFail(in + ": tangents not computed");
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: tangents of %u vertices computed (%u before), saved to %s\n", in.c_str(),
                session.mesh.mesh->vertexCount(), before, out.c_str());
    return 0;
}

CliCommand tangents("tangents",
                    "IN.x OUT.x [--wrap-u] [--wrap-v] [--partial-edge F] [--normal-edge F] [--singular F] "
                    "[--weight-by-area] [--no-fix] [--text|--binary]  |  IN.x OUT.x --old [--wrap] [--text|--binary]",
                    "compute tangents from the first texture coordinates (the editor's Compute Tangent)", runTangents,
                    "--partial-edge --normal-edge --singular");

}  // namespace
