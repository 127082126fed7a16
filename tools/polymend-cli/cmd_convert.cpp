// polymend-cli convert IN.x OUT.x --text|--binary: re-saves a .x file.
#include <string>

#include "cli.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/x_file.h"

namespace {

int runConvert(const CliArgs& a) {
    if (a.positional.size() != 2 || a.has("--text") == a.has("--binary")) return cliUsage("convert");
    plat::XMeshData data;
    std::string error;
    if (!plat::loadXFile(a.positional[0].c_str(), plat::kMeshManaged, data, error))
        return cliFail(a.positional[0] + ": " + error);
    plat::XFormat format = a.has("--text") ? plat::XFormat::Text : plat::XFormat::Binary;
    // Files that carried no adjacency get it computed, so what we write has it.
    if (data.adjacency.empty()) plat::generateAdjacency(*data.mesh, plat::kAdjacencyEpsilon, data.adjacency);
    const uint32_t* adjacency = data.adjacency.empty() ? nullptr : data.adjacency.data();
    if (!plat::saveXFile(a.positional[1].c_str(), *data.mesh, adjacency, data.materials.data(),
                         uint32_t(data.materials.size()), format, error))
        return cliFail(a.positional[1] + ": " + error);
    return 0;
}

CliCommand convert("convert", "IN.x OUT.x --text|--binary", "re-save a .x file in the chosen encoding", runConvert);

}  // namespace
