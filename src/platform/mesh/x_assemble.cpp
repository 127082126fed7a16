// Builds one MeshBuffer from the parsed Mesh objects of a .x file.
//
// Method, per mesh:
//  1. Its element list: POSITION 0 FLOAT3 first; then the DeclData elements in
//     their order; then NORMAL 0, TEXCOORD 0 and COLOR 0 for whatever DeclData
//     did not carry (from FVFData when it has them, else from MeshNormals,
//     MeshTextureCoords, MeshVertexColors); then the remaining FVFData elements.
//     DeclData wins over FVFData, and both over the standard templates.
//  2. Vertex split: when MeshNormals supplies NORMAL 0 and one position carries
//     several different normals (compared by value), the extra (position,
//     normal) pairs become new vertices appended after the originals, so
//     vertex count and order are kept whenever no split is needed. A vertex that
//     no face uses takes normal i when there is one.
//  3. Polygons become triangle fans (c0, ci, ci+1); materials are resolved (a
//     reference `{ name }` names a top-level Material) and checked.
// Then the union of every mesh's elements is laid out packed (POSITION at 0),
// each mesh's vertices are written into it (missing elements zero, float types
// converted when two meshes disagree), materials are concatenated and attribute
// numbers offset. Each mesh's frame transform (child * parent, row vectors) is
// applied to positions; normals take the inverse transpose, tangents and
// binormals the matrix itself (they lie in the surface), both renormalised.
//
// Degenerate input: no mesh, zero vertices or faces, material indices beyond the
// list, unresolved references, more than 64 elements or more faces than a
// container holds are errors with a one-line message. More than 65535 vertices
// selects 32-bit indices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "x_parsed.h"

namespace plat {
namespace xfile {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

enum class Source : uint8_t { Position, Decl, Fvf, Normal, TexCoord, Color };

struct MeshElement {
    uint8_t type, method, usage, usageIndex;
    Source source;
    uint32_t srcOffset;  // within the DeclData / FVFData vertex
    int unionIndex;
};

struct Plan {
    std::vector<MeshElement> elements;
    uint32_t vertexCount = 0;               // after splits
    std::vector<uint32_t> cornerVertex;     // empty: corners index vertices directly
    std::vector<uint32_t> extraSource;      // source vertex of each appended vertex
    std::vector<uint32_t> vertexNormal;     // normal index per output vertex (kNone: none)
    uint32_t triangleCount = 0;
    std::vector<XMaterial> materials;
    uint32_t world = 0;                     // index into the world matrix table
};

struct NormalKey {
    uint32_t vertex, x, y, z;
    bool operator==(const NormalKey& o) const { return vertex == o.vertex && x == o.x && y == o.y && z == o.z; }
};
struct NormalKeyHash {
    size_t operator()(const NormalKey& k) const {
        uint64_t h = k.vertex * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(k.x) << 1) * 0xC2B2AE3D27D4EB4Full;
        h ^= (uint64_t(k.y) << 7) * 0x165667B19E3779F9ull;
        h ^= (uint64_t(k.z) << 13) * 0x27D4EB2F165667C5ull;
        return size_t(h ^ (h >> 29));
    }
};

bool sameNormal(const float* normals, uint32_t a, uint32_t b) {
    return a == b || std::memcmp(normals + size_t(a) * 3, normals + size_t(b) * 3, 12) == 0;
}

bool isFloatType(uint8_t t) { return t <= DeclFloat4; }

void mul4(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

bool isIdentity(const float* m) {
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return std::memcmp(m, id, sizeof id) == 0;
}

// Builds the element list of one mesh (step 1 of the header).
void planElements(const XParsedMesh& m, std::vector<MeshElement>& out) {
    out.clear();
    out.push_back({DeclFloat3, 0, UsagePosition, 0, Source::Position, 0, -1});
    auto has = [&](uint8_t usage, uint8_t index) {
        for (const MeshElement& e : out)
            if (e.usage == usage && e.usageIndex == index) return true;
        return false;
    };
    auto fvf = [&](uint8_t usage, uint8_t index) -> const XElement* {
        for (const XElement& e : m.fvfElements)
            if (e.usage == usage && e.usageIndex == index) return &e;
        return nullptr;
    };
    for (const XElement& e : m.declElements) {
        if (e.usage == UsagePosition && e.usageIndex == 0) continue;  // the Mesh vertices are the positions
        out.push_back({e.type, e.method, e.usage, e.usageIndex, Source::Decl, e.offset, -1});
    }
    struct Std {
        uint8_t usage, type;
        bool present;
        Source source;
    };
    const Std standard[3] = {{UsageNormal, DeclFloat3, m.hasNormals, Source::Normal},
                             {UsageTexCoord, DeclFloat2, m.hasTexCoords, Source::TexCoord},
                             {UsageColor, DeclColor, m.hasColors, Source::Color}};
    for (const Std& s : standard) {
        if (has(s.usage, 0)) continue;
        if (const XElement* f = fvf(s.usage, 0))
            out.push_back({f->type, 0, f->usage, 0, Source::Fvf, f->offset + m.fvfSkip, -1});
        else if (s.present)
            out.push_back({s.type, 0, s.usage, 0, s.source, 0, -1});
    }
    for (const XElement& f : m.fvfElements)
        if (!has(f.usage, f.usageIndex))
            out.push_back({f.type, 0, f.usage, f.usageIndex, Source::Fvf, f.offset + m.fvfSkip, -1});
}

// Step 2: vertex split by normals.
void planVertices(const XParsedMesh& m, bool splitByNormals, Plan& plan) {
    uint32_t nv = m.vertexCount;
    plan.vertexCount = nv;
    if (!splitByNormals) return;
    size_t nn = m.normals.size() / 3;
    plan.vertexNormal.assign(nv, kNone);
    if (m.normalCorners.empty()) {
        for (uint32_t v = 0; v < nv; ++v) plan.vertexNormal[v] = v < nn ? v : kNone;
        return;
    }
    const float* normals = m.normals.data();
    size_t corners = m.corners.size();
    size_t c = 0;
    for (; c < corners; ++c) {
        uint32_t v = m.corners[c], n = m.normalCorners[c];
        uint32_t& first = plan.vertexNormal[v];
        if (first == kNone) first = n;
        else if (!sameNormal(normals, first, n)) break;
    }
    if (c < corners) {
        // Some position carries several normals: give each extra one a vertex.
        plan.cornerVertex.assign(m.corners.begin(), m.corners.end());
        std::unordered_map<NormalKey, uint32_t, NormalKeyHash> extra;
        for (; c < corners; ++c) {
            uint32_t v = m.corners[c], n = m.normalCorners[c];
            uint32_t& first = plan.vertexNormal[v];
            if (first == kNone) {
                first = n;
                continue;
            }
            if (sameNormal(normals, first, n)) continue;
            const float* p = normals + size_t(n) * 3;
            NormalKey key{v, 0, 0, 0};
            std::memcpy(&key.x, p, 4);
            std::memcpy(&key.y, p + 1, 4);
            std::memcpy(&key.z, p + 2, 4);
            auto it = extra.find(key);
            uint32_t out;
            if (it != extra.end()) {
                out = it->second;
            } else {
                out = nv + uint32_t(plan.extraSource.size());
                plan.extraSource.push_back(v);
                plan.vertexNormal.push_back(n);
                extra.emplace(key, out);
            }
            plan.cornerVertex[c] = out;
        }
        plan.vertexCount = nv + uint32_t(plan.extraSource.size());
    }
    for (uint32_t v = 0; v < nv; ++v)
        if (plan.vertexNormal[v] == kNone && v < nn) plan.vertexNormal[v] = v;
}

bool resolveMaterials(XParsedMesh& m, const XParsedFile& file, Plan& plan, std::string& error) {
    plan.materials.clear();
    if (!m.hasMaterialList) {
        XMaterial def;
        def.colors.diffuse = {1, 1, 1, 1};
        def.colors.ambient = {0, 0, 0, 1};
        def.colors.specular = {0, 0, 0, 1};
        def.colors.emissive = {0, 0, 0, 1};
        plan.materials.push_back(def);
        return true;
    }
    uint32_t given = uint32_t(m.materials.size());
    for (size_t f = 0; f < m.polygonMaterials.size(); ++f) {
        uint32_t idx = m.polygonMaterials[f];
        if (idx >= m.materialCount) {
            error = "face " + std::to_string(f) + " uses material " + std::to_string(idx) + ", but the list declares " +
                    std::to_string(m.materialCount);
            return false;
        }
        if (idx >= given) {
            error = "material list names " + std::to_string(given) + " materials, but face " + std::to_string(f) +
                    " uses material " + std::to_string(idx);
            return false;
        }
    }
    for (XMaterialSlot& slot : m.materials) {
        if (slot.reference.empty()) {
            plan.materials.push_back(std::move(slot.material));
            continue;
        }
        const XMaterial* found = nullptr;
        for (const auto& named : file.namedMaterials)
            if (named.first == slot.reference) {
                found = &named.second;
                break;
            }
        if (!found) {
            error = "material reference \"" + slot.reference + "\" names no Material in the file";
            return false;
        }
        plan.materials.push_back(*found);
    }
    return true;
}

// Writes one element value converted from `srcType` to `dstType`.
void convertElement(const uint8_t* src, uint8_t srcType, uint8_t* dst, uint8_t dstType) {
    uint32_t dstSize = declTypeSize(dstType);
    if (srcType == dstType) {
        std::memcpy(dst, src, dstSize);
        return;
    }
    std::memset(dst, 0, dstSize);
    if (isFloatType(srcType) && isFloatType(dstType)) {
        uint32_t n = std::min(declTypeSize(srcType), dstSize);
        std::memcpy(dst, src, n);
    }
}

void transformVertices(uint8_t* base, uint32_t count, uint32_t stride, const VertexElement* decl, int declCount,
                       const float* m) {
    // Cofactor matrix of the 3x3 part = det * inverse transpose; the sign of det
    // keeps normals pointing outward under mirroring.
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    float cof[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                    -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                    b * f - c * e, -(a * f - c * d), a * e - b * d};
    float det = a * cof[0] + b * cof[1] + c * cof[2];
    float sign = det < 0 ? -1.0f : 1.0f;
    auto normalize = [](float* v) {
        float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (len > 0) {
            v[0] /= len;
            v[1] /= len;
            v[2] /= len;
        }
    };
    for (int k = 0; k < declCount; ++k) {
        const VertexElement& el = decl[k];
        bool isPos = el.usage == UsagePosition && el.usageIndex == 0 && el.type == DeclFloat3;
        bool isNormal = el.usage == UsageNormal && (el.type == DeclFloat3 || el.type == DeclFloat4);
        bool isTangent = (el.usage == UsageTangent || el.usage == UsageBinormal) &&
                         (el.type == DeclFloat3 || el.type == DeclFloat4);
        if (!isPos && !isNormal && !isTangent) continue;
        for (uint32_t v = 0; v < count; ++v) {
            uint8_t* p = base + size_t(v) * stride + el.offset;
            float x[3], y[3];
            std::memcpy(x, p, 12);
            if (isPos) {
                for (int j = 0; j < 3; ++j) y[j] = x[0] * m[j] + x[1] * m[4 + j] + x[2] * m[8 + j] + m[12 + j];
            } else if (isNormal) {
                // n * (M^-1)^T as a row vector = cofactor rows combined by n.
                for (int j = 0; j < 3; ++j) y[j] = sign * (x[0] * cof[j] + x[1] * cof[3 + j] + x[2] * cof[6 + j]);
                normalize(y);
            } else {
                for (int j = 0; j < 3; ++j) y[j] = x[0] * m[j] + x[1] * m[4 + j] + x[2] * m[8 + j];
                normalize(y);
            }
            std::memcpy(p, y, 12);
        }
    }
}

}  // namespace

bool assembleXMesh(XParsedFile& parsed, uint32_t options, XMeshData& out, std::string& error) {
    if (parsed.meshes.empty()) {
        error = "the file holds no Mesh";
        return false;
    }
    // World matrices of the frames: child * parent (parents come first).
    std::vector<float> world(parsed.frames.size() * 16 + 16);
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(world.data(), id, sizeof id);  // slot 0: top level
    for (size_t f = 0; f < parsed.frames.size(); ++f) {
        const XFrame& fr = parsed.frames[f];
        float* w = world.data() + (f + 1) * 16;
        if (fr.parent < 0) std::memcpy(w, fr.local, sizeof id);
        else mul4(fr.local, world.data() + (size_t(fr.parent) + 1) * 16, w);
    }

    std::vector<Plan> plans(parsed.meshes.size());
    std::vector<VertexElement> layout;  // union; offsets filled below
    uint64_t totalVertices = 0, totalFaces = 0;
    bool adjacencyUsable = true;
    for (size_t i = 0; i < parsed.meshes.size(); ++i) {
        XParsedMesh& m = parsed.meshes[i];
        Plan& plan = plans[i];
        std::string which = parsed.meshes.size() > 1 ? "mesh " + std::to_string(i) + ": " : "";
        if (m.vertexCount == 0 || m.faceSizes.empty()) {
            error = which + (m.vertexCount == 0 ? "mesh has no vertices" : "mesh has no faces");
            return false;
        }
        planElements(m, plan.elements);
        bool split = false;
        for (const MeshElement& e : plan.elements) split |= e.source == Source::Normal;
        planVertices(m, split, plan);
        for (uint32_t k : m.faceSizes) plan.triangleCount += k - 2;
        if (!resolveMaterials(m, parsed, plan, error)) {
            error = which + error;
            return false;
        }
        plan.world = m.frame < 0 ? 0 : uint32_t(m.frame) + 1;
        if (!m.hasAdjacency || m.adjacency.size() != size_t(plan.triangleCount) * 3 ||
            plan.triangleCount != m.faceSizes.size())
            adjacencyUsable = false;
        for (MeshElement& e : plan.elements) {
            int found = -1;
            for (size_t u = 0; u < layout.size(); ++u)
                if (layout[u].usage == e.usage && layout[u].usageIndex == e.usageIndex) found = int(u);
            if (found < 0) {
                if (layout.size() + 1 >= size_t(kMaxDeclElements)) {
                    error = "the meshes carry more than 64 vertex elements together";
                    return false;
                }
                found = int(layout.size());
                layout.push_back({0, 0, e.type, e.method, e.usage, e.usageIndex});
            } else if (layout[size_t(found)].type != e.type && isFloatType(e.type) &&
                       isFloatType(layout[size_t(found)].type) && e.type > layout[size_t(found)].type) {
                layout[size_t(found)].type = e.type;  // the wider float type holds both
            }
            e.unionIndex = found;
        }
        totalVertices += plan.vertexCount;
        totalFaces += plan.triangleCount;
    }
    if (totalVertices > MeshBuffer::kMaxVertices) {
        error = "the file has " + std::to_string(totalVertices) + " vertices, more than a mesh can hold";
        return false;
    }
    if (totalFaces > MeshBuffer::kMaxFaces) {
        error = "the file has " + std::to_string(totalFaces) + " triangles, more than a mesh can hold";
        return false;
    }
    uint32_t offset = 0;
    for (VertexElement& e : layout) {
        e.offset = uint16_t(offset);
        offset += declTypeSize(e.type);
    }
    layout.push_back(kDeclEnd);
    if (totalVertices > 65535) options |= kMeshIndex32;
    auto mesh = MeshBuffer::create(uint32_t(totalFaces), uint32_t(totalVertices), options, layout.data());
    if (!mesh) {
        error = "cannot create a mesh of " + std::to_string(totalVertices) + " vertices and " +
                std::to_string(totalFaces) + " triangles";
        return false;
    }
    const uint32_t stride = mesh->vertexSize();
    uint8_t* vb = mesh->lockVertices();
    void* ib = mesh->lockIndices();
    uint32_t* ab = mesh->lockAttributes();
    const bool wide = mesh->has32BitIndices();
    const int declCount = int(layout.size()) - 1;

    uint32_t vertexBase = 0, faceBase = 0, materialBase = 0;
    for (size_t i = 0; i < parsed.meshes.size(); ++i) {
        XParsedMesh& m = parsed.meshes[i];
        Plan& plan = plans[i];
        // Vertices.
        for (uint32_t v = 0; v < plan.vertexCount; ++v) {
            uint32_t src = v < m.vertexCount ? v : plan.extraSource[v - m.vertexCount];
            uint8_t* dst = vb + size_t(vertexBase + v) * stride;
            for (const MeshElement& e : plan.elements) {
                const VertexElement& u = layout[size_t(e.unionIndex)];
                uint8_t* d = dst + u.offset;
                uint32_t packed;
                const uint8_t* s = nullptr;
                switch (e.source) {
                    case Source::Position: s = reinterpret_cast<const uint8_t*>(m.positions.data() + size_t(src) * 3); break;
                    case Source::Decl:
                        s = reinterpret_cast<const uint8_t*>(m.declData.data()) + size_t(src) * m.declStride + e.srcOffset;
                        break;
                    case Source::Fvf:
                        s = reinterpret_cast<const uint8_t*>(m.fvfData.data()) + size_t(src) * m.fvfStride + e.srcOffset;
                        break;
                    case Source::Normal: {
                        uint32_t n = plan.vertexNormal[v];
                        if (n != kNone) s = reinterpret_cast<const uint8_t*>(m.normals.data() + size_t(n) * 3);
                        break;
                    }
                    case Source::TexCoord: s = reinterpret_cast<const uint8_t*>(m.texCoords.data() + size_t(src) * 2); break;
                    case Source::Color:
                        packed = m.colors[src];
                        s = reinterpret_cast<const uint8_t*>(&packed);
                        break;
                }
                if (s) convertElement(s, e.type, d, u.type);
            }
        }
        if (!isIdentity(world.data() + size_t(plan.world) * 16))
            transformVertices(vb + size_t(vertexBase) * stride, plan.vertexCount, stride, layout.data(), declCount,
                              world.data() + size_t(plan.world) * 16);
        m.positions = {};
        m.normals = {};
        m.texCoords = {};
        m.colors = {};
        m.declData = {};
        m.fvfData = {};
        // Triangles and attributes.
        size_t corner = 0;
        uint32_t tri = faceBase;
        const uint32_t* cv = plan.cornerVertex.empty() ? m.corners.data() : plan.cornerVertex.data();
        for (size_t f = 0; f < m.faceSizes.size(); ++f) {
            uint32_t k = m.faceSizes[f];
            uint32_t attr = materialBase + (m.hasMaterialList ? m.polygonMaterials[f] : 0);
            uint32_t c0 = vertexBase + cv[corner];
            for (uint32_t j = 1; j + 1 < k; ++j, ++tri) {
                uint32_t c1 = vertexBase + cv[corner + j], c2 = vertexBase + cv[corner + j + 1];
                if (wide) {
                    uint32_t* p = static_cast<uint32_t*>(ib) + size_t(tri) * 3;
                    p[0] = c0, p[1] = c1, p[2] = c2;
                } else {
                    uint16_t* p = static_cast<uint16_t*>(ib) + size_t(tri) * 3;
                    p[0] = uint16_t(c0), p[1] = uint16_t(c1), p[2] = uint16_t(c2);
                }
                ab[tri] = attr;
            }
            corner += k;
        }
        if (adjacencyUsable) {
            for (uint32_t a : m.adjacency) {
                if (a != kNone && a >= plan.triangleCount) {
                    adjacencyUsable = false;
                    out.adjacency.clear();
                    break;
                }
                out.adjacency.push_back(a == kNone ? kNone : a + faceBase);
            }
        }
        for (XMaterial& mat : plan.materials) out.materials.push_back(std::move(mat));
        vertexBase += plan.vertexCount;
        faceBase += plan.triangleCount;
        materialBase += uint32_t(plan.materials.size());
        m.corners = {};
        m.faceSizes = {};
        plan = Plan{};
    }
    mesh->unlockAttributes();
    mesh->unlockIndices();
    mesh->unlockVertices();
    if (!adjacencyUsable) out.adjacency.clear();
    out.mesh = std::move(mesh);
    return true;
}

}  // namespace xfile
}  // namespace plat
