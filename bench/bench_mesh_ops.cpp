// Optimise, reduce and tessellate on 65535- and 13k-vertex meshes, each beside
// meshoptimizer doing the comparable step alone on the same arrays in the same
// run, with the quality figures as counters:
//   - optimise: ACMR (16-entry FIFO) of our result and of meshopt_optimizeVertexCache
//     alone on the same faces (which ignores materials), vertex counts in and out;
//   - reduce at rate 0.5: two-sided surface distance, sampled on both surfaces
//     and relative to the bounding-box diagonal (mean and maximum), of our result
//     and of meshopt_simplify brought to the same vertex count, both measured by
//     the one sampler below; open edges after welding positions, in and out;
//   - tessellate: segments 2 of a 13k-vertex sphere.
// The meshes: a UV sphere of 255 x 257 vertices (a texture seam column and split
// poles, as exporters write it) with its faces shuffled, for optimising; the same
// sphere with a bumpy surface, for reducing; a 115 x 113 sphere for tessellating.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "../tests/platform/mesh/ops_fixtures.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/npatch.h"
#include "platform/mesh/optimize.h"
#include "platform/mesh/simplify.h"

namespace {

// Flattens the faces into one index list, three per face in face order, for meshoptimizer and the
// sampler.
std::vector<uint32_t> indicesOf(const plat::MeshBuffer& m) {
    std::vector<uint32_t> idx(size_t(m.faceCount()) * 3);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = m.index(uint32_t(i / 3), uint32_t(i % 3));
    return idx;
}
// Copies the three position floats of each vertex into a packed xyz array, so the stride given to
// meshoptimizer and adjacency below is 12.
std::vector<float> positionsOf(const plat::MeshBuffer& m) {
    std::vector<float> p(size_t(m.vertexCount()) * 3);
    for (uint32_t v = 0; v < m.vertexCount(); ++v) std::memcpy(&p[v * 3], opsfix::position(m, v), 12);
    return p;
}
// A 16-entry cache with warp and primitive-group sizes 0, meshoptimizer's FIFO model; the result
// is vertex transforms per triangle, so lower is better.
double acmr(const std::vector<uint32_t>& idx, uint32_t vertexCount) {
    return meshopt_analyzeVertexCache(idx.data(), idx.size(), vertexCount, 16, 0, 0).acmr;
}

// 65535 vertices, 129540 faces, faces in random order (or, with
// `renumbered`, in their order but with the vertices numbered at random);
// `materials` stripes of rows.
std::unique_ptr<plat::MeshBuffer> shuffledSphere(uint32_t materials, bool renumbered = false) {
    // seamSphere(254, 256) yields the 255 x 257 vertices described above.
    opsfix::Mesh m = opsfix::seamSphere(254, 256);
    const size_t faces = m.idx.size() / 3;
    std::vector<uint32_t> order(faces), material(faces);
    for (size_t f = 0; f < faces; ++f) {
        order[f] = uint32_t(f);
        // Material comes from the row of the face's first vertex: vertex / 255 is taken as its row
        // (0 to 256), scaled into materials stripes. With 16 materials, vertex 30000 is in row 117
        // and gets material 117 * 16 / 257 = 7.
        material[f] = uint32_t(uint64_t(m.idx[f * 3] / 255) * materials / 257);
    }
    // The two modes exclude each other: renumbering keeps the surface order of faces and permutes
    // vertices, otherwise the faces are shuffled. Fixed seeds make every run build the same mesh.
    if (renumbered) {
        std::vector<uint32_t> number(m.v.size());
        for (size_t v = 0; v < number.size(); ++v) number[v] = uint32_t(v);
        std::shuffle(number.begin(), number.end(), std::mt19937(2));
        std::vector<opsfix::Vtx> moved(m.v.size());
        // Vertex v moves to slot number[v] and each index is remapped through the same table, so
        // every face still names the same positions.
        for (size_t v = 0; v < number.size(); ++v) moved[number[v]] = m.v[v];
        m.v = moved;
        for (uint32_t& i : m.idx) i = number[i];
    } else {
        std::shuffle(order.begin(), order.end(), std::mt19937(1));
    }
    std::vector<uint32_t> idx;
    // Faces are copied in the chosen order and each face's material is appended alongside, keeping
    // attr aligned with the new face list.
    for (uint32_t f : order) {
        idx.insert(idx.end(), &m.idx[f * 3], &m.idx[f * 3 + 3]);
        m.attr.push_back(material[f]);
    }
    m.idx = idx;
    return opsfix::toBuffer(m);
}

// The 65535-vertex sphere with a bumpy surface, radius 10.
const plat::MeshBuffer& bumpySphere() {
    // Built once on first use and shared by BM_Reduce, BM_ReduceWithClean and BM_MeshoptSimplify,
    // so its construction is never timed.
    static std::unique_ptr<plat::MeshBuffer> mesh = [] {
        opsfix::Mesh m = opsfix::seamSphere(254, 256);
        for (opsfix::Vtx& v : m.v) {
            // Angles come from the unit-sphere position, clamped against rounding before acos. The
            // radius swings by up to 8 percent around 10, between 9.2 and 10.8, which is the 1.08
            // in BM_Reduce's diagonal.
            const float theta = std::acos(std::max(-1.0f, std::min(1.0f, v.pos[1])));
            const float phi = std::atan2(v.pos[2], v.pos[0]);
            const float r = 10.0f * (1.0f + 0.08f * std::sin(6 * phi) * std::sin(5 * theta));
            // Scales the unit position out to radius r along its own direction.
            for (float& c : v.pos) c *= r;
        }
        return opsfix::toBuffer(m);
    }();
    return *mesh;
}

// ---- The sampler: two-sided point-to-surface distance -----------------------

struct Surface {
    // Packed xyz positions and triangle indices. Faces are bucketed into a uniform grid starting
    // at lo, with cubic cells of edge cell and dim cells per axis; cells lists the faces whose
    // bounding boxes touch each cell.
    std::vector<float> pos;
    std::vector<uint32_t> idx;
    float lo[3], cell;
    int dim[3];
    std::vector<std::vector<uint32_t>> cells;

    Surface(std::vector<float> p, std::vector<uint32_t> i) : pos(std::move(p)), idx(std::move(i)) {
        float hi[3];
        for (int k = 0; k < 3; ++k) lo[k] = FLT_MAX, hi[k] = -FLT_MAX;
        for (uint32_t v : idx)
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], pos[v * 3 + k]), hi[k] = std::max(hi[k], pos[v * 3 + k]);
        // The 1e-6 keeps the volume above zero when the surface is flat along an axis.
        const double volume = double(hi[0] - lo[0] + 1e-6f) * (hi[1] - lo[1] + 1e-6f) * (hi[2] - lo[2] + 1e-6f);
        // Cells are about 1.5 times the cube root of the box volume per face. For a box near 21.6
        // on a side with 129540 faces: 10078 / 129540 is about 0.078, cube root 0.43, cell about
        // 0.64, so about 34 cells per axis.
        cell = float(std::cbrt(volume / std::max<size_t>(1, idx.size() / 3)) * 1.5);
        for (int k = 0; k < 3; ++k) dim[k] = std::max(1, int((hi[k] - lo[k]) / cell) + 1);
        cells.resize(size_t(dim[0]) * dim[1] * dim[2]);
        // Each face goes into every cell its bounding box overlaps, so a face can sit in several
        // cells; the search below tolerates the repeats because it only keeps a minimum.
        for (uint32_t f = 0; f < idx.size() / 3; ++f) {
            int a[3], b[3];
            for (int k = 0; k < 3; ++k) {
                float mn = FLT_MAX, mx = -FLT_MAX;
                for (int c = 0; c < 3; ++c) mn = std::min(mn, pos[idx[f * 3 + c] * 3 + k]), mx = std::max(mx, pos[idx[f * 3 + c] * 3 + k]);
                a[k] = clampCell(k, mn), b[k] = clampCell(k, mx);
            }
            for (int x = a[0]; x <= b[0]; ++x)
                for (int y = a[1]; y <= b[1]; ++y)
                    for (int z = a[2]; z <= b[2]; ++z) cells[(size_t(z) * dim[1] + y) * dim[0] + x].push_back(f);
        }
    }
    // Values outside the box land in the nearest edge cell instead of indexing past the grid.
    int clampCell(int k, float v) const { return std::max(0, std::min(dim[k] - 1, int((v - lo[k]) / cell))); }

    // Tests the regions in turn (vertex a, vertex b, vertex c, edge ab, edge ac, edge bc) and
    // falls through to the interior, setting q to the closest point; the result is the Euclidean
    // distance from p to q.
    static double pointTriangle(const double* p, const double* a, const double* b, const double* c) {
        // Closest point on a triangle (Ericson, Real-Time Collision Detection, 5.1.5).
        auto sub = [](const double* x, const double* y, double* o) { for (int k = 0; k < 3; ++k) o[k] = x[k] - y[k]; };
        auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        double ab[3], ac[3], ap[3], q[3];
        sub(b, a, ab), sub(c, a, ac), sub(p, a, ap);
        const double d1 = dot(ab, ap), d2 = dot(ac, ap);
        auto at = [&](double s, double t) { for (int k = 0; k < 3; ++k) q[k] = a[k] + s * ab[k] + t * ac[k]; };
        // Both projections onto ab and ac are non-positive: p lies beyond a, so a itself is
        // closest.
        if (d1 <= 0 && d2 <= 0) at(0, 0);
        else {
            double bp[3], cp[3];
            sub(p, b, bp), sub(p, c, cp);
            const double d3 = dot(ab, bp), d4 = dot(ac, bp), d5 = dot(ab, cp), d6 = dot(ac, cp);
            const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
            if (d3 >= 0 && d4 <= d3) at(1, 0);
            else if (d6 >= 0 && d5 <= d6) at(0, 1);
            else if (vc <= 0 && d1 >= 0 && d3 <= 0) at(d1 / (d1 - d3), 0);
            else if (vb <= 0 && d2 >= 0 && d6 <= 0) at(0, d2 / (d2 - d6));
            else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
                const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
                at(1 - w, w);
            } else {
                // Interior: vb and vc over the sum of all three terms are the barycentric weights
                // of b and c.
                const double den = 1 / (va + vb + vc);
                at(vb * den, vc * den);
            }
        }
        sub(p, q, ap);
        return std::sqrt(dot(ap, ap));
    }

    // Searches shells of cells outward from the point's cell, shell r being the cells at Chebyshev
    // distance r. It stops once the best distance cannot be beaten further out, or after the
    // largest grid dimension.
    double distance(const double* p) const {
        const int c[3] = {clampCell(0, float(p[0])), clampCell(1, float(p[1])), clampCell(2, float(p[2]))};
        double best = DBL_MAX;
        for (int r = 0; r <= std::max({dim[0], dim[1], dim[2]}); ++r) {
            for (int x = c[0] - r; x <= c[0] + r; ++x)
                for (int y = c[1] - r; y <= c[1] + r; ++y)
                    for (int z = c[2] - r; z <= c[2] + r; ++z) {
                        // Skips cells inside the shell, which were visited at a smaller r.
                        if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
                        if (x < 0 || y < 0 || z < 0 || x >= dim[0] || y >= dim[1] || z >= dim[2]) continue;
                        for (uint32_t f : cells[(size_t(z) * dim[1] + y) * dim[0] + x]) {
                            double t[3][3];
                            for (int k = 0; k < 3; ++k)
                                for (int j = 0; j < 3; ++j) t[k][j] = pos[idx[f * 3 + k] * 3 + j];
                            best = std::min(best, pointTriangle(p, t[0], t[1], t[2]));
                        }
                    }
            // Cells in shell r + 1 lie at least r cell widths from any point in the starting cell.
            if (best <= r * double(cell)) break;  // nothing beyond this shell can be closer
        }
        return best;
    }

    // Area-weighted random points on the surface.
    std::vector<double> samples(size_t count, uint32_t seed) const {
        // area holds running totals of each face's cross-product length, twice its area; the
        // factor of two cancels when a uniform draw times total is looked up, so faces are picked
        // in proportion to area.
        std::vector<double> area(idx.size() / 3), out;
        double total = 0;
        for (size_t f = 0; f < area.size(); ++f) {
            const float *a = &pos[idx[f * 3] * 3], *b = &pos[idx[f * 3 + 1] * 3], *c = &pos[idx[f * 3 + 2] * 3];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2], z = u[0] * w[1] - u[1] * w[0];
            total += std::sqrt(x * x + y * y + z * z);
            area[f] = total;
        }
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> uni(0, 1);
        for (size_t s = 0; s < count; ++s) {
            // lower_bound finds the first face whose running total reaches the draw.
            const size_t f = std::lower_bound(area.begin(), area.end(), uni(rng) * total) - area.begin();
            double r1 = uni(rng), r2 = uni(rng);
            // Folding pairs with r1 + r2 > 1 back into the triangle keeps the point uniform over
            // the face; the output is count xyz triples.
            if (r1 + r2 > 1) r1 = 1 - r1, r2 = 1 - r2;
            for (int k = 0; k < 3; ++k) {
                const double a = pos[idx[f * 3] * 3 + k], b = pos[idx[f * 3 + 1] * 3 + k], c = pos[idx[f * 3 + 2] * 3 + k];
                out.push_back(a + r1 * (b - a) + r2 * (c - a));
            }
        }
        return out;
    }
};

struct Distance {
    double mean = 0, max = 0;  // relative to the bounding-box diagonal
};
// Samples each surface and measures to the other; the two directions averaged
// (mean) and the larger of their maxima (a sampled Hausdorff distance).
Distance twoSided(const Surface& a, const Surface& b, double diagonal) {
    Distance d;
    // Runs twice, sampling a against b and then b against a, each time with 20000 points and seed
    // 5. Each direction's mean contributes half, so means of 0.01 and 0.03 diagonals give 0.02;
    // max keeps the single largest sample distance from either side.
    for (const auto* pair : {&a, &b}) {
        const Surface& from = *pair;
        const Surface& to = pair == &a ? b : a;
        const std::vector<double> pts = from.samples(20000, 5);
        double sum = 0;
        for (size_t i = 0; i < pts.size(); i += 3) {
            const double dist = to.distance(&pts[i]);
            sum += dist;
            d.max = std::max(d.max, dist / diagonal);
        }
        d.mean += sum / (pts.size() / 3) / diagonal / 2;
    }
    return d;
}

// Adjacency with kAdjacencyEpsilon treats coincident positions as one vertex, so the seam column
// and split poles join up; each face edge left with no neighbour counts once.
uint32_t openEdgesWelded(const std::vector<uint32_t>& idx, const std::vector<float>& pos) {
    std::vector<uint32_t> adj(idx.size());
    plat::generateAdjacency(idx.data(), uint32_t(idx.size() / 3), pos.data(), 12, uint32_t(pos.size() / 3),
                            plat::kAdjacencyEpsilon, adj.data());
    return uint32_t(std::count(adj.begin(), adj.end(), plat::kNoNeighbour));
}
// Counts the distinct vertices referenced by idx. meshopt_simplify keeps the full vertex array, so
// this is its real vertex count.
uint32_t usedVertices(const std::vector<uint32_t>& idx, uint32_t vertexCount) {
    std::vector<uint8_t> used(vertexCount, 0);
    for (uint32_t i : idx) used[i] = 1;
    return uint32_t(std::count(used.begin(), used.end(), 1));
}

// meshopt_simplify brought to at most `vertices` used vertices, as close as a
// search over its face target gets.
std::vector<uint32_t> meshoptToVertexCount(const std::vector<uint32_t>& idx, const std::vector<float>& pos,
                                           uint32_t vertices) {
    // Binary search over the face target mid. Each probe reruns meshopt_simplify on the full input
    // with error limit FLT_MAX, so only the index target mid * 3 stops it, and the largest result
    // within the vertex budget is kept. About 17 probes for 129540 faces, all outside any timed
    // loop.
    std::vector<uint32_t> out(idx.size()), best;
    size_t lo = 0, hi = idx.size() / 3;
    while (lo <= hi) {
        const size_t mid = (lo + hi) / 2;
        const size_t n = meshopt_simplify(out.data(), idx.data(), idx.size(), pos.data(), pos.size() / 3, 12, mid * 3,
                                          FLT_MAX, 0, nullptr);
        // got holds only the n indices this probe produced.
        std::vector<uint32_t> got(out.begin(), out.begin() + n);
        if (usedVertices(got, uint32_t(pos.size() / 3)) <= vertices) {
            best = got;
            lo = mid + 1;
        } else {
            // lo and hi are unsigned; at mid 0, hi = mid - 1 would wrap around, so the search ends
            // instead.
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    return best;
}

// ---- Optimise ---------------------------------------------------------------

void optimiseCase(benchmark::State& state, uint32_t materials, bool renumbered = false) {
    // Built before the timed loop; r keeps the last iteration's result for the counters.
    auto mesh = shuffledSphere(materials, renumbered);
    plat::OptimizeResult r;
    for (auto _ : state) {
        r = plat::optimizeMesh(*mesh);
        benchmark::DoNotOptimize(r.mesh.get());
    }
    const std::vector<uint32_t> in = indicesOf(*mesh);
    std::vector<uint32_t> peer(in.size());
    // The peer runs once, after timing, on the same input faces; its speed is measured by
    // BM_MeshoptOptimizeVertexCache.
    meshopt_optimizeVertexCache(peer.data(), in.data(), in.size(), mesh->vertexCount());
    state.counters["materials"] = materials;
    state.counters["vertices_in"] = mesh->vertexCount();
    state.counters["vertices_out"] = r.mesh->vertexCount();
    state.counters["acmr_in"] = acmr(in, mesh->vertexCount());
    state.counters["acmr"] = acmr(indicesOf(*r.mesh), r.mesh->vertexCount());
    state.counters["acmr_meshopt"] = acmr(peer, mesh->vertexCount());
    // Below 1 means our order needs fewer vertex transforms per triangle than meshoptimizer's:
    // 0.70 against 0.75 gives 0.93.
    state.counters["acmr_ratio"] = state.counters["acmr"] / state.counters["acmr_meshopt"];
}
void BM_Optimize(benchmark::State& state) { optimiseCase(state, 1); }
BENCHMARK(BM_Optimize)->Unit(benchmark::kMillisecond);
void BM_Optimize16Materials(benchmark::State& state) { optimiseCase(state, 16); }
BENCHMARK(BM_Optimize16Materials)->Unit(benchmark::kMillisecond);
// Faces in surface order, vertices numbered at random: the input order must stay.
void BM_OptimizeRenumbered(benchmark::State& state) { optimiseCase(state, 1, true); }
BENCHMARK(BM_OptimizeRenumbered)->Unit(benchmark::kMillisecond);

// The peer: meshoptimizer's cache order alone on the same faces.
void BM_MeshoptOptimizeVertexCache(benchmark::State& state) {
    auto mesh = shuffledSphere(1);
    const std::vector<uint32_t> in = indicesOf(*mesh);
    std::vector<uint32_t> out(in.size());
    for (auto _ : state) {
        meshopt_optimizeVertexCache(out.data(), in.data(), in.size(), mesh->vertexCount());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MeshoptOptimizeVertexCache)->Unit(benchmark::kMillisecond);

// ---- Reduce -----------------------------------------------------------------

void BM_Reduce(benchmark::State& state) {
    const plat::MeshBuffer& mesh = bumpySphere();
    // 65535 / 2 rounds down to 32767.
    const uint32_t target = mesh.vertexCount() / 2;  // rate 0.5
    plat::SimplifyResult r;
    for (auto _ : state) {
        r = plat::simplifyMesh(mesh, target);
        benchmark::DoNotOptimize(r.mesh.get());
    }
    const std::vector<uint32_t> in = indicesOf(mesh), ours = indicesOf(*r.mesh);
    const std::vector<float> pos = positionsOf(mesh), oursPos = positionsOf(*r.mesh);
    // meshoptimizer is held to the vertex count our result actually reached, not to target, so
    // both distances are measured at the same budget.
    const std::vector<uint32_t> peer = meshoptToVertexCount(in, pos, r.mesh->vertexCount());
    // The peer surface reuses the original positions because meshopt_simplify's indices still
    // point into the input vertex array.
    const Surface original(pos, in), simplified(oursPos, ours), peerSurface(pos, peer);
    // A fixed bound rather than a measured one: the surface stays within radius 10 * 1.08, so
    // within a cube of side 21.6, whose diagonal is about 37.4.
    const double diagonal = std::sqrt(3.0) * 2 * 10 * 1.08;
    const Distance dOurs = twoSided(original, simplified, diagonal), dPeer = twoSided(original, peerSurface, diagonal);
    state.counters["vertices_in"] = mesh.vertexCount();
    state.counters["vertices_out"] = r.mesh->vertexCount();
    state.counters["vertices_meshopt"] = usedVertices(peer, mesh.vertexCount());
    state.counters["dist_mean"] = dOurs.mean;
    state.counters["dist_mean_meshopt"] = dPeer.mean;
    state.counters["dist_max"] = dOurs.max;
    state.counters["dist_max_meshopt"] = dPeer.max;
    state.counters["open_edges_in"] = openEdgesWelded(in, pos);
    state.counters["open_edges_out"] = openEdgesWelded(ours, oursPos);
    state.counters["open_edges_meshopt"] = openEdgesWelded(peer, pos);
}
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);

// The whole command's mesh work: the simplification clean, then the reduction.
void BM_ReduceWithClean(benchmark::State& state) {
    const plat::MeshBuffer& mesh = bumpySphere();
    for (auto _ : state) {
        // The clean runs inside the timed loop; the reduction works on its output, with half the
        // original mesh's vertex count as the target.
        plat::CleanResult c = plat::cleanMesh(mesh, nullptr, plat::kCleanSimplification);
        plat::SimplifyResult r = plat::simplifyMesh(*c.mesh, mesh.vertexCount() / 2);
        benchmark::DoNotOptimize(r.mesh.get());
    }
}
BENCHMARK(BM_ReduceWithClean)->Unit(benchmark::kMillisecond);

// The peer: meshopt_simplify to half the faces on the same arrays.
void BM_MeshoptSimplify(benchmark::State& state) {
    const plat::MeshBuffer& mesh = bumpySphere();
    const std::vector<uint32_t> in = indicesOf(mesh);
    const std::vector<float> pos = positionsOf(mesh);
    std::vector<uint32_t> out(in.size());
    for (auto _ : state) {
        // The target is half the index count, so half the faces; error limit FLT_MAX leaves that
        // count as the only stop.
        size_t n = meshopt_simplify(out.data(), in.data(), in.size(), pos.data(), mesh.vertexCount(), 12, in.size() / 2,
                                    FLT_MAX, 0, nullptr);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond);

// ---- Tessellate -------------------------------------------------------------

void BM_Tessellate(benchmark::State& state) {
    // Static, so both arguments reuse the one 115 x 113 sphere and its construction is never
    // timed.
    static auto mesh = opsfix::toBuffer(opsfix::seamSphere(114, 112));  // 12995 vertices
    plat::NPatchResult r;
    for (auto _ : state) {
        // The argument becomes the third parameter: Arg 1 passes true, Arg 0 false, and the
        // quadratic counter records which.
        r = plat::tessellateNPatches(*mesh, 2.0f, state.range(0) != 0);
        benchmark::DoNotOptimize(r.mesh.get());
    }
    state.counters["vertices_in"] = mesh->vertexCount();
    state.counters["vertices_out"] = r.mesh->vertexCount();
    state.counters["faces_out"] = r.mesh->faceCount();
    state.counters["quadratic"] = double(state.range(0));
}
BENCHMARK(BM_Tessellate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main for this benchmark executable.
BENCHMARK_MAIN();
