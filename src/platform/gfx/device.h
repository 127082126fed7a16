// GfxDevice: a fixed-function graphics device on OpenGL 3.3 core.
//
// The application computes everything in the conventions of a left-handed,
// row-vector, depth 0..1 pipeline with the top-left pixel at (0, 0) whose centre
// is the integer coordinate (0, 0). The device translates: clip depth to GL's
// range, the half-pixel difference of pixel centres, clockwise front faces, and
// images whose row 0 is the top row (textures, render targets, the back buffer,
// and read backs all agree on it).
//
// The back buffer (colour, depth 24 + stencil 8 or depth 16, optionally 4x
// multisampled) is the window's own framebuffer when it can be, drawn with the
// clip origin at the top, and present() only swaps; otherwise (multisampling,
// DeviceParams::offscreen, a headless device, a driver without clip control) it
// is an offscreen framebuffer that present() copies to the window. Either way
// readPixels() reads the back buffer, top row first, before present(); after
// it, what the driver kept (see README.md). A headless device (createHeadless)
// needs no window or X server: EGL's surfaceless platform, offscreen only.
//
// GL state is shadowed: the device knows what GL holds and issues a call only
// when a value changes; reset and device loss forget the shadow.
//
// Immediate draws (drawUser) are batched: consecutive draws with the same state,
// vertex format and primitive class (points, lines, triangles) go into one
// vertex stream and one GL draw. Any state, texture, transform or target change,
// a mesh draw, clear, present and readPixels flush the batch first.
//
// Lost device: present() returns DeviceLost when a robust context reports a GPU
// reset or when fault injection asks for it. From then on Default-pool objects
// are invalid, draws are ignored and present() keeps returning DeviceLost until
// reset() succeeds. reset() restores every state below to its default (as
// listed next to each enum) and keeps the creation parameters of the attempt
// that succeeded (e.g. 16-bit depth after the second attempt).
//
// GL entry points are loaded at creation through SDL_GL_GetProcAddress (or
// eglGetProcAddress when headless) into the device's own table (see gl_api.h):
// no link-time dependence on a particular libGL, and a missing entry point
// fails creation with its name.
//
// Single-threaded: every call on the thread that created the device, with its
// context current (the device makes it current at creation and reset).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/math3d.h"
#include "platform/gfx/texture.h"

namespace plat {

class MeshBuffer;

// ---------------------------------------------------------------- values

// Colour as four floats 0..1.
struct Color4 {
    float r = 0, g = 0, b = 0, a = 0;
};

// Packed ARGB (alpha in the top byte) from four floats, each clamped to [0, 1],
// times 255, truncated toward zero (the application's packColor rule).
uint32_t packArgb(float r, float g, float b, float a);

// Result codes of reset() and present(). Ok is 0.
enum class GfxResult : int {
    Ok = 0,
    DeviceLost,           // present: the device is lost; call reset()
    DeviceNotReset,       // reset not possible yet (not used by this backend)
    DriverInternalError,
    InvalidCall,
    OutOfVideoMemory,
    OutOfMemory,
    Unknown,              // any other failure
};

// The name shown to the user for a reset failure: "D3DERR_DEVICELOST",
// "D3DERR_DRIVERINTERNALERROR", "D3DERR_INVALIDCALL", "D3DERR_OUTOFVIDEOMEMORY",
// "E_OUTOFMEMORY", and "unknown return value!" for anything else (Ok included).
const char* gfxResultName(GfxResult r);

// Render states; each comment gives the value type and the default after
// creation and reset. Floats are passed as their bit patterns (setRenderStateF).
enum class RenderState : int {
    ZEnable = 0,          // bool; true
    ZFunc,                // Compare; LessEqual
    ZWriteEnable,         // bool; true
    CullMode,             // Cull; CullCCW (clockwise faces are the front)
    FillMode,             // Fill; Solid
    DepthBias,            // float, in depth units 0..1 added to each depth; 0
    SlopeScaleDepthBias,  // float, times the polygon's depth slope; 0
    Lighting,             // bool; true
    SpecularEnable,       // bool; false
    Ambient,              // packed ARGB global ambient; 0
    NormalizeNormals,     // bool; false
    ColorVertex,          // bool: a vertex colour replaces the material's diffuse when lit; true
    AlphaTestEnable,      // bool; false
    AlphaFunc,            // Compare; Always
    AlphaRef,             // 0..255 compared with alpha * 255; 0
    AlphaBlendEnable,     // bool; false
    SrcBlend,             // Blend; One
    DestBlend,            // Blend; Zero
    BlendOp,              // BlendOp; Add
    FogEnable,            // bool; false
    FogColor,             // packed ARGB (alpha ignored); 0
    FogStart,             // float, distance where fog begins; 0
    FogEnd,               // float, distance where fog is complete; 1
    RangeFogEnable,       // bool: distance from the eye (true) or view depth (false); false
    TextureFactor,        // packed ARGB used by the TFactor stage argument; 0xFFFFFFFF
    PointSize,            // float, side in pixels of the square each point of a PointList
                          // covers (centred on the point); 1
    Count
};

enum Compare : uint32_t {
    CmpNever = 1, CmpLess = 2, CmpEqual = 3, CmpLessEqual = 4,
    CmpGreater = 5, CmpNotEqual = 6, CmpGreaterEqual = 7, CmpAlways = 8,
};

// Culling of faces by their winding as seen on screen (y down).
enum Cull : uint32_t {
    CullNone = 1,  // draw both sides
    CullCW = 2,    // drop clockwise faces
    CullCCW = 3,   // drop counter-clockwise faces (the default: clockwise is front)
};

enum Fill : uint32_t { FillPoint = 1, FillWireframe = 2, FillSolid = 3 };

enum Blend : uint32_t {
    BlendZero = 1, BlendOne = 2, BlendSrcColor = 3, BlendInvSrcColor = 4,
    BlendSrcAlpha = 5, BlendInvSrcAlpha = 6, BlendDestAlpha = 7, BlendInvDestAlpha = 8,
    BlendDestColor = 9, BlendInvDestColor = 10,
};

enum BlendOpValue : uint32_t {
    BlendOpAdd = 1, BlendOpSubtract = 2, BlendOpRevSubtract = 3, BlendOpMin = 4, BlendOpMax = 5,
};

// Texture stage states (stages 0 and 1). Stage i output feeds stage i + 1 as
// "current"; a disabled stage ends the chain. Defaults: stage 0 colour =
// Modulate(Texture, Current), alpha = SelectArg1(Texture); stage 1 colour and
// alpha Disable with args Texture, Current; TexCoordIndex = the stage number.
// A stage whose texture is not bound (or invalid) reads opaque white as its
// texture argument, so Modulate with no texture passes the diffuse colour.
enum class StageState : int {
    ColorOp = 0,    // StageOp
    ColorArg1,      // StageArg
    ColorArg2,      // StageArg
    AlphaOp,        // StageOp
    AlphaArg1,      // StageArg
    AlphaArg2,      // StageArg
    TexCoordIndex,  // which texture coordinate set of the vertex (0 or 1)
    Count
};

enum StageOp : uint32_t {
    OpDisable = 1, OpSelectArg1 = 2, OpSelectArg2 = 3, OpModulate = 4, OpModulate2x = 5,
    OpModulate4x = 6, OpAdd = 7,
};

enum StageArg : uint32_t {
    ArgDiffuse = 0,  // the lit (or vertex) colour
    ArgCurrent = 1,  // the previous stage's result (diffuse for stage 0)
    ArgTexture = 2,  // the stage's texture sample
    ArgTFactor = 3,  // RenderState::TextureFactor
};

// Sampler states per stage. Defaults: Linear, Linear, None (no mips), Wrap, Wrap.
enum class SamplerState : int { MinFilter = 0, MagFilter, MipFilter, AddressU, AddressV, Count };

enum Filter : uint32_t { FilterNone = 0, FilterPoint = 1, FilterLinear = 2 };
enum Address : uint32_t { AddressWrap = 1, AddressMirror = 2, AddressClamp = 3 };

enum class TransformKind : int { World = 0, View, Projection, Count };  // identity by default

// A directional light. `direction` is the way the light travels, in world
// space, not necessarily unit length.
struct Light {
    Color4 diffuse{1, 1, 1, 1};
    Color4 specular{0, 0, 0, 0};
    Color4 ambient{0, 0, 0, 0};
    Vec3 direction{0, 0, 1};
};

// Surface colours for lighting: colour = emissive + ambient * (global ambient +
// light ambients) + diffuse * sum(light diffuse * max(N.L, 0)), alpha = diffuse
// alpha; plus, with SpecularEnable, specular * sum(light specular * (N.H)^power)
// added after the texture stages.
struct Material {
    Color4 diffuse{1, 1, 1, 1};
    Color4 ambient{0, 0, 0, 0};
    Color4 specular{0, 0, 0, 0};
    Color4 emissive{0, 0, 0, 0};
    float power = 0;
};

// Viewport in pixels of the current target (top-left origin) and depth range.
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

// Vertex layout of immediate draws: combine one position bit with any others.
// Elements follow in this order with no padding: position (3 floats, or 4 with
// kVtxPositionRhw: x, y in pixels, z depth 0..1, 1/w), normal (3 floats),
// colour (packed ARGB, bytes B, G, R, A), then 1 or 2 texture coordinate pairs.
// Pre-transformed vertices skip transforms, lighting and fog.
enum VertexFormatBits : uint32_t {
    kVtxPosition = 0x002,
    kVtxPositionRhw = 0x004,
    kVtxNormal = 0x010,
    kVtxColor = 0x040,
    kVtxTex1 = 0x100,
    kVtxTex2 = 0x200,
};
// Bytes per vertex of a format; 0 when it has no or two position bits.
uint32_t vertexFormatStride(uint32_t format);

enum class Primitive : int {
    PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6,
};

enum ClearFlags : uint32_t { kClearColor = 1, kClearDepth = 2, kClearStencil = 4 };

// ---------------------------------------------------------------- creation

struct DeviceParams {
    int width = 0, height = 0;  // back buffer size in pixels; 0 takes the window's drawable size
    bool vsync = false;         // false: present immediately (swap interval 0)
    bool multisample = false;   // 4 samples per pixel in the first attempt
    // Draw into an offscreen back buffer that present() copies to the window,
    // even when the window's own framebuffer could serve. Costs a full-window
    // copy per frame; keeps the back buffer readable after present() on drivers
    // that do not preserve the window's buffer across a swap.
    bool offscreen = false;
    // Test seam: bit (1 << n) makes attempt n (1..4) fail without trying.
    uint32_t failAttempts = 0;
    // Keep a shadow of GL's state and send only changed values. False sends
    // every state again before each draw (the same pixels, many more GL
    // calls): for tests that compare both and benchmarks that count the calls.
    bool shadowState = true;
};

// What creation settled on.
struct DeviceInfo {
    int attempt = 0;         // 1..4: which fallback attempt succeeded (1 = as requested)
    int depthBits = 0;       // 24 or 16
    int stencilBits = 0;     // 8 or 0
    int samples = 0;         // 0 or 4
    bool robust = false;     // the context reports GPU resets
    std::string renderer;    // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string version;     // GL_VERSION
};

class GfxDevice {
public:
    // Sets the SDL GL attributes the device wants (core 3.3, 8-bit RGBA, double
    // buffer); the same as plat::prepareGlWindowAttributes, which the window
    // library uses. Call after SDL_Init(SDL_INIT_VIDEO) and before creating the
    // window with SDL_WINDOW_OPENGL.
    static void prepareWindowAttributes();

    // A device on `sdlWindow` (an SDL_Window*, created with SDL_WINDOW_OPENGL).
    // Tries in order: (1) as asked with 24-bit depth + 8 stencil (+ 4x samples
    // when asked) on a robust context; (2) 16-bit depth, no multisampling;
    // (3) a plain context without the robustness and debug options; (4) Mesa's
    // software renderer (LIBGL_ALWAYS_SOFTWARE). The caller tells the user about
    // attempts 2..4 from info().attempt. Null with a reason in *error when all
    // fail or the window is null.
    static std::unique_ptr<GfxDevice> create(void* sdlWindow, const DeviceParams& params,
                                             std::string* error = nullptr);
    // A device without a window: an OpenGL 3.3 core context on EGL's
    // surfaceless platform (Mesa) drawing into an offscreen back buffer of
    // params.width x params.height (both required, 1..16384). present() ends
    // the frame without showing it; readPixels() reads the image. No fallback
    // attempts (info().attempt is 1); vsync is ignored. Null with a reason in
    // *error when EGL or the context is unavailable.
    static std::unique_ptr<GfxDevice> createHeadless(const DeviceParams& params, std::string* error = nullptr);
    ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    const DeviceInfo& info() const;
    // Parameters in force (changed by a fallback attempt; reused by reset()).
    const DeviceParams& params() const;
    int backBufferWidth() const;
    int backBufferHeight() const;
    // Created by createHeadless.
    bool headless() const;

    // ---- frame
    // Shows the back buffer in the window (swaps; copies it first when it is
    // offscreen); a headless device only ends the frame. DeviceLost as
    // described above; Ok otherwise. Resets nothing.
    GfxResult present();
    bool isLost() const;

    // Frame digests, for leaving a frame undrawn when it would look exactly
    // like the one on screen. Between beginDigest() and endDigest() the device
    // draws nothing: clear(), draws, drawSubset(), drawMeshEdges(), the font and
    // present() only fold what they would draw (all states in force, the
    // target, vertex bytes or kept blocks' keys, meshes and textures by address
    // and revision) into a 64-bit hash; readPixels() fails. endDigest() puts back the states and
    // targets of beginDigest() and returns the hash, never 0, or 0 when the
    // next present() would report a lost device (so that frame must be drawn).
    // Texture locks and mesh uploads in between are real. Typical use:
    //   device.beginDigest(); drawFrame(); uint64_t h = device.endDigest();
    //   if (h == 0 || h != shown) { drawFrame(); shown = h; }
    void beginDigest();
    uint64_t endDigest();
    bool digesting() const;
    // Makes the device usable again after a loss: recreates the back buffer
    // (and the GL context when the GPU really reset), re-uploads Managed
    // textures, and sets every state to its default. Default-pool objects stay
    // invalid; their owners create new ones. On failure the device stays lost.
    GfxResult reset();

    // Fault injection (tests and a debug key): the next `count` presents report
    // DeviceLost (0 turns it off). setFaultInjectLost(true) is count 1.
    void setFaultInjectLost(bool lost);
    void failNextPresents(int count);
    // The next `count` reset() calls fail with `result` without resetting.
    void failNextResets(int count, GfxResult result);

    // Fills the current viewport of the current target.
    void clear(uint32_t flags, uint32_t argb, float depth = 1.0f, uint32_t stencil = 0);

    // ---- state
    void setRenderState(RenderState s, uint32_t value);
    uint32_t getRenderState(RenderState s) const;
    void setRenderStateF(RenderState s, float value);  // float states by value
    float getRenderStateF(RenderState s) const;

    void setStageState(int stage, StageState s, uint32_t value);  // stage 0 or 1
    uint32_t getStageState(int stage, StageState s) const;
    void setSamplerState(int stage, SamplerState s, uint32_t value);
    uint32_t getSamplerState(int stage, SamplerState s) const;
    // Binds a texture (or none) to stage 0 or 1. The device holds no reference:
    // unbind (or let the device see the release) before the last release().
    void setTexture(int stage, Texture* texture);
    Texture* getTexture(int stage) const;

    void setTransform(TransformKind k, const Mat4& m);
    const Mat4& getTransform(TransformKind k) const;

    // Lights 0 and 1 (others are ignored). Both start disabled with Light{}.
    void setLight(int index, const Light& light);
    void lightEnable(int index, bool enable);
    bool isLightEnabled(int index) const;
    void setMaterial(const Material& m);
    const Material& getMaterial() const;

    // Viewport: the whole target by default and after every setRenderTarget.
    void setViewport(const Viewport& v);
    const Viewport& getViewport() const;

    // ---- drawing
    // Vertex format of drawUser (VertexFormatBits); kVtxPosition | kVtxColor by default.
    void setVertexFormat(uint32_t format);
    uint32_t getVertexFormat() const;
    // Draws `primitiveCount` primitives from user memory in the current format,
    // `stride` bytes apart (0 = the format's size). Ignored when the format is
    // invalid, the stride is smaller than the format, or the device is lost.
    void drawUser(Primitive type, uint32_t primitiveCount, const void* vertices, uint32_t stride = 0);
    // drawUser of a list (PointList, LineList or TriangleList, tightly packed
    // in the current format) whose bytes the caller keeps unchanged while
    // `contentKey` stays the same: a non-zero value naming exactly this
    // content (take it from a process-wide counter when the content is
    // rebuilt). The device keeps the vertices on the GPU under the key and
    // uploads nothing when the key was drawn before; a digest folds in the key
    // instead of the bytes. Same pixels as drawUser. Kept while drawn at least
    // once every 2 presents (at most 8 at a time); other types or strides
    // fall back to drawUser.
    void drawUserKept(Primitive type, uint32_t primitiveCount, const void* vertices, uint64_t contentKey);

    // Draws the faces of `mesh` whose attribute equals `subset`, with the
    // mesh's own declaration (POSITION, NORMAL, COLOR, TEXCOORD 0 and 1 by
    // usage; other elements ignored). The device keeps a GPU copy per mesh,
    // refreshed when mesh.revision() changes; faces with an index beyond the
    // vertex count are left out. Call forgetMesh before destroying the mesh.
    void drawSubset(const MeshBuffer& mesh, uint32_t subset);
    // FillWireframe with CullNone and no slope-scaled bias draws the edges
    // a-b, b-c, c-a of the subset's faces as lines, an edge two faces share
    // once: the pixels of polygon-mode lines except, rarely, the end pixel at
    // a vertex (the reverse line's), and several times faster on a software
    // rasteriser.

    // Draws the edges a-b, b-c, c-a of every face of `mesh` as lines in face
    // order, in the colour `argb`, with the current states and transforms:
    // the pixels drawUser(LineList) of those corners would give in the format
    // kVtxPosition | kVtxColor with the mesh's POSITION as the position,
    // except that an edge shared by two faces is drawn once, at its first
    // face (the reverse line differs only in its end pixels, so a pixel at a
    // silhouette vertex may be missing). The lines are kept on the GPU with
    // the mesh's copy; faces with an index beyond the vertex count are left
    // out; nothing is drawn for a mesh without POSITION.
    void drawMeshEdges(const MeshBuffer& mesh, uint32_t argb);
    // Drops the GPU copy of a mesh (harmless for a mesh never drawn).
    void forgetMesh(const MeshBuffer* mesh);

    // ---- resources
    // A texture of width x height texels with `levels` mip levels (0 = full
    // chain down to 1x1), texels zero. Null when a size is 0 or above 16384,
    // a render target asks for another pool, Default-pool creation happens
    // while the device is lost, or GL runs out of memory.
    GfxTexture* createTexture(unsigned width, unsigned height, unsigned levels, uint32_t usage,
                              Pool pool);
    // A Managed texture with a full mip chain from A8R8G8B8 texels (top row
    // first, `pitch` bytes per row); null as for createTexture.
    GfxTexture* createTextureFromPixels(unsigned width, unsigned height, const uint8_t* bgra, uint32_t pitch,
                                        unsigned levels = 0, Pool pool = Pool::Managed);
    DepthSurface* createDepthSurface(unsigned width, unsigned height);

    // Render target: a texture with kUsageRenderTarget, or null for the back
    // buffer. Depth surface: a DepthSurface, or null for the back buffer's own.
    // Both reset the viewport to the whole colour target.
    void setRenderTarget(GfxTexture* target);
    GfxTexture* getRenderTarget() const;
    void setDepthSurface(DepthSurface* depth);
    DepthSurface* getDepthSurface() const;

    // Copies the pixels (x, y, w, h) of the current render target into `out`,
    // top row first, 4 bytes per pixel B, G, R, A, w * 4 bytes per row.
    // False when the rectangle leaves the target or the device is lost.
    bool readPixels(int x, int y, int w, int h, uint8_t* out);

    // Number of GL draw calls issued since creation (for tests and benchmarks).
    uint64_t drawCallCount() const;
    // Number of GL calls of any kind issued by every device in the process
    // (for benchmarks and tests: take the difference around a frame).
    uint64_t glCallCount() const;

    struct Impl;

private:
    // The backend's own white-box access (device_impl.h), for its tests.
    friend struct DeviceInternals;
    GfxDevice();
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
