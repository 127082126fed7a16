// Inside of GfxDevice, shared by the device's source files and its textures
// (never included outside src/platform/gfx). Holds the emulated fixed-function
// state, the GL objects with the shadow of GL's state, the immediate-draw batch
// and the registry of live textures.
//
// Invariants: `state` is what the application set; GL receives it in
// applyState() before each draw, through `gl`, the shadow of what GL holds, so
// only changed values are sent. Every GL state change anywhere in the device
// goes through `gl` or is followed by gl.invalidate(). The batch holds
// vertices of one format and one primitive class, already expanded to a list
// (strips and fans become lists), and is drawn before anything that could
// change what it would look like.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "device.h"
#include "gl_api.h"
#include "gl_state_cache.h"

namespace plat {

class GlTexture;
class GlDepthSurface;

// Attribute locations of every program the device draws with.
enum AttribLocation : GLuint { kAttrPosition = 0, kAttrNormal = 1, kAttrColor = 2, kAttrTex0 = 3, kAttrTex1 = 4 };
struct FixedProgram;
struct DigestRun;
// What a folded step of a digest was (device_digest.cpp).
enum class DigestKind : uint32_t { Clear = 1, Immediate = 2, Subset = 3, MeshEdges = 4, Present = 5, Kept = 6 };
struct DigestRunDeleter {
    void operator()(DigestRun* run) const;
};

// Everything the fixed-function emulation draws with; copied whole to save and
// restore around the font's drawing.
struct FixedState {
    uint32_t rs[static_cast<int>(RenderState::Count)] = {};
    uint32_t stage[2][static_cast<int>(StageState::Count)] = {};
    uint32_t sampler[2][static_cast<int>(SamplerState::Count)] = {};
    Texture* textures[2] = {nullptr, nullptr};
    Mat4 transforms[3];
    Light lights[2];
    bool lightOn[2] = {false, false};
    Material material;
    Viewport viewport;
    uint32_t vertexFormat = kVtxPosition | kVtxColor;
};

void setDefaultState(FixedState* s, int targetWidth, int targetHeight);

// Shared between the device and its objects so an object outliving the device
// sees `device == nullptr` and touches no GL.
struct DeviceLink {
    GfxDevice::Impl* device = nullptr;
};

// How a mesh's GPU copy is numbered and ordered (mesh_draw_order.cpp).
struct MeshDrawOrder {
    bool valid = false;
    uint64_t topologyKey = 0;  // hash of the vertex count and layout and the faces in subset order
    // GPU vertex i is mesh vertex newToOld[i].
    std::vector<uint32_t> newToOld;
    // GPU indices of the valid faces, subsets contiguous: cache-friendly order
    // within a subset, and the mesh's own face order.
    std::vector<uint32_t> optimized, original;
    std::vector<uint32_t> triangleSubset;  // per triangle, the same in both orders
    // Subset id -> (first index, index count), the same in both orders.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> ranges;
};
// Fills `order` for `mesh`; false (and `order` untouched) when its faces are
// the ones `order` was made for, so only vertex data need uploading again.
// `retired` (optional) holds orders of meshes the device no longer draws,
// newest first: one made for the same faces is moved back instead of being
// made again, and the order replaced goes in front (see retireDrawOrder).
bool buildMeshDrawOrder(const MeshBuffer& mesh, MeshDrawOrder* order, std::deque<MeshDrawOrder>* retired = nullptr);
// Puts a valid `order` in front of `retired` and drops the oldest beyond
// kRetiredDrawOrders entries or kRetiredDrawOrderBytes (the newest always
// stays): about 4 MB an order for 65535 vertices, 30 MB for a million faces.
constexpr size_t kRetiredDrawOrders = 4;
constexpr size_t kRetiredDrawOrderBytes = size_t(128) << 20;
void retireDrawOrder(std::deque<MeshDrawOrder>* retired, MeshDrawOrder&& order,
                     size_t maxOrders = kRetiredDrawOrders, size_t maxBytes = kRetiredDrawOrderBytes);

struct GpuMesh {
    uint64_t revision = ~0ull;
    // The mesh's topologyRevision() that `order` was checked against: while it
    // holds, a vertex edit skips rebuilding (or even hashing) the draw order.
    uint64_t topologyRevision = ~0ull;
    const void* vertexData = nullptr;  // identity check beside the revision
    uint32_t vertexCount = 0, faceCount = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    bool hasColor = false;
    bool colorsOpaque = true;  // every vertex colour has alpha 255 (or there are none)
    // `ibo` holds order.optimized, then order.original (at originalOffset).
    MeshDrawOrder order;
    uint32_t originalOffset = 0;
    // Built on the first wireframe draw: each face's edges a-b, b-c, c-a in the
    // order of `ibo`, so a subset's lines are ranges[subset] times two.
    GLuint edgeIbo = 0;
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> edgeRanges;  // subset -> lines in edgeIbo
    // Built on the first drawMeshEdges: the edges of every valid face in face
    // order, and a vertex array with the position alone that uses them.
    GLuint faceEdgeIbo = 0, faceEdgeVao = 0;
    uint32_t faceEdgeCount = 0;  // indices in faceEdgeIbo
    // Position element of the declaration, for faceEdgeVao.
    GLint posSize = 0;
    GLenum posType = 0;
    GLboolean posNormalized = GL_FALSE;
    uint32_t posOffset = 0;
    bool hasPosition = false;
    uint64_t lastUsedFrame = 0;
};

struct GfxDevice::Impl {
    SDL_Window* window = nullptr;  // null for a headless device
    SDL_GLContext context = nullptr;  // the SDL context, or the EGL one when headless
    void* eglDisplay = nullptr;       // headless: the surfaceless EGL display
    bool headless = false;
    bool glLoaded = false;  // entry points loaded for `context`
    DeviceParams params;
    DeviceInfo info;
    std::shared_ptr<DeviceLink> link;

    // Back buffer. `direct`: it is the window's own framebuffer (GL object 0,
    // rows bottom-up), drawn with the clip-control origin at the top so every
    // target still reads top-down, and present() only swaps. Otherwise (multisampling, a drawable of another
    // size, or a window without depth) it is offscreen: `resolveFbo` is used
    // when multisampled; colour is the texture `bbTexture` when not (present()
    // draws it to the window), else the renderbuffer `bbColor`.
    bool direct = false;
    GLuint bbFbo = 0, bbColor = 0, bbDepth = 0, bbTexture = 0;
    GLuint presentProgram = 0, presentVao = 0;
    GLint presentTop = -1;  // uniform location
    GLuint resolveFbo = 0, resolveColor = 0;
    GLuint targetFbo = 0;  // for render-target textures
    int bbWidth = 0, bbHeight = 0;
    GlTexture* renderTarget = nullptr;
    GlDepthSurface* depthSurface = nullptr;
    bool targetDirty = true;
    // What targetFbo has attached (see bindTarget) and whether that was complete.
    uint64_t targetAttachments[3] = {};
    bool targetAttachmentsKnown = false, targetComplete = false;

    // Fixed-function programs by the key of their state bits (device_shader.cpp).
    std::unordered_map<uint64_t, FixedProgram*> programs;
    GLuint streamVao = 0;
    // Vertex buffers of immediate draws (at most 16); one is written once per
    // frame, unless more draws than that come between two presents.
    struct StreamBuffer {
        GLuint vbo = 0;
        size_t capacity = 0;   // bytes
        uint64_t usedFrame = 0;  // `frame` of its last use
    };
    std::vector<StreamBuffer> streamBuffers;
    // Vertex blocks drawn by drawUserKept, by the caller's content key.
    struct KeptBlock {
        uint64_t key = 0;
        GLuint vbo = 0;
        uint32_t format = 0, vertices = 0;
        size_t capacity = 0;  // bytes of storage
        uint64_t usedFrame = 0;
    };
    std::vector<KeptBlock> keptBlocks;
    GLuint streamIbo = 0;         // 0, 1, 2, ... for the batch (see flush())
    uint32_t streamIboCount = 0;  // indices in streamIbo
    GLuint samplers[2] = {0, 0};

    FixedState state;
    GlStateCache gl;  // what GL holds

    // Immediate-draw batch.
    std::vector<uint8_t> batch;
    uint32_t batchFormat = 0, batchStride = 0, batchVertices = 0;
    GLenum batchMode = 0;

    std::unordered_map<const MeshBuffer*, GpuMesh> meshes;
    // Draw orders of meshes forgotten or rebuilt, for buildMeshDrawOrder.
    std::deque<MeshDrawOrder> retiredOrders;
    std::set<GlTexture*> textures;
    std::set<GlDepthSurface*> depthSurfaces;

    bool lost = false;
    bool contextReset = false;  // the GPU really reset: reset() needs a new context
    int injectLostPresents = 0;
    int injectResetFailures = 0;
    GfxResult injectResetResult = GfxResult::InvalidCall;
    uint64_t drawCalls = 0;
    uint64_t frame = 0;
    // Set between beginDigest() and endDigest(): clears and draws only fold
    // into it (device_digest.cpp) and nothing reaches GL.
    std::unique_ptr<DigestRun, DigestRunDeleter> digest;
    // Primitives drawn since the last glFlush; see queued().
    uint64_t unflushedPrimitives = 0;

    ~Impl();

    // gl_context.cpp: the SDL (window) or EGL (headless) context.
    bool createContext(int attempt, std::string* error);
    bool createHeadlessContext(std::string* error);
    // With the new context current: entry points, the shadow forgotten, info.
    bool loadContext(gl::ProcLookup lookup, bool robust, std::string* error);
    void destroyContext();
    void makeCurrent();
    void swapWindow();

    // device_context.cpp
    bool createGlObjects(std::string* error);
    void destroyGlObjects();
    bool createBackBuffer(std::string* error);
    // The window's framebuffer has the size, depth and stencil the back buffer
    // needs and nothing asks for an offscreen one.
    bool windowCanBeBackBuffer();
    void destroyBackBuffer();
    void invalidateDefaultPool();

    // device_state_apply.cpp
    void applyState();
    // render_target.cpp
    bool bindTarget();
    // device_stream.cpp
    void flush();
    void appendImmediate(Primitive type, uint32_t count, const uint8_t* vertices, uint32_t stride);
    // gpu_mesh.cpp
    void drawMesh(const MeshBuffer& mesh, uint32_t subset);
    // True when a draw of `g` under the current state comes out the same
    // whatever the order of its triangles (see drawMesh).
    bool orderFree(const GpuMesh& g) const;
    void drawEdges(const MeshBuffer& mesh, uint32_t argb);
    GpuMesh* prepareMesh(const MeshBuffer& mesh);
    void deleteGpuMesh(GpuMesh& g);
    // device_stream.cpp
    // Points the stream vertex array at `buffer` in `format` (and sets the
    // constant values of the absent elements); the array must be bound.
    void setupStreamAttributes(uint32_t format, uint32_t stride, GLuint buffer);
    // render_target.cpp
    int targetWidth() const;
    int targetHeight() const;
    // The window's framebuffer is the target: GL rows run bottom-up there.
    bool targetIsWindow() const { return direct && !renderTarget; }
    // GL's y of the top-down rectangle (y, height) in the current target.
    int glRowOf(int y, int height) const { return targetIsWindow() ? bbHeight - y - height : y; }
    void resolveBackBuffer();
    // Copies the back buffer into the window's back buffer, rows flipped
    // (present() then swaps).
    void copyToWindow();
    // Counts a GL draw of `primitives` and hands the queued work to the
    // rasteriser once enough has gathered, so that a software rasteriser's
    // threads shade the first part of a frame while the rest is still being
    // set up (they would otherwise start only at present).
    void queued(uint64_t primitives);
    // One GL draw of `count` vertices or indices (32-bit) from `first`,
    // counted in drawCalls and queued().
    void drawList(GLenum mode, uint32_t first, uint32_t count, bool indexed);
    // Draws `vertices` vertices at `data` in the batch's format and primitive.
    void drawStream(const uint8_t* data, size_t bytes, uint32_t vertices);
    // Puts `bytes` at `data` into a stream buffer, left bound to GL_ARRAY_BUFFER:
    // one this frame has not used when there is one.
    GLuint uploadStream(const uint8_t* data, size_t bytes);
    // Deletes stream buffers unused for 120 frames, or all of them, and kept
    // blocks not drawn in the last 2 frames (or all).
    void releaseStreamBuffers(bool all);
    // Draws `vertices` vertices of list mode `mode` from `vbo` in `format`.
    void drawFromBuffer(GLuint vbo, uint32_t format, GLenum mode, uint32_t vertices);
    void drawKept(Primitive type, uint32_t count, const uint8_t* data, uint64_t key);

    // device_digest.cpp: fold a clear or draw of the current state into `digest`.
    void digestState(DigestKind kind);
    void digestClear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil);
    void digestImmediate(Primitive type, uint32_t count, const uint8_t* vertices, uint32_t stride);
    void digestKept(Primitive type, uint32_t count, uint64_t key);
    void digestMesh(DigestKind kind, const MeshBuffer& mesh, uint32_t value);

    // texture.cpp: called by textures and depth surfaces as they die or lose their storage.
    void forgetTexture(GlTexture* t);
    void forgetDepth(GlDepthSurface* d);
};

// The inside of a device, for the backend's white-box tests.
struct DeviceInternals {
    static GfxDevice::Impl& of(GfxDevice& device) { return *device.impl_; }
};

// device_shader.cpp: the fixed-function programs.
// Compiles the default state's program; false with the compiler's message.
bool buildDefaultProgram(GfxDevice::Impl& d, std::string* error);
// The program that copies the back buffer texture to the window; 0 on failure.
GLuint buildPresentProgram(GLint* topLocation, std::string* error);
// Deletes every program (their GL objects only while the context lives).
void destroyFixedPrograms(GfxDevice::Impl& d);
// Binds the program for the current state and this draw's vertex elements
// (`constantColor`: the colour attribute is one value for every vertex) and
// bound textures (0 = none per stage) and sends changed uniforms; false when
// that program cannot be built.
bool useFixedProgram(GfxDevice::Impl& d, bool preTransformed, bool hasColor, bool constantColor,
                     const GLuint* boundTex);

// GL objects of the textures (texture.cpp).
class GlTexture final : public GfxTexture {
public:
    static GlTexture* create(GfxDevice::Impl* dev, unsigned w, unsigned h, unsigned levels, uint32_t usage,
                             Pool pool);
    unsigned width() const override { return width_; }
    unsigned height() const override { return height_; }
    unsigned levels() const override { return levels_; }
    Pool pool() const override { return pool_; }
    uint32_t usage() const override { return usage_; }
    bool valid() const override { return valid_; }
    uint8_t* lock(uint32_t* pitch, bool readOnly) override;
    void unlock() override;

    GLuint glName() const { return tex_; }
    // Changes whenever the texels may have changed (creation, a write lock,
    // drawing into it, losing the GPU copy); unique across the process.
    uint64_t revision() const { return revision_; }
    void touch();
    // Every texel of level 0 has alpha 255, as far as the CPU copy shows (false
    // for render targets, whose texels only the GPU knows).
    bool opaque() const { return opaque_; }
    // Drops the GPU copy (device lost: Default pool; device gone: everything).
    void dropGpu(bool markInvalid);
    // Uploads the CPU copy again (Managed textures after a new context).
    bool upload();

private:
    GlTexture() = default;
    ~GlTexture() override;
    std::shared_ptr<DeviceLink> link_;
    unsigned width_ = 0, height_ = 0, levels_ = 1;
    Pool pool_ = Pool::Managed;
    uint32_t usage_ = 0;
    bool valid_ = true, locked_ = false, lockWrite_ = false;
    GLuint tex_ = 0;
    uint64_t revision_ = 0;
    bool opaque_ = false;
    std::vector<std::vector<uint8_t>> cpu_;  // every level; empty for render targets and Default
    std::vector<uint8_t> staging_;           // lock buffer of a Default texture
};

class GlDepthSurface final : public DepthSurface {
public:
    static GlDepthSurface* create(GfxDevice::Impl* dev, unsigned w, unsigned h);
    unsigned width() const override { return width_; }
    unsigned height() const override { return height_; }
    bool valid() const override { return rb_ != 0; }
    GLuint glName() const { return rb_; }
    void dropGpu();

private:
    GlDepthSurface() = default;
    ~GlDepthSurface() override;
    std::shared_ptr<DeviceLink> link_;
    unsigned width_ = 0, height_ = 0;
    GLuint rb_ = 0;
};

// The GL name a draw samples for a stage's texture: 0 for none, for a Scratch
// texture (CPU only) and for one that was lost with the device.
inline GLuint sampledName(const Texture* texture) {
    auto* t = static_cast<const GlTexture*>(texture);
    return (t && t->valid() && t->pool() != Pool::Scratch) ? t->glName() : 0;
}

// Box-filters level `src` (w x h, BGRA) into the next level (max(w/2,1) x max(h/2,1)).
void downsampleBox(const uint8_t* src, unsigned w, unsigned h, uint8_t* dst);

}  // namespace plat
