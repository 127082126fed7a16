// Draw order of a mesh's GPU copy: faces grouped by subset, reordered within
// each subset for the post-transform vertex cache (meshoptimizer's
// optimizeVertexCache), and vertices renumbered in order of first use
// (optimizeVertexFetchRemap).
//
// A software rasteriser shades a vertex again whenever it falls out of a small
// cache of recent indices, so both steps together halve the cost of drawing a
// typical mesh there. The mesh itself is never changed; only its GPU copy is
// numbered and ordered this way.
//
// Invariants: every valid face (all three indices inside the vertex range)
// appears once in `optimized` and once in `original`, in its own subset's
// range; invalid faces appear in neither. Subsets keep the order of their ids.
// `original` keeps the mesh's face order within a subset, for draws whose
// result depends on order (blending). Every mesh vertex has a GPU slot: unused
// ones follow the used ones, in mesh order.
#include <meshoptimizer.h>
#include <xxhash.h>

#include <algorithm>

#include "device_impl.h"
#include "platform/mesh/mesh_buffer.h"

namespace plat {

bool buildMeshDrawOrder(const MeshBuffer& mesh, MeshDrawOrder* out) {
    const uint32_t vc = mesh.vertexCount(), fc = mesh.faceCount();
    const uint32_t* attr = mesh.attributes();
    std::vector<uint32_t> faces;
    faces.reserve(fc);
    for (uint32_t f = 0; f < fc; ++f) {
        uint32_t a = mesh.index(f, 0), b = mesh.index(f, 1), c = mesh.index(f, 2);
        if (a < vc && b < vc && c < vc) faces.push_back(f);
    }
    std::stable_sort(faces.begin(), faces.end(), [attr](uint32_t x, uint32_t y) { return attr[x] < attr[y]; });

    // Mesh-order indices in subset order; their hash with the counts decides
    // whether the previous order still holds (vertex edits keep it).
    std::vector<uint32_t> sorted(faces.size() * 3);
    std::vector<uint32_t> subsetOf(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        for (uint32_t k = 0; k < 3; ++k) sorted[i * 3 + k] = mesh.index(faces[i], k);
        subsetOf[i] = attr[faces[i]];
    }
    XXH3_state_t* h = XXH3_createState();
    XXH3_64bits_reset(h);
    XXH3_64bits_update(h, &vc, sizeof vc);
    // The layout too: the edge lines' vertex array reads positions by it.
    const uint32_t vs = mesh.vertexSize();
    XXH3_64bits_update(h, &vs, sizeof vs);
    const VertexElement* decl = mesh.declaration();
    for (int i = 0; i < kMaxDeclElements && !isDeclEnd(decl[i]); ++i) {
        const uint32_t e[4] = {decl[i].offset, decl[i].type, decl[i].usage, decl[i].usageIndex};
        XXH3_64bits_update(h, e, sizeof e);
    }
    XXH3_64bits_update(h, sorted.data(), sorted.size() * 4);
    XXH3_64bits_update(h, subsetOf.data(), subsetOf.size() * 4);
    uint64_t key = XXH3_64bits_digest(h);
    XXH3_freeState(h);
    if (out->valid && out->topologyKey == key && out->newToOld.size() == vc) return false;

    MeshDrawOrder o;
    o.valid = true;
    o.topologyKey = key;
    o.triangleSubset = subsetOf;
    o.optimized.resize(sorted.size());
    for (size_t first = 0; first < faces.size();) {
        size_t end = first;
        while (end < faces.size() && subsetOf[end] == subsetOf[first]) ++end;
        o.ranges[subsetOf[first]] = {uint32_t(first * 3), uint32_t((end - first) * 3)};
        meshopt_optimizeVertexCache(o.optimized.data() + first * 3, sorted.data() + first * 3, (end - first) * 3, vc);
        first = end;
    }
    std::vector<uint32_t> remap(vc);
    size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), o.optimized.data(), o.optimized.size(), vc);
    uint32_t next = uint32_t(used);
    for (uint32_t v = 0; v < vc; ++v)
        if (remap[v] == ~0u) remap[v] = next++;
    o.newToOld.resize(vc);
    for (uint32_t v = 0; v < vc; ++v) o.newToOld[remap[v]] = v;
    for (uint32_t& i : o.optimized) i = remap[i];
    o.original.resize(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) o.original[i] = remap[sorted[i]];
    *out = std::move(o);
    return true;
}

}  // namespace plat
