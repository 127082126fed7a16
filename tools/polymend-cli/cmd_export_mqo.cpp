// polymend-cli export-mqo IN.x OUT.mqo [--scale F] [--mirror-z 0|1] [--uv-set N]:
// the "Export Metasequoia" command with the export options given as flags
// (defaults as in the dialog: 100.0, 1, 0). --mirror-z takes a whole number, not
// 0 meaning on; a texture set the mesh does not have fails like in the editor.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli_edit.h"
#include "mesh/mqo_export.h"

namespace {

// A whole number within 32 bits, as the dialog's integer fields take.
bool wholeNumber(const CliArgs& a, const char* name, double fallback, int32_t& out) {
    double v;
    if (!a.number(name, fallback, v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) return false;
    out = int32_t(v);
    return true;
}

int runExportMqo(const CliArgs& a) {
    MqoExportOptions options;
    double scale;
    int32_t mirror;
    if (a.positional.size() != 2 || !a.onlyFlags("--scale --mirror-z --uv-set") ||
        !a.number("--scale", options.scale, scale) || !(std::fabs(scale) <= FLT_MAX) ||
        !wholeNumber(a, "--mirror-z", 1, mirror) || !wholeNumber(a, "--uv-set", 0, options.texCoordSet))
        return cliUsage("export-mqo");
    options.scale = float(scale);
    options.mirrorZ = mirror != 0;
    const std::string &in = a.positional[0], &out = a.positional[1];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    std::string reason;
    if (!exportMetasequoia(session.context(), out.c_str(), options, &reason)) return cliFail(out + ": " + reason);
    std::printf("%s: %d vertices and %d faces exported to %s\n", in.c_str(), session.cache.vertexCount,
                session.cache.faceCount, out.c_str());
    return 0;
}

CliCommand exportMqo("export-mqo", "IN.x OUT.mqo [--scale F] [--mirror-z 0|1] [--uv-set N]",
                     "write a Metasequoia document (defaults: scale 100.0, mirror z 1, uv set 0)", runExportMqo,
                     "--scale --mirror-z --uv-set");

}  // namespace
