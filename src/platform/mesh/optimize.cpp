#include "optimize.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "adjacency.h"

namespace plat {

uint32_t optimizeFaceOrder(uint32_t* indices, uint32_t* attributes, uint32_t faceCount, uint32_t vertexCount,
                           uint32_t* vertexRemap) {
    const size_t corners = size_t(faceCount) * 3;

    // 1. Stable material sort (most meshes are already sorted: skip the copy then).
    if (!std::is_sorted(attributes, attributes + faceCount)) {
        std::vector<uint32_t> order(faceCount);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });
        std::vector<uint32_t> idx(indices, indices + corners), attr(attributes, attributes + faceCount);
        for (uint32_t f = 0; f < faceCount; ++f) {
            std::memcpy(indices + size_t(f) * 3, &idx[size_t(order[f]) * 3], 3 * sizeof(uint32_t));
            attributes[f] = attr[order[f]];
        }
    }

    // 2. Cache order per material run, on local vertex ids.
    std::vector<uint32_t> local(vertexCount, kNoVertex), global, runIdx, runOut;
    for (uint32_t begin = 0; begin < faceCount;) {
        uint32_t end = begin + 1;
        while (end < faceCount && attributes[end] == attributes[begin]) ++end;
        uint32_t* run = indices + size_t(begin) * 3;
        const size_t n = size_t(end - begin) * 3;
        if (n == corners) {  // one material: no renumbering needed
            runOut.resize(n);
            meshopt_optimizeVertexCache(runOut.data(), run, n, vertexCount);
            std::memcpy(run, runOut.data(), n * sizeof(uint32_t));
            break;
        }
        global.clear();
        runIdx.resize(n);
        runOut.resize(n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t& l = local[run[i]];
            if (l == kNoVertex) {
                l = uint32_t(global.size());
                global.push_back(run[i]);
            }
            runIdx[i] = l;
        }
        meshopt_optimizeVertexCache(runOut.data(), runIdx.data(), n, global.size());
        for (size_t i = 0; i < n; ++i) run[i] = global[runOut[i]];
        for (uint32_t v : global) local[v] = kNoVertex;
        begin = end;
    }

    // 3. First-use vertex order; unused vertices map to ~0u (== kNoVertex).
    size_t used = meshopt_optimizeVertexFetchRemap(vertexRemap, indices, corners, vertexCount);
    for (size_t i = 0; i < corners; ++i) indices[i] = vertexRemap[indices[i]];
    return uint32_t(used);
}

OptimizeResult optimizeMesh(const MeshBuffer& mesh) {
    OptimizeResult r;
    const uint32_t faceCount = mesh.faceCount(), vertexCount = mesh.vertexCount();
    const size_t corners = size_t(faceCount) * 3;
    std::vector<uint32_t> idx, attr;
    try {
        idx.resize(corners);
        attr.assign(mesh.attributes(), mesh.attributes() + faceCount);
        r.vertexRemap.resize(vertexCount);
    } catch (const std::bad_alloc&) {
        r.error = "not enough memory to optimise the mesh";
        return r;
    }
    if (mesh.has32BitIndices())
        std::memcpy(idx.data(), mesh.indices(), corners * sizeof(uint32_t));
    else
        std::copy_n(static_cast<const uint16_t*>(mesh.indices()), corners, idx.begin());
    if (corners && largestIndex(idx.data(), corners) >= vertexCount) {
        r.error = "a face uses a vertex that does not exist";
        return r;
    }

    const uint32_t used = optimizeFaceOrder(idx.data(), attr.data(), faceCount, vertexCount, r.vertexRemap.data());
    r.mesh = MeshBuffer::create(faceCount, used, mesh.options(), mesh.declaration());
    if (!r.mesh) {
        r.error = "cannot create the optimised mesh";
        return r;
    }
    const size_t vsize = mesh.vertexSize();
    uint8_t* vb = r.mesh->lockVertices();
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (r.vertexRemap[v] != kNoVertex)
            std::memcpy(vb + size_t(r.vertexRemap[v]) * vsize, mesh.vertices() + size_t(v) * vsize, vsize);
    r.mesh->unlockVertices();
    void* ib = r.mesh->lockIndices();
    if (r.mesh->has32BitIndices())
        std::memcpy(ib, idx.data(), corners * sizeof(uint32_t));
    else
        for (size_t i = 0; i < corners; ++i) static_cast<uint16_t*>(ib)[i] = uint16_t(idx[i]);
    r.mesh->unlockIndices();
    std::memcpy(r.mesh->lockAttributes(), attr.data(), size_t(faceCount) * sizeof(uint32_t));
    r.mesh->unlockAttributes();
    r.ok = true;
    return r;
}

}  // namespace plat
