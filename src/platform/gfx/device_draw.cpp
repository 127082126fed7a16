// Drawing: the immediate-draw batch, mesh subsets and edges, clears, targets
// and read back.
//
// The batch: drawUser copies its vertices (strips and fans expanded to lists)
// into one CPU array while the format and primitive class stay the same; any
// state change flushes it as one buffer upload and one GL draw. A list of
// 256 KB or more is drawn at once from the caller's memory, after the batch
// (the same draws, without the copy). Uploads go to stream buffers that
// the frame has not used yet (reused from earlier frames, so writing them does
// not wait for queued draws), and are drawn through an identity index list,
// which the software rasteriser handles faster than plain arrays.
// A mesh keeps its vertices and its faces sorted by attribute in GL buffers,
// rebuilt when the mesh's revision (or storage) changes; faces whose indices
// leave the vertex range are dropped at upload, so a bad mesh never reads out
// of bounds. The copy is renumbered and each subset's faces are held twice:
// in vertex-cache order, drawn whenever the order cannot show (orderFree),
// and in the mesh's order (mesh_draw_order.cpp). Index buffers and edges are
// kept while only vertex data change. Its edges as line lists are built on
// first use, each edge once, in cache order: by subset for wireframe, all
// together for drawMeshEdges (see edgeBuffer).
// Every 50000 primitives, and before a draw of that many, the queued work is
// handed to the rasteriser (glFlush), so its threads work while the rest of
// the frame is set up.
#include <algorithm>
#include <cstring>

#include "device_impl.h"
#include "platform/mesh/mesh_buffer.h"

namespace plat {

namespace {

enum AttribLocation { kAttrPosition = 0, kAttrNormal = 1, kAttrColor = 2, kAttrTex0 = 3, kAttrTex1 = 4 };

GLenum glCompare(uint32_t c) {
    switch (c) {
        case CmpNever: return GL_NEVER;
        case CmpLess: return GL_LESS;
        case CmpEqual: return GL_EQUAL;
        case CmpLessEqual: return GL_LEQUAL;
        case CmpGreater: return GL_GREATER;
        case CmpNotEqual: return GL_NOTEQUAL;
        case CmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum glBlend(uint32_t b) {
    switch (b) {
        case BlendZero: return GL_ZERO;
        case BlendSrcColor: return GL_SRC_COLOR;
        case BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendSrcAlpha: return GL_SRC_ALPHA;
        case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendDestAlpha: return GL_DST_ALPHA;
        case BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendDestColor: return GL_DST_COLOR;
        case BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        default: return GL_ONE;
    }
}

GLenum glBlendEq(uint32_t op) {
    switch (op) {
        case BlendOpSubtract: return GL_FUNC_SUBTRACT;
        case BlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOpMin: return GL_MIN;
        case BlendOpMax: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLint glWrap(uint32_t a) {
    switch (a) {
        case AddressClamp: return GL_CLAMP_TO_EDGE;
        case AddressMirror: return GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// GL primitive of the batch a primitive type joins, and its vertex count.
// Stream buffers kept; past that, one is specified anew (see uploadStream).
constexpr size_t kMaxStreamBuffers = 16;

// A batch is drawn once it holds more bytes than this.
constexpr size_t kBatchBytes = size_t(8) << 20;
// A list this large is drawn at once from the caller's memory: joining it to a
// batch would only copy it (an overlay of a 65k-vertex mesh is 1 to 2 MB).
constexpr size_t kDirectBytes = size_t(256) << 10;

// Primitives queued before the device hands them to the rasteriser.
constexpr uint64_t kFlushPrimitives = 50000;

GLenum listMode(Primitive p) {
    switch (p) {
        case Primitive::PointList: return GL_POINTS;
        case Primitive::LineList:
        case Primitive::LineStrip: return GL_LINES;
        default: return GL_TRIANGLES;
    }
}

}  // namespace

int GfxDevice::Impl::targetWidth() const { return renderTarget ? int(renderTarget->width()) : bbWidth; }
int GfxDevice::Impl::targetHeight() const { return renderTarget ? int(renderTarget->height()) : bbHeight; }

bool GfxDevice::Impl::bindTarget() {
    if (!targetDirty) return true;
    if (!renderTarget && (!depthSurface || direct)) {
        // The window's framebuffer keeps its own depth buffer: a depth surface
        // set beside it is not used (nothing in the application pairs them).
        glBindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : bbFbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
        if (renderTarget && renderTarget->glName())
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, renderTarget->glName(), 0);
        else if (!renderTarget && bbTexture)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bbTexture, 0);
        else
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      renderTarget ? 0 : bbColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        GLuint depth = depthSurface ? depthSurface->glName() : (info.samples ? 0 : bbDepth);
        bool withStencil = depthSurface || info.stencilBits;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, withStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depth);
    }
    targetDirty = false;
    stateDirty = true;  // the viewport rectangle is per target
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GfxDevice::Impl::applyState() {
    auto rs = [this](RenderState r) { return state.rs[static_cast<int>(r)]; };
    const Viewport& vp = state.viewport;
    glViewport(vp.x, glRowOf(vp.y, vp.height), vp.width, vp.height);
    glDepthRange(vp.minZ, vp.maxZ);
    if (rs(RenderState::ZEnable)) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCompare(rs(RenderState::ZFunc)));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    // Rows run top-down in every target, so on-screen clockwise is GL's
    // counter-clockwise: GL's front faces are our clockwise faces. The window's
    // rows run bottom-up: there the origin moves to the top (clip control),
    // which flips window y after clipping, the tie rules with it, and keeps
    // the facing of windings.
    bool originTop = targetIsWindow();
    if (originTop != clipOriginTop && gl::p_glClipControl) {
        gl::p_glClipControl(originTop ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        clipOriginTop = originTop;
    }
    switch (rs(RenderState::CullMode)) {
        case CullCW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
        case CullCCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
        default: glDisable(GL_CULL_FACE); break;
    }
    // Sizes below a pixel or beyond the driver's range would be refused.
    float pointSize = asFloat(rs(RenderState::PointSize));
    glPointSize(pointSize >= 1.0f && pointSize <= 64.0f ? pointSize : pointSize > 64.0f ? 64.0f : 1.0f);
    uint32_t fill = rs(RenderState::FillMode);
    glPolygonMode(GL_FRONT_AND_BACK, fill == FillPoint ? GL_POINT : fill == FillWireframe ? GL_LINE : GL_FILL);
    // The constant bias is added in the vertex shader (exact, every primitive);
    // the slope-scaled part needs the rasteriser's depth slope.
    float slope = asFloat(rs(RenderState::SlopeScaleDepthBias));
    if (slope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        glPolygonOffset(slope, 0.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }
    if (rs(RenderState::AlphaBlendEnable)) {
        glEnable(GL_BLEND);
        glBlendFunc(glBlend(rs(RenderState::SrcBlend)), glBlend(rs(RenderState::DestBlend)));
        glBlendEquation(glBlendEq(rs(RenderState::BlendOp)));
    } else {
        glDisable(GL_BLEND);
    }
    glDisable(GL_SCISSOR_TEST);
    const GLuint bound[2] = {sampledName(state.textures[0]), sampledName(state.textures[1])};
    for (int i = 0; i < 2; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, bound[i]);
        const uint32_t* sm = state.sampler[i];
        uint32_t minF = sm[static_cast<int>(SamplerState::MinFilter)];
        uint32_t mipF = sm[static_cast<int>(SamplerState::MipFilter)];
        bool hasMips = bound[i] && static_cast<const GlTexture*>(state.textures[i])->levels() > 1;
        GLint minFilter;
        if (!hasMips || mipF == FilterNone)
            minFilter = minF == FilterPoint ? GL_NEAREST : GL_LINEAR;
        else if (mipF == FilterPoint)
            minFilter = minF == FilterPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        else
            minFilter = minF == FilterPoint ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER,
                            sm[static_cast<int>(SamplerState::MagFilter)] == FilterPoint ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, glWrap(sm[static_cast<int>(SamplerState::AddressU)]));
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, glWrap(sm[static_cast<int>(SamplerState::AddressV)]));
        glBindSampler(i, samplers[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    stateDirty = false;
}

void GfxDevice::Impl::setupStreamAttributes(uint32_t format, uint32_t stride) {
    uintptr_t off = 0;
    auto ptr = [](uintptr_t o) { return reinterpret_cast<const void*>(o); };
    bool rhw = format & kVtxPositionRhw;
    glEnableVertexAttribArray(kAttrPosition);
    glVertexAttribPointer(kAttrPosition, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
    off += rhw ? 16 : 12;
    if (format & kVtxNormal) {
        glEnableVertexAttribArray(kAttrNormal);
        glVertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
        off += 12;
    } else {
        glDisableVertexAttribArray(kAttrNormal);
        glVertexAttrib4f(kAttrNormal, 0, 0, 0, 0);
    }
    if (format & kVtxColor) {
        glEnableVertexAttribArray(kAttrColor);
        // Bytes B, G, R, A: GL_BGRA swizzles them into r, g, b, a.
        glVertexAttribPointer(kAttrColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), ptr(off));
        off += 4;
    } else {
        glDisableVertexAttribArray(kAttrColor);
        glVertexAttrib4f(kAttrColor, 1, 1, 1, 1);
    }
    int sets = (format & kVtxTex2) ? 2 : (format & kVtxTex1) ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        if (i < sets) {
            glEnableVertexAttribArray(kAttrTex0 + i);
            glVertexAttribPointer(kAttrTex0 + i, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
            off += 8;
        } else {
            glDisableVertexAttribArray(kAttrTex0 + i);
            glVertexAttrib4f(kAttrTex0 + i, 0, 0, 0, 1);
        }
    }
}

void GfxDevice::Impl::flush() {
    if (batchVertices && !lost) drawStream(batch.data(), batch.size(), batchVertices);
    batch.clear();
    batchVertices = 0;
}

void GfxDevice::Impl::uploadStream(const uint8_t* data, size_t bytes) {
    StreamBuffer* best = nullptr;
    for (StreamBuffer& b : streamBuffers)
        if (b.usedFrame != frame && b.capacity >= bytes && (!best || b.capacity < best->capacity)) best = &b;
    if (!best && streamBuffers.size() >= kMaxStreamBuffers) {
        // Many draws without a present in between (render-to-texture loops,
        // read backs): the least recently used buffer is specified anew with
        // the data, which the driver does without waiting for queued draws.
        best = &streamBuffers[0];
        for (StreamBuffer& b : streamBuffers)
            if (b.usedFrame < best->usedFrame) best = &b;
        best->usedFrame = frame;
        best->capacity = bytes;
        glBindBuffer(GL_ARRAY_BUFFER, best->vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        return;
    }
    if (!best) {
        StreamBuffer b;
        b.capacity = size_t(64) << 10;
        while (b.capacity < bytes) b.capacity *= 2;
        glGenBuffers(1, &b.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
        streamBuffers.push_back(b);
        best = &streamBuffers.back();
    }
    best->usedFrame = frame;
    glBindBuffer(GL_ARRAY_BUFFER, best->vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
}

void GfxDevice::Impl::releaseStreamBuffers(bool all) {
    for (size_t i = 0; i < streamBuffers.size();) {
        if (all || frame - streamBuffers[i].usedFrame > 120) {
            glDeleteBuffers(1, &streamBuffers[i].vbo);
            streamBuffers[i] = streamBuffers.back();
            streamBuffers.pop_back();
        } else {
            ++i;
        }
    }
}

void GfxDevice::Impl::drawStream(const uint8_t* data, size_t bytes, uint32_t vertices) {
    if (!bindTarget()) return;
    applyState();
    const GLuint bound[2] = {sampledName(state.textures[0]), sampledName(state.textures[1])};
    if (!useFixedProgram(*this, (batchFormat & kVtxPositionRhw) != 0, (batchFormat & kVtxColor) != 0, false, bound))
        return;
    glBindVertexArray(streamVao);
    // A buffer this frame has not drawn from yet: the previous frame's draws
    // have finished by the time it was presented, so writing into it need not
    // wait for them, and its memory is already the process's (fresh storage
    // for 11 MB of vertex points each frame costs more than the copy).
    uploadStream(data, bytes);
    setupStreamAttributes(batchFormat, batchStride);
    // Drawn through indices 0, 1, 2, ...: the software rasteriser's path for
    // indexed draws is much cheaper than its path for plain arrays.
    if (streamIboCount < vertices) {
        if (!streamIbo) glGenBuffers(1, &streamIbo);
        uint32_t n = std::max(vertices, 65536u);
        std::vector<uint32_t> identity(n);
        for (uint32_t i = 0; i < n; ++i) identity[i] = i;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n) * 4, identity.data(), GL_STATIC_DRAW);
        streamIboCount = n;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo);
    drawList(batchMode, 0, vertices, true);
    stateDirty = true;
}

void GfxDevice::Impl::queued(uint64_t primitives) {
    unflushedPrimitives += primitives;
    if (unflushedPrimitives >= kFlushPrimitives) {
        glFlush();
        unflushedPrimitives = 0;
    }
}

void GfxDevice::Impl::drawList(GLenum mode, uint32_t first, uint32_t count, bool indexed) {
    const uint32_t primitives = count / (mode == GL_TRIANGLES ? 3 : mode == GL_LINES ? 2 : 1);
    // Before a large draw, what is queued (a clear, a background) goes to the
    // rasteriser, which then works on it while this draw is being set up.
    if (primitives >= kFlushPrimitives && unflushedPrimitives > 0) {
        glFlush();
        unflushedPrimitives = 0;
    }
    if (indexed)
        glDrawElements(mode, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<const void*>(uintptr_t(first) * 4));
    else
        glDrawArrays(mode, GLint(first), GLsizei(count));
    ++drawCalls;
    queued(primitives);
}

void GfxDevice::Impl::appendImmediate(Primitive type, uint32_t count, const uint8_t* v, uint32_t stride) {
    if (digest) {
        digestImmediate(type, count, v, stride);
        return;
    }
    uint32_t format = state.vertexFormat;
    uint32_t size = vertexFormatStride(format);
    GLenum mode = listMode(type);
    if (batchVertices && (format != batchFormat || mode != batchMode)) flush();
    batchFormat = format;
    batchStride = size;
    batchMode = mode;
    if (stride == size && (type == Primitive::PointList || type == Primitive::LineList ||
                           type == Primitive::TriangleList)) {
        uint32_t n = count * (type == Primitive::PointList ? 1 : type == Primitive::LineList ? 2 : 3);
        if (size_t(n) * size >= kDirectBytes) {
            flush();  // what came before is drawn first
            if (!lost) drawStream(v, size_t(n) * size, n);
            return;
        }
        batch.insert(batch.end(), v, v + size_t(n) * size);
        batchVertices += n;
        if (batch.size() > kBatchBytes) flush();
        return;
    }
    auto put = [&](uint32_t i) {
        const uint8_t* src = v + size_t(i) * stride;
        batch.insert(batch.end(), src, src + size);
        ++batchVertices;
    };
    switch (type) {
        case Primitive::PointList:
            for (uint32_t i = 0; i < count; ++i) put(i);
            break;
        case Primitive::LineList:
            for (uint32_t i = 0; i < count * 2; ++i) put(i);
            break;
        case Primitive::LineStrip:
            for (uint32_t i = 0; i < count; ++i) {
                put(i);
                put(i + 1);
            }
            break;
        case Primitive::TriangleList:
            for (uint32_t i = 0; i < count * 3; ++i) put(i);
            break;
        case Primitive::TriangleStrip:
            // Odd triangles swap their first two corners to keep the winding.
            for (uint32_t i = 0; i < count; ++i) {
                if (i & 1) {
                    put(i + 1);
                    put(i);
                } else {
                    put(i);
                    put(i + 1);
                }
                put(i + 2);
            }
            break;
        case Primitive::TriangleFan:
            for (uint32_t i = 0; i < count; ++i) {
                put(0);
                put(i + 1);
                put(i + 2);
            }
            break;
    }
    // Keep one batch within a sane upload size.
    if (batch.size() > kBatchBytes) flush();
}

void GfxDevice::drawUser(Primitive type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    Impl& d = *impl_;
    uint32_t size = vertexFormatStride(d.state.vertexFormat);
    if (d.lost || size == 0 || !vertices || primitiveCount == 0) return;
    if (stride == 0) stride = size;
    if (stride < size) return;
    int t = static_cast<int>(type);
    if (t < 1 || t > 6 || primitiveCount > (1u << 26)) return;
    d.appendImmediate(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride);
}

namespace {

// GL layout of one declaration element, false for types the device ignores.
bool glElementType(uint8_t type, GLint* size, GLenum* glType, GLboolean* normalized) {
    *normalized = GL_FALSE;
    switch (type) {
        case DeclFloat1: *size = 1; *glType = GL_FLOAT; return true;
        case DeclFloat2: *size = 2; *glType = GL_FLOAT; return true;
        case DeclFloat3: *size = 3; *glType = GL_FLOAT; return true;
        case DeclFloat4: *size = 4; *glType = GL_FLOAT; return true;
        case DeclColor: *size = GL_BGRA; *glType = GL_UNSIGNED_BYTE; *normalized = GL_TRUE; return true;
        case DeclUByte4: *size = 4; *glType = GL_UNSIGNED_BYTE; return true;
        case DeclUByte4N: *size = 4; *glType = GL_UNSIGNED_BYTE; *normalized = GL_TRUE; return true;
        case DeclShort2: *size = 2; *glType = GL_SHORT; return true;
        case DeclShort4: *size = 4; *glType = GL_SHORT; return true;
        case DeclShort2N: *size = 2; *glType = GL_SHORT; *normalized = GL_TRUE; return true;
        case DeclShort4N: *size = 4; *glType = GL_SHORT; *normalized = GL_TRUE; return true;
        case DeclUShort2N: *size = 2; *glType = GL_UNSIGNED_SHORT; *normalized = GL_TRUE; return true;
        case DeclUShort4N: *size = 4; *glType = GL_UNSIGNED_SHORT; *normalized = GL_TRUE; return true;
        case DeclFloat16x2: *size = 2; *glType = GL_HALF_FLOAT; return true;
        case DeclFloat16x4: *size = 4; *glType = GL_HALF_FLOAT; return true;
        default: return false;
    }
}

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

void dropEdgeBuffers(GpuMesh* g) {
    GLuint buffers[2] = {g->edgeIbo, g->faceEdgeIbo};
    glDeleteBuffers(2, buffers);
    if (g->faceEdgeVao) glDeleteVertexArrays(1, &g->faceEdgeVao);
    g->edgeIbo = g->faceEdgeIbo = g->faceEdgeVao = 0;
    g->faceEdgeCount = 0;
    g->edgeRanges.clear();
}

void buildGpuMesh(const MeshBuffer& mesh, GpuMesh* g) {
    if (!g->vao) {
        glGenVertexArrays(1, &g->vao);
        glGenBuffers(1, &g->vbo);
        glGenBuffers(1, &g->ibo);
    }
    uint32_t vc = mesh.vertexCount(), fc = mesh.faceCount();
    glBindVertexArray(g->vao);
    if (buildMeshDrawOrder(mesh, &g->order)) {
        // New faces: new index buffers; the edge lines follow on first use.
        dropEdgeBuffers(g);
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
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gathered.size()), gathered.data(), GL_STATIC_DRAW);
    // Attributes by usage; anything else in the declaration is ignored.
    const VertexElement* decl = mesh.declaration();
    GLsizei stride = GLsizei(mesh.vertexSize());
    bool seen[5] = {};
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
    for (int loc = 0; loc < 5; ++loc) {
        if (seen[loc]) continue;
        glDisableVertexAttribArray(loc);
    }
    g->revision = mesh.revision();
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
        buildGpuMesh(mesh, &g);
    g.lastUsedFrame = frame;
    return &g;
}

void GfxDevice::Impl::deleteGpuMesh(GpuMesh& g) {
    dropEdgeBuffers(&g);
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
    glBindVertexArray(g.vao);
    // Constant attribute values of the absent elements live outside the VAO.
    glVertexAttrib4f(kAttrNormal, 0, 0, 0, 0);
    if (!g.hasColor) glVertexAttrib4f(kAttrColor, 1, 1, 1, 1);
    glVertexAttrib4f(kAttrTex0, 0, 0, 0, 1);
    glVertexAttrib4f(kAttrTex1, 0, 0, 0, 1);
    if (!useFixedProgram(*this, false, g.hasColor, false, bound)) return;
    // Wireframe without culling or slope bias is every face's three edges as
    // lines: the rasteriser draws the same pixels far faster than polygon
    // mode, which sends each face through its slow general pipeline.
    float slope;
    std::memcpy(&slope, &state.rs[static_cast<int>(RenderState::SlopeScaleDepthBias)], 4);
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
    stateDirty = true;
}

void GfxDevice::Impl::drawEdges(const MeshBuffer& mesh, uint32_t argb) {
    GpuMesh* gp = prepareMesh(mesh);
    if (!gp || !gp->hasPosition) return;
    GpuMesh& g = *gp;
    if (!g.faceEdgeVao) {
        glGenVertexArrays(1, &g.faceEdgeVao);
        glBindVertexArray(g.faceEdgeVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glEnableVertexAttribArray(kAttrPosition);
        glVertexAttribPointer(kAttrPosition, g.posSize, g.posType, g.posNormalized, GLsizei(mesh.vertexSize()),
                              reinterpret_cast<const void*>(uintptr_t(g.posOffset)));
        for (int loc = 1; loc < 5; ++loc) glDisableVertexAttribArray(loc);
        g.faceEdgeIbo = edgeBuffer(g.order.optimized, nullptr, nullptr, &g.faceEdgeCount);  // binds it to the VAO
    }
    if (g.faceEdgeCount == 0 || !bindTarget()) return;
    applyState();
    const GLuint bound[2] = {sampledName(state.textures[0]), sampledName(state.textures[1])};
    glBindVertexArray(g.faceEdgeVao);
    // The same values a position + colour vertex of drawUser carries.
    glVertexAttrib4f(kAttrNormal, 0, 0, 0, 0);
    glVertexAttrib4f(kAttrColor, float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    glVertexAttrib4f(kAttrTex0, 0, 0, 0, 1);
    glVertexAttrib4f(kAttrTex1, 0, 0, 0, 1);
    if (!useFixedProgram(*this, false, true, true, bound)) return;
    drawList(GL_LINES, 0, g.faceEdgeCount, true);
    stateDirty = true;
}

void GfxDevice::drawSubset(const MeshBuffer& mesh, uint32_t subset) {
    if (impl_->digest)
        impl_->digestMesh(3, mesh, subset);
    else
        impl_->drawMesh(mesh, subset);
}

void GfxDevice::drawMeshEdges(const MeshBuffer& mesh, uint32_t argb) {
    if (impl_->digest)
        impl_->digestMesh(4, mesh, argb);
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

void GfxDevice::clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    Impl& d = *impl_;
    if (d.digest) {
        d.digestClear(flags, argb, depth, stencil);
        return;
    }
    d.flush();
    if (d.lost || !d.bindTarget()) return;
    const Viewport& vp = d.state.viewport;
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, d.glRowOf(vp.y, vp.height), vp.width, vp.height);
    GLbitfield mask = 0;
    if (flags & kClearColor) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     ((argb >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearDepth) {
        glDepthMask(GL_TRUE);
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    d.stateDirty = true;
}

void GfxDevice::setRenderTarget(GfxTexture* target) {
    Impl& d = *impl_;
    auto* t = static_cast<GlTexture*>(target);
    if (t && !(t->usage() & kUsageRenderTarget)) t = nullptr;
    d.flush();
    d.renderTarget = t;
    d.targetDirty = true;
    d.state.viewport = {0, 0, d.targetWidth(), d.targetHeight(), 0.0f, 1.0f};
    d.stateDirty = true;
}

GfxTexture* GfxDevice::getRenderTarget() const { return impl_->renderTarget; }

void GfxDevice::setDepthSurface(DepthSurface* depth) {
    Impl& d = *impl_;
    d.flush();
    d.depthSurface = static_cast<GlDepthSurface*>(depth);
    d.targetDirty = true;
}

DepthSurface* GfxDevice::getDepthSurface() const { return impl_->depthSurface; }

bool GfxDevice::readPixels(int x, int y, int w, int h, uint8_t* out) {
    Impl& d = *impl_;
    if (d.digest) return false;  // nothing was drawn
    d.flush();
    if (d.lost || !out || w <= 0 || h <= 0 || x < 0 || y < 0 || x > d.targetWidth() - w ||
        y > d.targetHeight() - h)
        return false;
    if (d.targetIsWindow()) {
        // After a swap this is what the driver left in the back buffer (Mesa's
        // software path keeps it; DeviceParams::offscreen where none does).
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, d.bbHeight - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
        d.targetDirty = true;
        std::vector<uint8_t> row(size_t(w) * 4);
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = out + size_t(top) * w * 4;
            uint8_t* b = out + size_t(bottom) * w * 4;
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
        }
        return glGetError() == GL_NO_ERROR;
    }
    if (!d.renderTarget && d.resolveFbo) {
        d.resolveBackBuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.resolveFbo);
    } else {
        d.targetDirty = true;
        if (!d.bindTarget()) return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.renderTarget ? d.targetFbo : d.bbFbo);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    d.targetDirty = true;
    return glGetError() == GL_NO_ERROR;
}

GfxTexture* GfxDevice::createTexture(unsigned width, unsigned height, unsigned levels, uint32_t usage, Pool pool) {
    Impl& d = *impl_;
    if (d.lost && pool != Pool::Managed && pool != Pool::Scratch) return nullptr;
    return GlTexture::create(&d, width, height, levels, usage, pool);
}

GfxTexture* GfxDevice::createTextureFromPixels(unsigned width, unsigned height, const uint8_t* bgra, uint32_t pitch,
                                               unsigned levels, Pool pool) {
    if (!bgra || pitch < width * 4u) return nullptr;
    GfxTexture* t = createTexture(width, height, levels, 0, pool);
    if (!t) return nullptr;
    uint32_t dstPitch = 0;
    uint8_t* p = t->lock(&dstPitch, false);
    if (!p) {
        t->release();
        return nullptr;
    }
    for (unsigned y = 0; y < height; ++y) std::memcpy(p + size_t(y) * dstPitch, bgra + size_t(y) * pitch, width * 4u);
    t->unlock();
    return t;
}

DepthSurface* GfxDevice::createDepthSurface(unsigned width, unsigned height) {
    Impl& d = *impl_;
    if (d.lost) return nullptr;
    return GlDepthSurface::create(&d, width, height);
}

void GfxDevice::Impl::forgetTexture(GlTexture* t) {
    if (state.textures[0] == t || state.textures[1] == t || renderTarget == t) flush();
    for (auto& slot : state.textures)
        if (slot == t) slot = nullptr;
    if (renderTarget == t) {
        renderTarget = nullptr;
        targetDirty = true;
    }
    stateDirty = true;
}

void GfxDevice::Impl::forgetDepth(GlDepthSurface* s) {
    if (depthSurface == s) {
        flush();
        depthSurface = nullptr;
        targetDirty = true;
    }
}

}  // namespace plat
