// GL state shadow: what the context holds, as far as the device knows, so that
// a call is issued only when a value changes.
//
// Every piece starts unknown (a value no GL call can produce) and becomes known
// when the device sets it through this cache. invalidate() forgets everything:
// it runs at context creation, at reset and device loss, and wherever code
// outside the cache may have touched GL (the present copy). Objects that die
// (textures, buffers, vertex arrays, framebuffers, programs) are dropped with
// forget*(): GL unbinds a deleted name, and a new object may get the same name.
//
// Per-object state (sampler parameters, the stream vertex array's attribute
// pointers) is kept here too, keyed by the object; it survives invalidate()
// only while the object does, so invalidate() drops it as well.
//
// Policy: the cache never guesses. A setter compares with the shadow and calls
// GL when they differ or the shadow is unknown; nothing is read back from GL.
#pragma once

#include <cstdint>
#include <cstring>

#include "gl_api.h"

namespace plat {

class GlStateCache {
public:
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;

    void invalidate() { *this = GlStateCache(); }

    void enable(GLenum cap, bool on) {
        uint32_t* slot = capSlot(cap);
        if (slot && *slot == uint32_t(on)) return;
        if (on) glEnable(cap);
        else glDisable(cap);
        if (slot) *slot = uint32_t(on);
    }
    void viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
        const GLint v[4] = {x, y, w, h};
        if (viewportKnown_ && std::memcmp(v, viewport_, sizeof v) == 0) return;
        glViewport(x, y, w, h);
        std::memcpy(viewport_, v, sizeof v);
        viewportKnown_ = true;
    }
    void depthRange(float n, float f) {
        if (depthRangeKnown_ && depthRange_[0] == n && depthRange_[1] == f) return;
        glDepthRange(n, f);
        depthRange_[0] = n, depthRange_[1] = f;
        depthRangeKnown_ = true;
    }
    void depthFunc(GLenum f) { set(depthFunc_, f, [&] { glDepthFunc(f); }); }
    void depthMask(bool on) { set(depthMask_, uint32_t(on), [&] { glDepthMask(on ? GL_TRUE : GL_FALSE); }); }
    void cullFace(GLenum f) { set(cullFace_, f, [&] { glCullFace(f); }); }
    void pointSize(float s) {
        uint32_t bits;
        std::memcpy(&bits, &s, 4);
        set(pointSize_, bits, [&] { glPointSize(s); });
    }
    void polygonMode(GLenum m) { set(polygonMode_, m, [&] { glPolygonMode(GL_FRONT_AND_BACK, m); }); }
    void polygonOffset(float factor) {
        uint32_t bits;
        std::memcpy(&bits, &factor, 4);
        set(polygonOffset_, bits, [&] { glPolygonOffset(factor, 0.0f); });
    }
    void blendFunc(GLenum src, GLenum dst) {
        set(blendFunc_, uint32_t(src) << 16 | uint32_t(dst & 0xFFFF), [&] { glBlendFunc(src, dst); });
    }
    void blendEquation(GLenum e) { set(blendEquation_, e, [&] { glBlendEquation(e); }); }
    void colorMaskAll() { set(colorMask_, 1, [&] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }); }
    void clipOrigin(GLenum origin) {
        if (!gl::p_glClipControl) return;
        set(clipOrigin_, origin, [&] {
            ++gl::callCount;
            gl::p_glClipControl(origin, GL_NEGATIVE_ONE_TO_ONE);
        });
    }

    void activeTexture(int unit) { set(activeUnit_, uint32_t(unit), [&] { glActiveTexture(GL_TEXTURE0 + unit); }); }
    // Binds `name` to GL_TEXTURE_2D of `unit` (and leaves `unit` active when it
    // had to switch). Texel uploads need activeTexture(unit) first as well.
    void bindTexture(int unit, GLuint name) {
        if (texture_[unit] == name) return;
        activeTexture(unit);
        glBindTexture(GL_TEXTURE_2D, name);
        texture_[unit] = name;
    }
    void bindSampler(int unit, GLuint sampler) {
        set(samplerBound_[unit], sampler, [&] { glBindSampler(GLuint(unit), sampler); });
    }
    // Parameter `which` (0 min filter, 1 mag filter, 2 wrap s, 3 wrap t) of the
    // device's sampler object for `unit`.
    void samplerParameter(int unit, GLuint sampler, int which, GLint value) {
        static const GLenum names[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                        GL_TEXTURE_WRAP_T};
        set(samplerParam_[unit][which], uint32_t(value), [&] { glSamplerParameteri(sampler, names[which], value); });
    }
    void useProgram(GLuint p) { set(program_, p, [&] { glUseProgram(p); }); }
    void bindVertexArray(GLuint vao) { set(vao_, vao, [&] { glBindVertexArray(vao); }); }
    void bindArrayBuffer(GLuint b) { set(arrayBuffer_, b, [&] { glBindBuffer(GL_ARRAY_BUFFER, b); }); }
    void bindFramebuffer(GLuint fbo) { set(framebuffer_, fbo, [&] { glBindFramebuffer(GL_FRAMEBUFFER, fbo); }); }
    // Binding draw and read targets apart leaves GL_FRAMEBUFFER ambiguous.
    void framebufferUnknown() { framebuffer_ = kUnknown; }
    // A constant value of an attribute without an array (context state).
    void vertexAttrib(GLuint loc, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        if (loc >= kAttribs) {  // beyond the shadowed locations: always sent
            glVertexAttrib4f(loc, x, y, z, w);
            return;
        }
        if (attribKnown_[loc] && std::memcmp(attrib_[loc], v, sizeof v) == 0) return;
        glVertexAttrib4f(loc, x, y, z, w);
        std::memcpy(attrib_[loc], v, sizeof v);
        attribKnown_[loc] = true;
    }
    // The stream vertex array's layout: true when it already points at `buffer`
    // with this format and stride (so setting it up again can be skipped).
    bool streamLayoutIs(uint32_t format, uint32_t stride, GLuint buffer) const {
        return streamFormat_ == format && streamStride_ == stride && streamBuffer_ == buffer;
    }
    void setStreamLayout(uint32_t format, uint32_t stride, GLuint buffer) {
        streamFormat_ = format, streamStride_ = stride, streamBuffer_ = buffer;
    }
    // Something bound a program behind the cache's back (program building).
    void programUnknown() { program_ = kUnknown; }

    // The object is gone: forget every binding of its name.
    void forgetTexture(GLuint name) {
        for (GLuint& t : texture_)
            if (t == name) t = kUnknown;
    }
    void forgetBuffer(GLuint name) {
        if (arrayBuffer_ == name) arrayBuffer_ = kUnknown;
        if (streamBuffer_ == name) streamFormat_ = kUnknown;
    }
    void forgetVertexArray(GLuint name) {
        if (vao_ == name) vao_ = kUnknown;
    }
    void forgetProgram(GLuint name) {
        if (program_ == name) program_ = kUnknown;
    }
    void forgetFramebuffer(GLuint name) {
        if (framebuffer_ == name) framebuffer_ = kUnknown;
    }

private:
    template <class F>
    static void set(uint32_t& slot, uint32_t value, F call) {
        if (slot == value) return;
        call();
        slot = value;
    }
    uint32_t* capSlot(GLenum cap) {
        switch (cap) {
            case GL_DEPTH_TEST: return &depthTest_;
            case GL_CULL_FACE: return &cull_;
            case GL_BLEND: return &blend_;
            case GL_SCISSOR_TEST: return &scissor_;
            case GL_POLYGON_OFFSET_FILL: return &offsetFill_;
            case GL_POLYGON_OFFSET_LINE: return &offsetLine_;
            case GL_POLYGON_OFFSET_POINT: return &offsetPoint_;
            default: return nullptr;
        }
    }

    uint32_t depthTest_ = kUnknown, cull_ = kUnknown, blend_ = kUnknown, scissor_ = kUnknown;
    uint32_t offsetFill_ = kUnknown, offsetLine_ = kUnknown, offsetPoint_ = kUnknown;
    GLint viewport_[4] = {};
    bool viewportKnown_ = false;
    float depthRange_[2] = {};
    bool depthRangeKnown_ = false;
    uint32_t depthFunc_ = kUnknown, depthMask_ = kUnknown, cullFace_ = kUnknown, pointSize_ = kUnknown;
    uint32_t polygonMode_ = kUnknown, polygonOffset_ = kUnknown, blendFunc_ = kUnknown, blendEquation_ = kUnknown;
    uint32_t colorMask_ = kUnknown, clipOrigin_ = kUnknown;
    uint32_t activeUnit_ = kUnknown;
    uint32_t texture_[2] = {kUnknown, kUnknown};
    uint32_t samplerBound_[2] = {kUnknown, kUnknown};
    uint32_t samplerParam_[2][4] = {{kUnknown, kUnknown, kUnknown, kUnknown}, {kUnknown, kUnknown, kUnknown, kUnknown}};
    uint32_t program_ = kUnknown, vao_ = kUnknown, arrayBuffer_ = kUnknown, framebuffer_ = kUnknown;
    static constexpr GLuint kAttribs = 8;
    float attrib_[kAttribs][4] = {};
    bool attribKnown_[kAttribs] = {};
    uint32_t streamFormat_ = kUnknown, streamStride_ = kUnknown, streamBuffer_ = kUnknown;
};

}  // namespace plat
