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
#include <deque>

#include "device_impl.h"
#include "platform/mesh/mesh_buffer.h"

namespace plat {

namespace {

// Index reads by the mesh's width, without a call per corner.
template <typename Index>
void gatherFaces(const Index* idx, const std::vector<uint32_t>& faces, const uint32_t* attr,
                 std::vector<uint32_t>* sorted, std::vector<uint32_t>* subsetOf) {
    for (size_t i = 0; i < faces.size(); ++i) {
        const Index* f = idx + size_t(faces[i]) * 3;
        (*sorted)[i * 3] = f[0], (*sorted)[i * 3 + 1] = f[1], (*sorted)[i * 3 + 2] = f[2];
        (*subsetOf)[i] = attr[faces[i]];
    }
}

template <typename Index>
void validFaces(const Index* idx, uint32_t fc, uint32_t vc, std::vector<uint32_t>* faces) {
    for (uint32_t f = 0; f < fc; ++f)
        if (idx[f * 3] < vc && idx[f * 3 + 1] < vc && idx[f * 3 + 2] < vc) faces->push_back(f);
}

}  // namespace

void retireDrawOrder(std::deque<MeshDrawOrder>* retired, MeshDrawOrder&& order, size_t maxOrders, size_t maxBytes) {
    if (!retired || !order.valid) return;
    retired->push_front(std::move(order));
    auto bytesOf = [](const MeshDrawOrder& o) {
        return (o.newToOld.size() + o.optimized.size() + o.original.size() + o.triangleSubset.size()) * 4;
    };
    size_t bytes = 0, kept = 0;
    for (const MeshDrawOrder& o : *retired) {
        bytes += bytesOf(o);
        if (kept > 0 && (kept == maxOrders || bytes > maxBytes)) break;
        ++kept;
    }
    retired->resize(kept);
}

bool buildMeshDrawOrder(const MeshBuffer& mesh, MeshDrawOrder* out, std::deque<MeshDrawOrder>* retired) {
    const uint32_t vc = mesh.vertexCount(), fc = mesh.faceCount();
    const uint32_t* attr = mesh.attributes();
    const bool wide = mesh.has32BitIndices();
    std::vector<uint32_t> faces;
    faces.reserve(fc);
    if (wide) validFaces(static_cast<const uint32_t*>(mesh.indices()), fc, vc, &faces);
    else validFaces(static_cast<const uint16_t*>(mesh.indices()), fc, vc, &faces);
    // Most meshes come with their faces already grouped by subset.
    auto bySubset = [attr](uint32_t x, uint32_t y) { return attr[x] < attr[y]; };
    if (!std::is_sorted(faces.begin(), faces.end(), bySubset)) std::stable_sort(faces.begin(), faces.end(), bySubset);

    // Mesh-order indices in subset order; their hash with the counts decides
    // whether the previous order still holds (vertex edits keep it).
    std::vector<uint32_t> sorted(faces.size() * 3);
    std::vector<uint32_t> subsetOf(faces.size());
    if (wide) gatherFaces(static_cast<const uint32_t*>(mesh.indices()), faces, attr, &sorted, &subsetOf);
    else gatherFaces(static_cast<const uint16_t*>(mesh.indices()), faces, attr, &sorted, &subsetOf);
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

    // An order made before for the same faces (undo and redo swap whole
    // meshes, each new to the device): taken back instead of made again.
    auto retire = [&](MeshDrawOrder&& old) { retireDrawOrder(retired, std::move(old)); };
    if (retired) {
        for (auto it = retired->begin(); it != retired->end(); ++it) {
            if (!it->valid || it->topologyKey != key || it->newToOld.size() != vc) continue;
            MeshDrawOrder found = std::move(*it);
            retired->erase(it);
            retire(std::move(*out));
            *out = std::move(found);
            return true;
        }
    }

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
    retire(std::move(*out));
    *out = std::move(o);
    return true;
}

}  // namespace plat
