// polymend-cli merge-uv IN.x SECOND.x OUT.x [--text|--binary]: the "Merge
// TexCoord" command on files: SECOND's first texture coordinates become IN's
// second set, face by face, splitting vertices whose faces disagree. Vertices no
// face of SECOND covers are reported one per line ("Invalid vertex exception
// N") and keep (0, 0); the merge still succeeds. A failed merge (unreadable
// SECOND, another face count, too many vertices) writes nothing and exits 1.
#include <cstdio>
#include <string>

#include "cli_edit.h"
#include "edit/merge_texcoords.h"

namespace {

int runMergeUv(const CliArgs& a) {
    if (a.positional.size() != 3 || !a.onlyFlags("--text --binary") || (a.has("--text") && a.has("--binary")))
        return cliUsage("merge-uv");
    const std::string &in = a.positional[0], &second = a.positional[1], &out = a.positional[2];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    const int before = session.cache.vertexCount;
    EditContext ctx = session.context();
    std::string reason;
    if (!mergeTexCoords(ctx, second.c_str(), &reason)) return cliFail(reason);
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: texture coordinates of %s merged in as the second set (%d vertices, %d split off), saved to %s\n",
                in.c_str(), second.c_str(), session.cache.vertexCount, session.cache.vertexCount - before,
                out.c_str());
    return 0;
}

CliCommand mergeUv("merge-uv", "IN.x SECOND.x OUT.x [--text|--binary]",
                   "take SECOND's texture coordinates as IN's second set", runMergeUv);

}  // namespace
