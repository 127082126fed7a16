#include "optimize.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "adjacency.h"

namespace plat {

namespace {

// Stable counting sort of `order` (face numbers) by key(face) < keyCount into
// `out`; `count` is scratch.
template <class Key>
void countingSort(const std::vector<uint32_t>& order, uint32_t keyCount, Key key, std::vector<uint32_t>& out,
                  std::vector<uint32_t>& count) {
    count.assign(size_t(keyCount) + 1, 0);
    for (uint32_t f : order) ++count[size_t(key(f)) + 1];
    for (uint32_t k = 0; k < keyCount; ++k) count[k + 1] += count[k];
    out.resize(order.size());
    for (uint32_t f : order) out[count[key(f)]++] = f;
}

// Vertices a 16-entry FIFO cache misses when the first `faces` of `order` are
// drawn (timestamps as in meshopt_analyzeVertexCache); `stamp` is scratch.
uint64_t fifoMisses(const uint32_t* indices, const std::vector<uint32_t>& order, size_t faces, uint32_t vertexCount,
                    std::vector<uint32_t>& stamp) {
    constexpr uint32_t kCache = 16;
    stamp.assign(vertexCount, 0);
    uint32_t time = kCache + 1;
    uint64_t misses = 0;
    for (size_t i = 0; i < faces; ++i)
        for (int k = 0; k < 3; ++k) {
            const uint32_t f = order[i];
            uint32_t& s = stamp[indices[size_t(f) * 3 + k]];
            if (time - s > kCache) s = time++, ++misses;
        }
    return misses;
}

}  // namespace

uint32_t optimizeFaceOrder(uint32_t* indices, uint32_t* attributes, uint32_t faceCount, uint32_t vertexCount,
                           uint32_t* vertexRemap) {
    const size_t corners = size_t(faceCount) * 3;

    // 1. Faces in order of material (stable), the result's order. Inside a
    // material they stay as they are or go in order of their smallest vertex:
    // that only prepares the optimiser's input. Its result hardly depends on the
    // input order but its time does, as its tables are walked in that order (a
    // shuffled mesh takes half again as long), and where it runs into a dead end
    // it restarts at the next face of the input, which had better be a near one.
    // Sorting by vertex gives that where the vertex numbering follows the surface
    // (a face's vertex numbers lie on average within a sixteenth of the vertex
    // count, as in exported meshes) but the face order does not; it is taken
    // only for a clear gain (a tenth fewer misses of a FIFO cache on the first
    // faces of each order), so between two equally poor orders the input's stays.
    uint64_t span = 0;
    for (size_t i = 0; i < corners; i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        span += std::max(a, std::max(b, c)) - std::min(a, std::min(b, c));
    }
    const bool coherent = span * 16 < uint64_t(faceCount) * vertexCount;
    {
        std::vector<uint32_t> order(faceCount), sorted, count;
        std::iota(order.begin(), order.end(), 0u);
        bool moved = false;
        if (coherent) {
            countingSort(
                order, vertexCount,
                [indices](uint32_t f) {
                    const uint32_t* t = indices + size_t(f) * 3;
                    return std::min(t[0], std::min(t[1], t[2]));
                },
                sorted, count);
            const size_t sample = std::min<size_t>(faceCount, 16384);
            if (fifoMisses(indices, sorted, sample, vertexCount, count) * 10 <
                fifoMisses(indices, order, sample, vertexCount, count) * 9)
                order.swap(sorted), moved = true;
        }
        const bool oneMaterial = std::all_of(attributes, attributes + faceCount,
                                             [attributes](uint32_t a) { return a == attributes[0]; });
        if (moved ? !oneMaterial : !std::is_sorted(attributes, attributes + faceCount)) {
            const uint32_t largest = *std::max_element(attributes, attributes + faceCount);
            // Material numbers are small in practice; a sparse set sorts by comparison.
            if (largest < std::max<uint32_t>(faceCount, 1u << 16)) {
                countingSort(order, largest + 1, [attributes](uint32_t f) { return attributes[f]; }, sorted, count);
                order.swap(sorted);
            } else {
                std::stable_sort(order.begin(), order.end(),
                                 [attributes](uint32_t x, uint32_t y) { return attributes[x] < attributes[y]; });
            }
            moved = true;
        }
        if (moved) {
            std::vector<uint32_t> idx(indices, indices + corners), attr(attributes, attributes + faceCount);
            for (uint32_t f = 0; f < faceCount; ++f) {
                std::memcpy(indices + size_t(f) * 3, &idx[size_t(order[f]) * 3], 3 * sizeof(uint32_t));
                attributes[f] = attr[order[f]];
            }
        }
    }

    // 2. Cache order per material run, on local vertex ids in order of first use:
    // the optimiser's vertex tables are then walked in about the order of its
    // face tables, and a run costs time linear in its size, not in the whole
    // vertex count. A single material whose numbering is coherent already keeps
    // it.
    std::vector<uint32_t> local(vertexCount, kNoVertex), global, runIdx, runOut;
    for (uint32_t begin = 0; begin < faceCount;) {
        uint32_t end = begin + 1;
        while (end < faceCount && attributes[end] == attributes[begin]) ++end;
        uint32_t* run = indices + size_t(begin) * 3;
        const size_t n = size_t(end - begin) * 3;
        runOut.resize(n);
        if (n == corners && coherent) {
            meshopt_optimizeVertexCache(runOut.data(), run, n, vertexCount);
            std::memcpy(run, runOut.data(), n * sizeof(uint32_t));
            break;
        }
        global.clear();
        runIdx.resize(n);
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
