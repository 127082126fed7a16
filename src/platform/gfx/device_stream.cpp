// Stream batching: immediate draws (drawUser) gathered into one vertex stream
// per state, uploaded to reused stream buffers and drawn through an identity
// index list; and kept blocks (drawUserKept), vertex data the caller names by
// a content key, uploaded once and drawn from the GPU while the key is in use.
//
// The batch: drawUser copies its vertices (strips and fans expanded to lists)
// into one CPU array while the format and primitive class stay the same; any
// state change flushes it as one buffer upload and one GL draw. A list of
// 256 KB or more is drawn at once from the caller's memory, after the batch
// (the same draws, without the copy). Uploads go to stream buffers that
// the frame has not used yet (reused from earlier frames, so writing them does
// not wait for queued draws), and are drawn through an identity index list,
// which the software rasteriser handles faster than plain arrays.
// Every 50000 primitives, and before a draw of that many, the queued work is
// handed to the rasteriser (glFlush), so its threads work while the rest of
// the frame is set up.
#include <algorithm>
#include <cstring>

#include "device_impl.h"
#include "gl_enums.h"
#include "program_override.h"

namespace plat {

namespace {

// GL primitive of the batch a primitive type joins, and its vertex count.
// Stream buffers kept; past that, one is specified anew (see uploadStream).
constexpr size_t kMaxStreamBuffers = 16;
// Vertex blocks kept for drawUserKept.
constexpr size_t kMaxKeptBlocks = 8;

// A batch is drawn once it holds more bytes than this.
constexpr size_t kBatchBytes = size_t(8) << 20;
// A list this large is drawn at once from the caller's memory: joining it to a
// batch would only copy it (an overlay of a 65k-vertex mesh is 1 to 2 MB).
constexpr size_t kDirectBytes = size_t(256) << 10;

// Primitives queued before the device hands them to the rasteriser.
constexpr uint64_t kFlushPrimitives = 50000;

}  // namespace

void GfxDevice::Impl::setupStreamAttributes(uint32_t format, uint32_t stride, GLuint buffer) {
    // The constant values of absent elements are context state, checked each
    // time; the pointers are the stream vertex array's own, set again only
    // when the format, stride or buffer changed.
    int sets = (format & kVtxTex2) ? 2 : (format & kVtxTex1) ? 1 : 0;
    if (!(format & kVtxNormal)) gl.vertexAttrib(kAttrNormal, 0, 0, 0, 0);
    if (!(format & kVtxColor)) gl.vertexAttrib(kAttrColor, 1, 1, 1, 1);
    for (int i = sets; i < 2; ++i) gl.vertexAttrib(kAttrTex0 + i, 0, 0, 0, 1);
    if (gl.streamLayoutIs(format, stride, buffer)) return;
    gl.bindArrayBuffer(buffer);  // the pointers below capture this binding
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
    }
    if (format & kVtxColor) {
        glEnableVertexAttribArray(kAttrColor);
        // Bytes B, G, R, A: GL_BGRA swizzles them into r, g, b, a.
        glVertexAttribPointer(kAttrColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), ptr(off));
        off += 4;
    } else {
        glDisableVertexAttribArray(kAttrColor);
    }
    for (int i = 0; i < 2; ++i) {
        if (i < sets) {
            glEnableVertexAttribArray(kAttrTex0 + i);
            glVertexAttribPointer(kAttrTex0 + i, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
            off += 8;
        } else {
            glDisableVertexAttribArray(kAttrTex0 + i);
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo);
    gl.setStreamLayout(format, stride, buffer);
}

void GfxDevice::Impl::flush() {
    if (batchVertices && !lost) drawStream(batch.data(), batch.size(), batchVertices);
    batch.clear();
    batchVertices = 0;
}

GLuint GfxDevice::Impl::uploadStream(const uint8_t* data, size_t bytes) {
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
        gl.bindArrayBuffer(best->vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        return best->vbo;
    }
    if (!best) {
        StreamBuffer b;
        b.capacity = size_t(64) << 10;
        while (b.capacity < bytes) b.capacity *= 2;
        glGenBuffers(1, &b.vbo);
        gl.bindArrayBuffer(b.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.capacity), nullptr, GL_STREAM_DRAW);
        streamBuffers.push_back(b);
        best = &streamBuffers.back();
    }
    best->usedFrame = frame;
    gl.bindArrayBuffer(best->vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
    return best->vbo;
}

void GfxDevice::Impl::releaseStreamBuffers(bool all) {
    for (size_t i = 0; i < keptBlocks.size();) {
        if (all || frame - keptBlocks[i].usedFrame > 2) {  // 2: storage to recycle next frame
            gl.forgetBuffer(keptBlocks[i].vbo);
            glDeleteBuffers(1, &keptBlocks[i].vbo);
            keptBlocks[i] = keptBlocks.back();
            keptBlocks.pop_back();
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < streamBuffers.size();) {
        if (all || frame - streamBuffers[i].usedFrame > 120) {
            gl.forgetBuffer(streamBuffers[i].vbo);
            glDeleteBuffers(1, &streamBuffers[i].vbo);
            streamBuffers[i] = streamBuffers.back();
            streamBuffers.pop_back();
        } else {
            ++i;
        }
    }
}

void GfxDevice::Impl::drawStream(const uint8_t* data, size_t bytes, uint32_t vertices) {
    // A buffer this frame has not drawn from yet: the previous frame's draws
    // have finished by the time it was presented, so writing into it need not
    // wait for them, and its memory is already the process's (fresh storage
    // for 11 MB of vertex points each frame costs more than the copy).
    GLuint buffer = uploadStream(data, bytes);
    drawFromBuffer(buffer, batchFormat, batchMode, vertices);
}

void GfxDevice::Impl::drawFromBuffer(GLuint buffer, uint32_t format, GLenum mode, uint32_t vertices) {
    if (!bindTarget()) return;
    applyState();
    const GLuint bound[2] = {sampledName(state.textures[0]), sampledName(state.textures[1])};
    ProgramOverride* effect = programOverride(*this);
    if (effect ? !effect->use(*this, (format & kVtxPositionRhw) != 0)
               : !useFixedProgram(*this, (format & kVtxPositionRhw) != 0, (format & kVtxColor) != 0, false, bound))
        return;
    gl.bindVertexArray(streamVao);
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
    setupStreamAttributes(format, vertexFormatStride(format), buffer);
    drawList(mode, 0, vertices, true);
}

void GfxDevice::Impl::drawKept(Primitive type, uint32_t count, const uint8_t* data, uint64_t key) {
    const uint32_t format = state.vertexFormat, size = vertexFormatStride(format);
    const GLenum mode = glListMode(type);
    const uint32_t vertices = count * verticesPerPrimitive(mode);
    flush();  // what came before is drawn first
    KeptBlock* block = nullptr;
    for (KeptBlock& b : keptBlocks)
        if (b.key == key && b.format == format && b.vertices == vertices) block = &b;
    if (!block) {
        // A new key. Storage of a block this frame has not drawn from is
        // reused (its draws ended with the previous frame, so writing it does
        // not wait, and a changing overlay does not allocate every frame);
        // else a new block, the least recently drawn one making room beyond eight.
        const size_t bytes = size_t(vertices) * size;
        for (KeptBlock& b : keptBlocks)
            if (b.usedFrame != frame && b.capacity >= bytes && (!block || b.usedFrame < block->usedFrame)) block = &b;
        if (!block && keptBlocks.size() >= kMaxKeptBlocks) {
            KeptBlock* oldest = &keptBlocks[0];
            for (KeptBlock& b : keptBlocks)
                if (b.usedFrame < oldest->usedFrame) oldest = &b;
            gl.forgetBuffer(oldest->vbo);
            glDeleteBuffers(1, &oldest->vbo);
            *oldest = keptBlocks.back();
            keptBlocks.pop_back();
        }
        if (!block) {
            keptBlocks.emplace_back();
            block = &keptBlocks.back();
            glGenBuffers(1, &block->vbo);
        }
        block->key = key;
        block->format = format;
        block->vertices = vertices;
        gl.bindArrayBuffer(block->vbo);
        if (block->capacity >= bytes) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
        } else {
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
            block->capacity = bytes;
        }
    }
    block->usedFrame = frame;
    drawFromBuffer(block->vbo, format, mode, vertices);
}

void GfxDevice::drawUserKept(Primitive type, uint32_t primitiveCount, const void* vertices, uint64_t contentKey) {
    Impl& d = *impl_;
    const bool list = type == Primitive::PointList || type == Primitive::LineList || type == Primitive::TriangleList;
    if (!list || contentKey == 0) {
        drawUser(type, primitiveCount, vertices);
        return;
    }
    if (d.lost || vertexFormatStride(d.state.vertexFormat) == 0 || !vertices || primitiveCount == 0 ||
        primitiveCount > (1u << 26))
        return;
    if (d.digest)
        d.digestKept(type, primitiveCount, contentKey);
    else
        d.drawKept(type, primitiveCount, static_cast<const uint8_t*>(vertices), contentKey);
}

void GfxDevice::Impl::queued(uint64_t primitives) {
    unflushedPrimitives += primitives;
    if (unflushedPrimitives >= kFlushPrimitives) {
        glFlush();
        unflushedPrimitives = 0;
    }
}

void GfxDevice::Impl::drawList(GLenum mode, uint32_t first, uint32_t count, bool indexed) {
    const uint32_t primitives = count / verticesPerPrimitive(mode);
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
    GLenum mode = glListMode(type);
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

}  // namespace plat
