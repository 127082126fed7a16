// polymend-cli swap-yz IN.x OUT.x [--text|--binary]: the "[M] Swap Y/Z" command
// on a file: every position, normal and tangent goes from (x, y, z) to
// (-x, z, y), a half turn that keeps the faces' winding. OUT keeps IN's encoding
// unless --text or --binary is given.
#include <cstdio>
#include <string>

#include "cli_edit.h"
#include "edit/swap_yz.h"

namespace {

int runSwapYZ(const CliArgs& a) {
    if (a.positional.size() != 2 || !a.onlyFlags("--text --binary") || (a.has("--text") && a.has("--binary")))
        return cliUsage("swap-yz");
    const std::string &in = a.positional[0], &out = a.positional[1];
    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    EditContext ctx = session.context();
    swapYZ(ctx);
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: y and z of %d vertices swapped, saved to %s\n", in.c_str(), session.cache.vertexCount, out.c_str());
    return 0;
}

CliCommand swapYz("swap-yz", "IN.x OUT.x [--text|--binary]", "turn the model so that y and z change places (x flips)",
                  runSwapYZ);

}  // namespace
