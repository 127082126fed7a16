// polymend-cli normals IN.x OUT.x [--text|--binary]: recomputes the vertex
// normals and saves the mesh (text unless --binary). A mesh without a FLOAT3
// NORMAL 0 gets one: an existing NORMAL 0 of another type is replaced, otherwise
// the element is appended to the vertex. Adjacency is generated for the file.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/normals.h"
#include "platform/mesh/x_file.h"

namespace {

// The mesh's declaration with NORMAL 0 as FLOAT3 at the end of the vertex; false
// when it has no room for another element.
bool declarationWithNormal(const plat::MeshBuffer& mesh, plat::VertexElement out[plat::kMaxDeclElements]) {
    using namespace plat;
    const VertexElement* in = mesh.declaration();
    int n = 0;
    for (int i = 0; i < kMaxDeclElements && !isDeclEnd(in[i]); ++i)
        if (!(in[i].usage == UsageNormal && in[i].usageIndex == 0)) out[n++] = in[i];
    if (n + 2 > kMaxDeclElements) return false;
    uint32_t size = declVertexSize(in, 0);
    if (size + 12 > 0xFFFF) return false;
    out[n++] = VertexElement{0, uint16_t(size), DeclFloat3, DeclMethodDefault, UsageNormal, 0};
    out[n] = kDeclEnd;
    return true;
}

int runNormals(const CliArgs& a) {
    if (a.positional.size() != 2 || (a.has("--text") && a.has("--binary"))) return cliUsage("normals");
    for (const std::string& f : a.flags)
        if (f != "--text" && f != "--binary") return cliUsage("normals");
    const std::string &in = a.positional[0], &out = a.positional[1];
    plat::XMeshData data;
    std::string error;
    if (!plat::loadXFile(in.c_str(), plat::kMeshManaged, data, error)) return cliFail(in + ": " + error);
    if (plat::float3Offset(*data.mesh, plat::UsagePosition, 0) < 0)
        return cliFail(in + ": the mesh has no FLOAT3 positions to compute normals from");

    bool added = false;
    if (plat::float3Offset(*data.mesh, plat::UsageNormal, 0) < 0) {
        plat::VertexElement decl[plat::kMaxDeclElements];
        std::unique_ptr<plat::MeshBuffer> clone;
        if (declarationWithNormal(*data.mesh, decl)) clone = data.mesh->clone(data.mesh->options(), decl);
        if (!clone) return cliFail(in + ": cannot add a normal element to this vertex layout");
        data.mesh = std::move(clone);
        added = true;
    }
    if (!plat::computeNormals(*data.mesh)) return cliFail(in + ": a face uses a vertex that does not exist");
    std::vector<uint32_t> adjacency;
    if (!plat::generateAdjacency(*data.mesh, plat::kAdjacencyEpsilon, adjacency))
        return cliFail(in + ": cannot build adjacency");

    plat::XFormat format = a.has("--binary") ? plat::XFormat::Binary : plat::XFormat::Text;
    if (!plat::saveXFile(out.c_str(), *data.mesh, adjacency.data(), data.materials.data(),
                         uint32_t(data.materials.size()), format, error))
        return cliFail(out + ": " + error);
    std::printf("%s: normals of %u vertices recomputed%s, saved to %s\n", in.c_str(), data.mesh->vertexCount(),
                added ? " (normal element added)" : "", out.c_str());
    return 0;
}

CliCommand normals("normals", "IN.x OUT.x [--text|--binary]", "recompute vertex normals and save", runNormals);

}  // namespace
