// Fuzzes the per-vertex normal and tangent commands and the Edit entry point's
// field conversions, on small working copies made straight from the input:
//   byte 0: vertex count - 1 (mod 48); byte 1: flags (bit 0: the mesh has a
//   TANGENT element, bit 1: the editor's flags say it has tangents, bit 2: the
//   working copy claims more records than the mesh has);
//   then per vertex a selector byte (bit 0: raw float position, else a small
//   grid of steps around 2^-21 so positions nearly coincide; bit 1: raw normal
//   and tangent, else small integers; bit 2: selected) and its floats;
//   then up to four commands: a byte (0-7 one of the eight commands with raw
//   float parameters, 8-15 the same item through runEditCommand with field
//   texts from the input, each a length byte and characters).
// Missing bytes read as zero.
// Invariants: no crash; unselected records and vertices keep every byte; every
// record's normal (and tangent, where both exist) equals its vertex's element
// bit for bit; a command that reports no change changed no byte; Smooth Tangent
// Each gives what the scan of every pair gives; the field conversions agree
// with strtod and strtoll.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../edit/adjust_reference.h"
#include "../edit/edit_state.h"
#include "edit/adjust_vertices.h"
#include "edit/dialog_number.h"
#include "edit/edit_commands.h"
#include "mesh/vertex_access.h"
#include "fuzz_support.h"

using namespace plat;

namespace {

using fuzz::check;

// The shared reader, and dialog texts of up to 139 bytes.
struct Reader : fuzz::Reader {
    std::string text() {
        std::string s(byte() % 140, '\0');
        for (char& c : s) c = char(byte());
        return s;
    }
};

const EditItem kItems[8] = {EditItem::SmoothNormal,    EditItem::DeflectNormal,      EditItem::DeflectNormalRadiate,
                            EditItem::MultiplyNormal,  EditItem::NormalizeNormal,    EditItem::SmoothTangent,
                            EditItem::SmoothTangentEach, EditItem::DeflectTangent};

std::vector<uint8_t> bytesOf(const MeshBuffer& m) {
    return {m.vertices(), m.vertices() + size_t(m.vertexCount()) * m.vertexSize()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Reader in{{data, size}};
    const uint32_t nv = 1 + in.byte() % 48;
    const uint8_t flags = in.byte();

    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags meshFlags;
    meshFlags.hasTangent = flags & 2;
    EditContext ctx{obj, cache, meshFlags, [](const char*, const char*) { check(false); }};  // they show nothing
    adoptMesh(obj, MeshBuffer::create(1, nv, kMeshManaged, standardLayout(flags & 1, false)));
    check(obj.mesh != nullptr);
    VertexDataAccessor acc;
    acc.declaration = obj.mesh->declaration();
    acc.data = obj.mesh->lockVertices();
    acc.findElement(0, UsagePosition, 0);
    acc.findElement(1, UsageNormal, 0);
    const bool tangentElement = acc.findElement(2, UsageTangent, 0);
    std::vector<bool> selected(nv);
    for (uint32_t v = 0; v < nv; ++v) {
        const uint8_t sel = in.byte();
        selected[v] = sel & 4;
        float f[9];
        for (int k = 0; k < 3; ++k)
            f[k] = (sel & 1) ? in.raw() : float(int(in.byte() % 9) - 4) * 0x1.8p-22f + float(in.byte() % 2);
        for (int k = 3; k < 9; ++k) f[k] = (sel & 2) ? in.raw() : float(int(in.byte() % 5) - 2);
        acc.write(0, v, f, 3);
        acc.write(1, v, f + 3, 3);
        if (tangentElement) acc.write(2, v, f + 6, 3);
    }
    obj.mesh->unlockVertices();
    check(rebuildVertexCache(obj, cache, false));
    for (uint32_t v = 0; v < nv; ++v)
        if (selected[v]) cache.vertexCache[v].flags |= kVertexSelected;
    if (flags & 4) {
        cache.vertexCache.push_back(cache.vertexCache[0]);
        cache.vertexCount += 5;
    }

    const size_t stride = obj.mesh->vertexSize();
    for (int step = 0; step < 4 && in.n; ++step) {
        const uint8_t op = in.byte() % 16;
        const std::vector<CachedVertex> before = cache.vertexCache;
        const std::vector<uint8_t> meshBefore = bytesOf(*obj.mesh);
        bool changed = false;
        if (op < 8) {
            const float x = in.raw(), y = in.raw(), z = in.raw(), r = in.raw();
            switch (op) {
            case 0: changed = smoothNormals(ctx); break;
            case 1: changed = deflectNormals(ctx, x, y, z, r); break;
            case 2: changed = deflectNormalsRadiate(ctx, r); break;
            case 3: changed = multiplyNormals(ctx, x, y, z); break;
            case 4: changed = normalizeNormals(ctx); break;
            case 5: changed = smoothTangents(ctx); break;
            case 6: changed = smoothTangentsEach(ctx, r); break;
            default: changed = deflectTangents(ctx, x, y, z, r); break;
            }
            if (op == 6) {
                // The reference on the records the command may look at.
                const size_t n = std::min<size_t>(nv, before.size());
                const std::vector<float> want = referenceSmoothEach(before, n, r);
                if (meshFlags.hasTangent && tangentElement)
                    for (size_t v = 0; v < n; ++v) check(std::memcmp(cache.vertexCache[v].tangent, &want[v * 3], 12) == 0);
            }
        } else {
            std::vector<std::string> texts;
            for (int k = 0; k < 4; ++k) texts.push_back(in.text());
            for (const std::string& t : texts) {
                const std::string field = t.substr(0, 63);
                const double d = std::strtod(field.c_str(), nullptr);
                const float f = dialogReal(t);
                check(std::isnan(d) ? std::isnan(f) : std::fabs(d) >= 0x1.ffffffp127 ? std::isinf(f) : f == float(d));
                const long long i = std::strtoll(field.c_str(), nullptr, 10);
                check(dialogInteger(t) == (i < INT32_MIN ? INT32_MIN : i > INT32_MAX ? INT32_MAX : int32_t(i)));
            }
            const bool ok = texts[0].size() % 2 == 0;  // an odd first text closes the dialog
            EditUi ui;
            ui.askParams = [&](const ParamDialogLayout& layout, std::vector<std::string>& out) {
                check(out.size() == layout.labels.size() && layout.defaults.size() == layout.labels.size());
                out.assign(texts.begin(), texts.begin() + int(layout.labels.size()));
                return ok;
            };
            changed = runEditCommand(kItems[op - 8], ctx, ui);
        }
        for (size_t v = 0; v < nv; ++v) {
            const uint8_t* vertex = obj.mesh->vertices() + v * stride;
            if (v < cache.vertexCache.size()) {
                const CachedVertex& r = cache.vertexCache[v];
                check(std::memcmp(vertex + 12, r.normal, 12) == 0);
                if (tangentElement) check(std::memcmp(vertex + 24, r.tangent, 12) == 0);
                check(std::memcmp(r.position, before[v].position, 12) == 0 && r.flags == before[v].flags &&
                      r.colour == before[v].colour);
                if (!(r.flags & kVertexSelected)) check(std::memcmp(&r, &before[v], sizeof r) == 0);
            }
            if (v >= cache.vertexCache.size() || !(cache.vertexCache[v].flags & kVertexSelected))
                check(std::memcmp(vertex, meshBefore.data() + v * stride, stride) == 0);
        }
        for (size_t v = nv; v < cache.vertexCache.size(); ++v)
            check(std::memcmp(&cache.vertexCache[v], &before[v], sizeof(CachedVertex)) == 0);
        if (!changed) {
            check(bytesOf(*obj.mesh) == meshBefore);
            check(std::memcmp(cache.vertexCache.data(), before.data(), before.size() * sizeof(CachedVertex)) == 0);
        }
    }
    return 0;
}
