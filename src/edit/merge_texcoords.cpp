#include "merge_texcoords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "edit/same_position.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/x_file.h"

using namespace plat;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The second model's faces bucketed by the grid cell of their first corner.
// Cells are 2^-16 wide. A position within 2^-22 of a point (the difference
// rounded to float) is within 2^-21 of it exactly, so the candidates lie in the
// cells that the floats of the open interval (p - 2^-21, p + 2^-21) touch: one
// cell per axis mostly, two near a cell border, and never more (the interval is
// a sixteenth of a cell wide).
class FaceFinder {
public:
    explicit FaceFinder(const MergeSource& s) : s_(s), used_(s.faceCount, 0) {
        entries_.reserve(s.faceCount);
        for (uint32_t g = 0; g < s.faceCount; ++g) {
            bool usable = true;
            for (int c = 0; c < 3 && usable; ++c) {
                uint32_t v = s.indices[size_t(g) * 3 + c];
                usable = v < s.vertexCount && finite(position(v));
            }
            // A face with an index past the vertex count or a non-finite corner
            // can match nothing (samePosition is false for NaN and infinity).
            if (usable) entries_.push_back({cellOf(position(s.indices[size_t(g) * 3])), g});
        }
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.key < b.key || (a.key == b.key && a.face < b.face);
        });
        firstFree_.assign(entries_.size(), 0);
    }

    // The first face in the second model's order, not taken before, whose corners
    // lie on `corner` one by one; it is taken. kNone when there is none.
    uint32_t take(const float* const corner[3]) {
        if (!finite(corner[0])) return kNone;
        int64_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = cellIndex(nearestFloatInside(corner[0][k], +1));
            hi[k] = cellIndex(nearestFloatInside(corner[0][k], -1));
        }
        uint32_t best = kNone;
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z) best = std::min(best, firstInCell({x, y, z}, corner, best));
        if (best != kNone) used_[best] = 1;
        return best;
    }

private:
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
        bool operator<(const Key& o) const {
            return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
        }
    };
    struct Entry {
        Key key;
        uint32_t face;
    };
    static constexpr double kCellsPerUnit = 65536.0;        // 2^16
    static constexpr double kReach = 4.76837158203125e-7;  // 2^-21

    const float* position(uint32_t v) const {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(s_.positions) + size_t(v) * s_.stride);
    }
    // Of the floats inside (p - 2^-21, p + 2^-21), the one nearest the bound on
    // the side `direction` (+1: the lower bound) points away from. A match lies
    // within 2^-22 of p (plus rounding), so this bound has room to be off by a
    // float where t = p -/+ 2^-21 is not exact in double (tiny p). Beyond 2^31 t
    // may round to p itself; there floats are far more than 2^-21 apart, p is the
    // only candidate, and the clamp to p gives it.
    static double nearestFloatInside(float p, int direction) {
        const double t = double(p) - direction * kReach;
        float f = float(t);
        if (direction > 0 ? double(f) <= t : double(f) >= t) f = std::nextafter(f, direction > 0 ? INFINITY : -INFINITY);
        return direction > 0 ? std::min(double(f), double(p)) : std::max(double(f), double(p));
    }
    static bool finite(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
    // Saturates far out, where only exact equality can match anyway; the exact
    // test below decides, the cell only narrows the search.
    static int64_t cellIndex(double x) {
        double c = std::floor(x * kCellsPerUnit);
        const double limit = 4611686018427387904.0;  // 2^62
        return c < -limit ? -(int64_t(1) << 62) : c > limit ? (int64_t(1) << 62) : int64_t(c);
    }
    static Key cellOf(const float* p) { return {cellIndex(p[0]), cellIndex(p[1]), cellIndex(p[2])}; }

    bool matches(uint32_t g, const float* const corner[3]) const {
        for (int c = 0; c < 3; ++c)
            if (!samePosition(position(s_.indices[size_t(g) * 3 + c]), corner[c], kMergeTolerance)) return false;
        return true;
    }

    // The first free matching face of one cell below `below`, else kNone.
    uint32_t firstInCell(const Key& key, const float* const corner[3], uint32_t below) {
        auto start = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const Entry& e, const Key& k) { return e.key < k; });
        if (start == entries_.end() || !(start->key == key)) return kNone;
        // Taken faces at the front of a cell are skipped once, not on every
        // lookup (many identical faces would otherwise cost quadratic time).
        size_t first = size_t(start - entries_.begin());
        size_t& skip = firstFree_[first];
        for (size_t i = first + skip; i < entries_.size() && entries_[i].key == key && used_[entries_[i].face]; ++i)
            ++skip;
        for (size_t i = first + skip; i < entries_.size() && entries_[i].key == key; ++i) {
            uint32_t g = entries_[i].face;
            if (g >= below) break;
            if (!used_[g] && matches(g, corner)) return g;
        }
        return kNone;
    }

    const MergeSource& s_;
    std::vector<uint8_t> used_;
    std::vector<Entry> entries_;
    std::vector<size_t> firstFree_;  // per cell, at the cell's first entry: taken faces in front
};

bool fail(EditContext& ctx, std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    ctx.show("Failed to Merge", "Failed");
    return false;
}

}  // namespace

MergePlanStatus planTexCoordMerge(const MeshCache& cache, const MergeSource& second, std::vector<MergeRecord>& records,
                                  std::vector<uint16_t>& faceIndices) {
    records.clear();
    faceIndices.clear();
    if (cache.vertexCount < 0 || cache.faceCount < 0 || uint32_t(cache.faceCount) != second.faceCount ||
        cache.vertexCache.size() < size_t(cache.vertexCount) || cache.faceIndices.size() < size_t(cache.faceCount) * 3)
        return MergePlanStatus::FaceCountDiffers;
    const uint32_t vertexCount = uint32_t(cache.vertexCount);
    const size_t faceCount = size_t(cache.faceCount);
    faceIndices.assign(cache.faceIndices.begin(), cache.faceIndices.begin() + faceCount * 3);
    for (uint16_t v : faceIndices)
        if (v >= vertexCount) return MergePlanStatus::BadMeshIndex;
    if (vertexCount > kMaxMergeRecords) return MergePlanStatus::TooManyVertices;
    records.reserve(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) records.push_back(MergeRecord{uint16_t(v), {0, 0}, false});

    FaceFinder finder(second);
    for (size_t f = 0; f < faceCount; ++f) {
        const uint16_t* a = &cache.faceIndices[f * 3];
        const float* corner[3] = {cache.vertexCache[a[0]].position, cache.vertexCache[a[1]].position,
                                  cache.vertexCache[a[2]].position};
        uint32_t g = finder.take(corner);
        if (g == kNone) continue;
        for (int c = 0; c < 3; ++c) {
            const uint32_t b = second.indices[size_t(g) * 3 + c];
            float uv[2];
            std::memcpy(uv, reinterpret_cast<const uint8_t*>(second.texCoords) + size_t(b) * second.stride, sizeof uv);
            MergeRecord& r = records[a[c]];
            if (!r.assigned) {
                r = MergeRecord{r.source, {uv[0], uv[1]}, true};
            } else if (!(std::fabs(r.uv[0] - uv[0]) < kMergeTolerance && std::fabs(r.uv[1] - uv[1]) < kMergeTolerance)) {
                if (records.size() >= kMaxMergeRecords) return MergePlanStatus::TooManyVertices;
                faceIndices[f * 3 + c] = uint16_t(records.size());
                records.push_back(MergeRecord{a[c], {uv[0], uv[1]}, true});
            }
        }
    }
    return MergePlanStatus::Ok;
}

bool mergeTexCoordsFrom(EditContext& ctx, const MeshBuffer& second, std::string* reason) {
    if (!ctx.mesh.mesh) return fail(ctx, reason, "no mesh is loaded");
    const MeshBuffer& mesh = *ctx.mesh.mesh;
    const MeshCache& cache = ctx.cache;
    if (mesh.has32BitIndices() || cache.vertexCount < 0 || uint32_t(cache.vertexCount) != mesh.vertexCount() ||
        cache.faceCount < 0 || uint32_t(cache.faceCount) != mesh.faceCount() ||
        cache.vertexCache.size() != mesh.vertexCount() || cache.faceIndices.size() != size_t(mesh.faceCount()) * 3)
        return fail(ctx, reason, "the editor's copy of the mesh does not match the mesh");
    if (second.faceCount() != mesh.faceCount()) {
        char text[128];
        std::snprintf(text, sizeof text, "the second model has %u faces, the mesh %u", second.faceCount(),
                      mesh.faceCount());
        return fail(ctx, reason, text);
    }

    // Positions and TEXCOORD 0 of the second model at fixed offsets (layout 1);
    // elements it lacks read as zero.
    std::unique_ptr<MeshBuffer> layout1 = second.clone(second.options() & kMeshIndex32, standardLayout(false, false));
    if (!layout1) return fail(ctx, reason, "cannot read the second model's positions and texture coordinates");
    std::vector<uint32_t> indices(size_t(layout1->faceCount()) * 3);
    for (uint32_t g = 0; g < layout1->faceCount(); ++g)
        for (uint32_t c = 0; c < 3; ++c) indices[size_t(g) * 3 + c] = layout1->index(g, c);
    const float* base = reinterpret_cast<const float*>(layout1->vertices());
    MergeSource source{indices.data(), layout1->faceCount(), base, base + 6, 32, layout1->vertexCount()};

    std::vector<MergeRecord> records;
    std::vector<uint16_t> faceIndices;
    switch (planTexCoordMerge(cache, source, records, faceIndices)) {
    case MergePlanStatus::FaceCountDiffers:  // ruled out above
    case MergePlanStatus::BadMeshIndex:
        return fail(ctx, reason, "a face of the mesh uses a vertex that does not exist");
    case MergePlanStatus::TooManyVertices:
        return fail(ctx, reason, "the merged mesh would need more than 65535 vertices");
    case MergePlanStatus::Ok:
        break;
    }
    for (size_t r = 0; r < records.size(); ++r) {
        if (records[r].assigned) continue;
        char text[64];
        std::snprintf(text, sizeof text, "Invalid vertex exception %d", int(r));
        ctx.show(text, "Error");
    }

    // The mesh's own vertices in the merged layout, then one new vertex per record.
    const VertexElement* decl = standardLayout(ctx.flags.hasTangent, true);
    std::unique_ptr<MeshBuffer> own = mesh.clone(mesh.options(), decl);
    std::unique_ptr<MeshBuffer> merged =
        own ? MeshBuffer::create(mesh.faceCount(), uint32_t(records.size()), mesh.options(), decl) : nullptr;
    if (!merged) return fail(ctx, reason, "cannot create the merged mesh");
    const size_t size = merged->vertexSize();
    const size_t uvOffset = decl[declFind(decl, UsageTexCoord, 1)].offset;
    uint8_t* out = merged->lockVertices();
    for (size_t r = 0; r < records.size(); ++r) {
        std::memcpy(out + r * size, own->vertices() + size_t(records[r].source) * size, size);
        std::memcpy(out + r * size + uvOffset, records[r].uv, sizeof records[r].uv);
    }
    merged->unlockVertices();
    std::memcpy(merged->lockIndices(), faceIndices.data(), faceIndices.size() * sizeof(uint16_t));
    merged->unlockIndices();
    std::memcpy(merged->lockAttributes(), mesh.attributes(), size_t(mesh.faceCount()) * sizeof(uint32_t));
    merged->unlockAttributes();

    ctx.mesh.mesh = std::move(merged);
    ctx.flags.hasSecondTexCoord = true;
    if (!rebuildVertexCache(ctx.mesh, ctx.cache, false)) ctx.show("Error", "Error");
    updateVertexColors(ctx.cache);
    return true;
}

bool mergeTexCoords(EditContext& ctx, const char* path, std::string* reason) {
    XMeshData data;
    std::string error;
    if (!loadXFile(path, kMeshManaged, data, error)) return fail(ctx, reason, std::string(path) + ": " + error);
    return mergeTexCoordsFrom(ctx, *data.mesh, reason);
}
