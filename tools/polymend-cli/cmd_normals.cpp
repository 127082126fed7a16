// polymend-cli normals IN.x OUT.x [--text|--binary] [--partial-edge F]
//     [--normal-edge F] [--singular F] [--weight-by-area]
// Without threshold flags: recomputes the vertex normals (angle-weighted, with
// the crease rule of platform/mesh/normals.h) on the file's own layout. A mesh
// without a FLOAT3 NORMAL 0 gets one: an existing NORMAL 0 of another type is
// replaced, otherwise the element is appended to the vertex. Adjacency is
// generated for the file.
// With any of them: the editor's "[M] Compute Normal" on the mesh as the editor
// loads it (standard layout, working copy), with the dialog's defaults for the
// thresholds not given; its message boxes go to stderr.
// Both save in the input's encoding unless --text or --binary is given.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_edit.h"
#include "cli_thresholds.h"
#include "edit/compute_normals.h"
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

// "[M] Compute Normal" through the editor's load path.
int runComputeNormal(const CliArgs& a) {
    const std::string &in = a.positional[0], &out = a.positional[1];
    ComputeNormalParams p;
    if (!cliThresholds(a, p.partialEdgeThreshold, p.normalEdgeThreshold, p.singularPointThreshold))
        return cliUsage("normals");
    p.weightByArea = a.has("--weight-by-area");

    CliEditSession session;
    if (!cliLoadForEdit(in, session)) return 1;
    EditContext ctx = session.context();
    if (!computeNormals(ctx, p)) return cliFail(in + ": normals not computed");
    if (!cliSaveEdited(out, a, session)) return 1;
    std::printf("%s: normals of %u vertices computed, saved to %s\n", in.c_str(), session.mesh.mesh->vertexCount(),
                out.c_str());
    return 0;
}

int runNormals(const CliArgs& a) {
    if (a.positional.size() != 2 || (a.has("--text") && a.has("--binary"))) return cliUsage("normals");
    if (!a.onlyFlags("--text --binary --partial-edge --normal-edge --singular --weight-by-area"))
        return cliUsage("normals");
    for (const std::string& f : a.flags)
        if (f != "--text" && f != "--binary") return runComputeNormal(a);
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

    plat::XFormat format = cliOutputFormat(a, data.format);
    if (!plat::saveXFile(out.c_str(), *data.mesh, adjacency.data(), data.materials.data(),
                         uint32_t(data.materials.size()), format, error))
        return cliFail(out + ": " + error);
    std::printf("%s: normals of %u vertices recomputed%s, saved to %s\n", in.c_str(), data.mesh->vertexCount(),
                added ? " (normal element added)" : "", out.c_str());
    return 0;
}

CliCommand normals("normals",
                   "IN.x OUT.x [--text|--binary] [--partial-edge F] [--normal-edge F] [--singular F] [--weight-by-area]",
                   "recompute vertex normals and save (with thresholds: the editor's Compute Normal)", runNormals,
                   "--partial-edge --normal-edge --singular");

}  // namespace
