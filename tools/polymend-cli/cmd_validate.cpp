// polymend-cli validate FILE.x: prints what validation finds in a mesh, with the
// adjacency the viewer would build for it. Exit 0 clean, 1 problems found or the
// file cannot be read, 2 bad usage.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/validate.h"
#include "platform/mesh/x_file.h"

namespace {

int runValidate(const CliArgs& a) {
    if (a.positional.size() != 1 || !a.flags.empty()) return cliUsage("validate");
    const std::string& path = a.positional[0];
    plat::XMeshData data;
    std::string error;
    if (!plat::loadXFile(path.c_str(), plat::kMeshManaged, data, error)) return cliFail(path + ": " + error);

    std::vector<uint32_t> adjacency;
    bool haveAdjacency = plat::generateAdjacency(*data.mesh, plat::kAdjacencyEpsilon, adjacency);
    plat::ValidationResult result = plat::validateMesh(*data.mesh, haveAdjacency ? adjacency.data() : nullptr);
    std::fputs(result.report.c_str(), stdout);
    if (!result.usable) return cliFail(path + ": the mesh cannot be used");
    if (result.total() > 0) {
        std::fprintf(stderr, "polymend-cli: %s: %u problem%s found\n", path.c_str(), result.total(),
                     result.total() == 1 ? "" : "s");
        return 1;
    }
    std::printf("%s: no problems found (%u vertices, %u faces)\n", path.c_str(), data.mesh->vertexCount(),
                data.mesh->faceCount());
    return 0;
}

CliCommand validate("validate", "FILE.x", "report what is wrong with a mesh (exit 1 when anything is)", runValidate);

}  // namespace
