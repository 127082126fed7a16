// GPU mesh and edge caches: each MeshBuffer's vertices and faces in GL
// buffers, its wireframe and face-edge line lists, and the draws from them.
//
// A mesh keeps its vertices and its faces sorted by attribute in GL buffers,
// rebuilt when the mesh's revision (or storage) changes; faces whose indices
// leave the vertex range are dropped at upload, so a bad mesh never reads out
// of bounds. The copy is renumbered and each subset's faces are held twice:
// in vertex-cache order, drawn whenever the order cannot show (orderFree),
// and in the mesh's order (mesh_draw_order.cpp). Index buffers and edges are
// kept while only vertex data change. Its edges as line lists are built on
// first use, each edge once, in cache order: by subset for wireframe, all
// together for drawMeshEdges (see edgeBuffer).
#include <algorithm>
#include <cstring>

#include "argb.h"
#include "device_impl.h"
#include "gl_enums.h"
#include "platform/mesh/mesh_buffer.h"
#include "program_override.h"

namespace plat {

namespace {

// Lines a-b, b-c, c-a of each triangle of `tris` (GPU indices, 3 per
// triangle) into a new element buffer (left bound); an edge that an earlier
// triangle of the same group already gave is skipped. `group` gives each
// triangle's group (null: one group); groups must be contiguous. Each group's
// (first index, index count) goes into `ranges` when given.
//
// Drawing a shared edge once halves the lines, the rasteriser's main cost. The
// price: a line's middle pixels do not depend on its direction but its end
// pixels do (diamond-exit rule), and polygon-mode lines draw a shared edge
// once each way, so a vertex may lose its pixel where no kept line starts
// there. Measured: 80 of 786432 pixels, all at silhouette vertices, on a
// 130k-face sphere's wireframe; none for its hidden edges (behind surfaces).
GLuint edgeBuffer(const std::vector<uint32_t>& tris, const uint32_t* group,
                  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>* ranges, uint32_t* indexCount) {
    // Undirected edge keys with their place; sorted, the first of each run of
    // equal keys within a group is the one kept.
    struct Edge {
        uint64_t key;
        uint32_t place;
    };
    std::vector<Edge> edges(tris.size());
    for (size_t place = 0; place < tris.size(); ++place) {
        uint64_t a = tris[place], b = tris[place - place % 3 + (place + 1) % 3];
        edges[place] = {std::min(a, b) << 32 | std::max(a, b), uint32_t(place)};
    }
    auto groupOf = [&](uint32_t place) { return group ? group[place / 3] : 0u; };
    std::sort(edges.begin(), edges.end(), [&](const Edge& x, const Edge& y) {
        uint32_t gx = groupOf(x.place), gy = groupOf(y.place);
        if (gx != gy) return gx < gy;
        if (x.key != y.key) return x.key < y.key;
        return x.place < y.place;
    });
    std::vector<uint8_t> keep(edges.size(), 0);
    for (size_t i = 0; i < edges.size(); ++i)
        if (i == 0 || edges[i].key != edges[i - 1].key || groupOf(edges[i].place) != groupOf(edges[i - 1].place))
            keep[edges[i].place] = 1;
    std::vector<uint32_t> lines;
    lines.reserve(edges.size() * 2);
    if (ranges) ranges->clear();
    for (size_t place = 0; place < keep.size(); ++place) {
        if (!keep[place]) continue;
        if (ranges) {
            auto& r = (*ranges)[groupOf(uint32_t(place))];
            if (r.second == 0) r.first = uint32_t(lines.size());
            r.second += 2;
        }
        lines.push_back(tris[place]);
        lines.push_back(tris[place - place % 3 + (place + 1) % 3]);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(lines.size() * 4), lines.data(), GL_STATIC_DRAW);
    *indexCount = uint32_t(lines.size());
    return buffer;
}

void dropEdgeBuffers(GlStateCache& gl, GpuMesh* g) {
    GLuint buffers[2] = {g->edgeIbo, g->faceEdgeIbo};
    glDeleteBuffers(2, buffers);
    if (g->faceEdgeVao) {
        gl.forgetVertexArray(g->faceEdgeVao);
        glDeleteVertexArrays(1, &g->faceEdgeVao);
    }
    g->edgeIbo = g->faceEdgeIbo = g->faceEdgeVao = 0;
    g->faceEdgeCount = 0;
    g->edgeRanges.clear();
}

void buildGpuMesh(GlStateCache& gl, const MeshBuffer& mesh, GpuMesh* g, std::deque<MeshDrawOrder>* retired) {
    if (!g->vao) {
        glGenVertexArrays(1, &g->vao);
        glGenBuffers(1, &g->vbo);
        glGenBuffers(1, &g->ibo);
    }
    uint32_t vc = mesh.vertexCount(), fc = mesh.faceCount();
    gl.bindVertexArray(g->vao);
    // Faces untouched since the order was made (a vertex edit): nothing to
    // check. The storage and counts are part of the identity, as in prepareMesh.
    const bool sameFaces = g->order.valid && g->topologyRevision == mesh.topologyRevision() &&
                           g->vertexData == mesh.vertices() && g->vertexCount == vc && g->faceCount == fc;
    if (!sameFaces && buildMeshDrawOrder(mesh, &g->order, retired)) {
        // New faces: new index buffers; the edge lines follow on first use.
        dropEdgeBuffers(gl, g);
        const MeshDrawOrder& o = g->order;
        g->originalOffset = uint32_t(o.optimized.size());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr((o.optimized.size() + o.original.size()) * 4), nullptr,
                     GL_STATIC_DRAW);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(o.optimized.size() * 4), o.optimized.data());
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(o.optimized.size() * 4),
                        GLsizeiptr(o.original.size() * 4), o.original.data());
    }
    const size_t vs = mesh.vertexSize();
    std::vector<uint8_t> gathered(size_t(vc) * vs);
    const uint8_t* src = static_cast<const uint8_t*>(mesh.vertices());
    for (uint32_t i = 0; i < vc; ++i) std::memcpy(&gathered[i * vs], src + size_t(g->order.newToOld[i]) * vs, vs);
    gl.bindArrayBuffer(g->vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gathered.size()), gathered.data(), GL_STATIC_DRAW);
    // Attributes by usage; anything else in the declaration is ignored.
    const VertexElement* decl = mesh.declaration();
    GLsizei stride = GLsizei(mesh.vertexSize());
    bool seen[kAttrTangent + 1] = {};
    g->hasColor = false;
    g->colorsOpaque = true;
    g->hasPosition = false;
    for (int i = 0; i < kMaxDeclElements && !isDeclEnd(decl[i]); ++i) {
        const VertexElement& e = decl[i];
        int loc = -1;
        if (e.usage == UsagePosition && e.usageIndex == 0) loc = kAttrPosition;
        else if (e.usage == UsageNormal && e.usageIndex == 0) loc = kAttrNormal;
        else if (e.usage == UsageColor && e.usageIndex == 0) loc = kAttrColor;
        else if (e.usage == UsageTexCoord && e.usageIndex <= 1) loc = kAttrTex0 + e.usageIndex;
        else if (e.usage == UsageTangent && e.usageIndex == 0) loc = kAttrTangent;  // effects read it
        GLint size;
        GLenum type;
        GLboolean norm;
        if (loc < 0 || !glElementType(e.type, &size, &type, &norm)) continue;
        if (e.offset + declTypeSize(e.type) > mesh.vertexSize()) continue;
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, type, norm, stride, reinterpret_cast<const void*>(uintptr_t(e.offset)));
        seen[loc] = true;
        if (loc == kAttrColor) {
            g->hasColor = true;
            // Order-free drawing under blending needs every alpha at 255.
            g->colorsOpaque = e.type == DeclColor;
            for (uint32_t v = 0; v < vc && g->colorsOpaque; ++v)
                g->colorsOpaque = gathered[size_t(v) * vs + e.offset + 3] == 255;
        }
        if (loc == kAttrPosition) {
            g->hasPosition = true;
            g->posSize = size, g->posType = type, g->posNormalized = norm, g->posOffset = e.offset;
        }
    }
    for (int loc = 0; loc <= int(kAttrTangent); ++loc) {
        if (seen[loc]) continue;
        glDisableVertexAttribArray(loc);
    }
    g->revision = mesh.revision();
    g->topologyRevision = mesh.topologyRevision();
    g->vertexData = mesh.vertices();
    g->vertexCount = vc;
    g->faceCount = fc;
}

}  // namespace

GpuMesh* GfxDevice::Impl::prepareMesh(const MeshBuffer& mesh) {
    flush();
    if (lost || mesh.vertexCount() == 0) return nullptr;
    GpuMesh& g = meshes[&mesh];
    if (g.revision != mesh.revision() || g.vertexData != mesh.vertices() || g.vertexCount != mesh.vertexCount() ||
        g.faceCount != mesh.faceCount())
        buildGpuMesh(gl, mesh, &g, &retiredOrders);
    g.lastUsedFrame = frame;
    return &g;
}

void GfxDevice::Impl::deleteGpuMesh(GpuMesh& g) {
    retireDrawOrder(&retiredOrders, std::move(g.order));
    dropEdgeBuffers(gl, &g);
    gl.forgetVertexArray(g.vao);
    gl.forgetBuffer(g.vbo);
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
}

// The depth test keeps the front-most fragment whatever the order, as long as
// it writes depth and each fragment replaces what is behind it: no blending,
// or the usual alpha blend with every alpha exactly 1 (the alpha of the
// fragment stages followed through, as the shader computes it). Coplanar
// triangles of one subset that tie in depth are the exception: the later one
// wins, and the cache order may change which is later.
bool GfxDevice::Impl::orderFree(const GpuMesh& g) const {
    auto rs = [this](RenderState r) { return state.rs[static_cast<int>(r)]; };
    uint32_t zf = rs(RenderState::ZFunc);
    if (!rs(RenderState::ZEnable) || !rs(RenderState::ZWriteEnable) || (zf != CmpLess && zf != CmpLessEqual))
        return false;
    if (!rs(RenderState::AlphaBlendEnable)) return true;
    if (rs(RenderState::BlendOp) != BlendOpAdd || rs(RenderState::SrcBlend) != BlendSrcAlpha ||
        rs(RenderState::DestBlend) != BlendInvSrcAlpha)
        return false;
    // Whether each alpha the stages read is exactly 1.
    bool vertexAlphaOne = !g.hasColor || g.colorsOpaque;
    bool diffuse = rs(RenderState::Lighting)
                       ? ((rs(RenderState::ColorVertex) && g.hasColor) ? vertexAlphaOne : state.material.diffuse.a >= 1.0f)
                       : vertexAlphaOne;
    bool current = diffuse;
    for (int i = 0; i < 2; ++i) {
        const uint32_t* st = state.stage[i];
        if (st[static_cast<int>(StageState::ColorOp)] == OpDisable) break;
        uint32_t op = st[static_cast<int>(StageState::AlphaOp)];
        if (op == OpDisable) continue;
        bool texture = !sampledName(state.textures[i]) ||  // none reads as opaque white
                       static_cast<const GlTexture*>(state.textures[i])->opaque();
        auto argIsOne = [&](uint32_t a) {
            switch (a) {
                case ArgDiffuse: return diffuse;
                case ArgCurrent: return current;
                case ArgTexture: return texture;
                case ArgTFactor: return (rs(RenderState::TextureFactor) >> 24) == 255;
                default: return false;
            }
        };
        bool a1 = argIsOne(st[static_cast<int>(StageState::AlphaArg1)]);
        bool a2 = argIsOne(st[static_cast<int>(StageState::AlphaArg2)]);
        switch (op) {
            case OpSelectArg2: current = a2; break;
            case OpModulate:
            case OpModulate2x:
            case OpModulate4x: current = a1 && a2; break;
            case OpAdd: current = a1 || a2; break;
            default: current = a1; break;  // SelectArg1, and what the shader reads as it
        }
    }
    return current;
}

void GfxDevice::Impl::drawMesh(const MeshBuffer& mesh, uint32_t subset) {
    GpuMesh* gp = prepareMesh(mesh);
    if (!gp) return;
    GpuMesh& g = *gp;
    auto it = g.order.ranges.find(subset);
    if (it == g.order.ranges.end() || it->second.second == 0) return;
    if (!bindTarget()) return;
    applyState();
    const GLuint bound[2] = {sampledName(state.textures[0]), sampledName(state.textures[1])};
    gl.bindVertexArray(g.vao);
    // Constant attribute values of the absent elements live outside the VAO.
    gl.vertexAttrib(kAttrNormal, 0, 0, 0, 0);
    if (!g.hasColor) gl.vertexAttrib(kAttrColor, 1, 1, 1, 1);
    gl.vertexAttrib(kAttrTex0, 0, 0, 0, 1);
    gl.vertexAttrib(kAttrTex1, 0, 0, 0, 1);
    ProgramOverride* effect = programOverride(*this);
    if (effect ? !effect->use(*this, false) : !useFixedProgram(*this, false, g.hasColor, false, bound)) return;
    // Wireframe without culling or slope bias is every face's three edges as
    // lines: the rasteriser draws the same pixels far faster than polygon
    // mode, which sends each face through its slow general pipeline.
    float slope = floatFromBits(state.rs[static_cast<int>(RenderState::SlopeScaleDepthBias)]);
    if (state.rs[static_cast<int>(RenderState::FillMode)] == FillWireframe &&
        state.rs[static_cast<int>(RenderState::CullMode)] == CullNone && slope == 0.0f) {
        uint32_t count = 0;
        if (!g.edgeIbo)
            g.edgeIbo = edgeBuffer(g.order.optimized, g.order.triangleSubset.data(), &g.edgeRanges, &count);
        else glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.edgeIbo);
        auto e = g.edgeRanges.find(subset);
        if (e != g.edgeRanges.end()) drawList(GL_LINES, e->second.first, e->second.second, true);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    } else {
        // The cache-friendly order where the result cannot tell, else the
        // mesh's own face order.
        uint32_t first = it->second.first + (orderFree(g) ? 0 : g.originalOffset);
        drawList(GL_TRIANGLES, first, it->second.second, true);
    }
}

void GfxDevice::Impl::drawEdges(const MeshBuffer& mesh, uint32_t argb) {
    GpuMesh* gp = prepareMesh(mesh);
    if (!gp || !gp->hasPosition) return;
    GpuMesh& g = *gp;
    if (!g.faceEdgeVao) {
        glGenVertexArrays(1, &g.faceEdgeVao);
        gl.bindVertexArray(g.faceEdgeVao);
        gl.bindArrayBuffer(g.vbo);
        glEnableVertexAttribArray(kAttrPosition);
        glVertexAttribPointer(kAttrPosition, g.posSize, g.posType, g.posNormalized, GLsizei(mesh.vertexSize()),
                              reinterpret_cast<const void*>(uintptr_t(g.posOffset)));
        for (int loc = 1; loc < 5; ++loc) glDisableVertexAttribArray(loc);
        g.faceEdgeIbo = edgeBuffer(g.order.optimized, nullptr, nullptr, &g.faceEdgeCount);  // binds it to the VAO
    }
    if (g.faceEdgeCount == 0 || !bindTarget()) return;
    applyState();
    const GLuint bound[2] = {sampledName(state.textures[0]), sampledName(state.textures[1])};
    gl.bindVertexArray(g.faceEdgeVao);
    // The same values a position + colour vertex of drawUser carries.
    gl.vertexAttrib(kAttrNormal, 0, 0, 0, 0);
    const Color4 c = unpackArgb(argb);
    gl.vertexAttrib(kAttrColor, c.r, c.g, c.b, c.a);
    gl.vertexAttrib(kAttrTex0, 0, 0, 0, 1);
    gl.vertexAttrib(kAttrTex1, 0, 0, 0, 1);
    if (!useFixedProgram(*this, false, true, true, bound)) return;
    drawList(GL_LINES, 0, g.faceEdgeCount, true);
}

void GfxDevice::drawSubset(const MeshBuffer& mesh, uint32_t subset) {
    if (impl_->digest)
        impl_->digestMesh(DigestKind::Subset, mesh, subset);
    else
        impl_->drawMesh(mesh, subset);
}

void GfxDevice::drawMeshEdges(const MeshBuffer& mesh, uint32_t argb) {
    if (impl_->digest)
        impl_->digestMesh(DigestKind::MeshEdges, mesh, argb);
    else
        impl_->drawEdges(mesh, argb);
}

void GfxDevice::forgetMesh(const MeshBuffer* mesh) {
    Impl& d = *impl_;
    auto it = d.meshes.find(mesh);
    if (it == d.meshes.end()) return;
    d.flush();
    d.deleteGpuMesh(it->second);
    d.meshes.erase(it);
}

}  // namespace plat
