/*
 * Draws one viewer frame from a SceneState and presents it. drawScene clears and draws the
 * background and the mesh, either through the renderer hooks or the fixed-function path. It then
 * draws the 3D overlays (edges, normal and tangent vectors, axes) with lighting off, and the
 * screen overlays (vertex points and labels, the selection box, status text, menus) with depth
 * off. Each helper relies on the vertex format and states drawScene set before it and restores
 * what it changes. The vertex overlays keep their built vertex arrays in an OverlayCache and
 * rebuild them only when one of the inputs they depend on changes.
 */
#include "scene_draw.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mesh/color.h"
#include "render/simple_background.h"

using namespace plat;

namespace {

// The field order and size must match kLineFormat, since the device reads these arrays with that
// layout.
struct LineVertex {  // 3D overlays: position + colour, 16 bytes
    float x, y, z;
    uint32_t color;
};
// These are pre-transformed: x and y are client pixels, and rhw is 1.
struct ScreenVertex {  // screen overlays: pre-transformed + colour + uv, 28 bytes
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t kLineFormat = kVtxPosition | kVtxColor;
constexpr uint32_t kScreenFormat = kVtxPositionRhw | kVtxColor | kVtxTex1;

const uint32_t kSceneClearColor = packColor(0.06f, 0.08f, 0.1f, 1);
const uint32_t kHiddenEdgeColor = packColor(0.25f, 0.15f, 0.25f, 1);
const uint32_t kNormalBase = packColor(1, 0, 0, 1), kNormalTip = packColor(1, 0.5f, 0.5f, 1);
const uint32_t kTangentBase = packColor(0, 0.2f, 1, 1), kTangentTip = packColor(0.5f, 0.6f, 1, 1);
const uint32_t kSelectFill = packColor(0.2f, 0.4f, 0.8f, 0.2f), kSelectBorder = packColor(0.4f, 0.8f, 1, 0.75f);
const uint32_t kInfoText = packColor(1, 0.4f, 0.8f, 1), kInfoShadow = packColor(0, 0, 0, 0.75f);
constexpr uint32_t kStatusText = 0xFFFFFFFF, kStatusShadow = 0xFF000000, kWarningText = 0xFFFF0000;

// The grey material used when the Materials switch is off.
Material plainMaterial() {
    Material m;
    m.diffuse = {0.8f, 0.8f, 0.8f, 1};
    m.ambient = {0.25f, 0.25f, 0.25f, 1};
    m.specular = {0.3f, 0.3f, 0.3f, 1};
    m.emissive = {0, 0, 0, 1};
    m.power = 32;
    return m;
}

Material toDevice(const MaterialColors& c) {
    Material m;
    m.diffuse = {c.diffuse.r, c.diffuse.g, c.diffuse.b, c.diffuse.a};
    m.ambient = {c.ambient.r, c.ambient.g, c.ambient.b, c.ambient.a};
    m.specular = {c.specular.r, c.specular.g, c.specular.b, c.specular.a};
    m.emissive = {c.emissive.r, c.emissive.g, c.emissive.b, c.emissive.a};
    m.power = c.power;
    return m;
}

void drawAllSubsets(GfxDevice& d, const MeshObj& mesh) {
    for (uint32_t i = 0; i < mesh.materialCount; ++i) d.drawSubset(*mesh.mesh, i);
}

// Scenes without their own cache share one function-static cache, so such scenes rebuild each
// other's overlays.
OverlayCache& overlaysOf(const SceneState& s) {
    static OverlayCache shared;
    return s.overlays ? *s.overlays : shared;
}

// Floats are compared by their bits, so any change to the length, even 0 to −0, forces a rebuild.
uint64_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// FNV-1a over raw bytes: inputs that are matrices, compared by their bits.
uint64_t hashOf(const void* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    return h;
}

// The mesh buffer's revision: per-vertex edits write it beside the cache.
uint64_t meshRevision(const SceneState& s) { return s.mesh && s.mesh->mesh ? s.mesh->mesh->revision() : 0; }

// Key 0 means "never built", so the first call always rebuilds. After that the inputs must match
// byte for byte.
bool sameInputs(const OverlayCache::Lines& l, const uint64_t* inputs) {
    return l.key != 0 && std::memcmp(l.inputs, inputs, sizeof l.inputs) == 0;
}

void rebuilt(OverlayCache::Lines& l, const uint64_t* inputs) {
    // A single counter serves every cache, so each rebuild gets a fresh nonzero key that no
    // earlier build used.
    static uint64_t nextKey = 0;
    std::memcpy(l.inputs, inputs, sizeof l.inputs);
    l.key = ++nextKey;
}

void drawOverlay(const SceneState& s, Primitive type, uint32_t count, const OverlayCache::Lines& l) {
    if (count == 0) return;
    // Kept draws pass the key of the last rebuild, which changes only when the vertices do.
    if (s.keepOverlays)
        s.device->drawUserKept(type, count, l.vertices.data(), l.key);
    else
        s.device->drawUser(type, count, l.vertices.data());
}

void drawTextShadowed(Font& font, const char* text, TextRect rect, uint32_t flags, uint32_t color, uint32_t shadow) {
    TextRect sh = rect;
    // The shadow copy goes one pixel down and right and is drawn first, so the text sits on top of
    // it.
    sh.left += 1, sh.top += 1, sh.right += 1, sh.bottom += 1;
    font.drawText(text, -1, &sh, flags, shadow);
    font.drawText(text, -1, &rect, flags, color);
}

}  // namespace

// p = (10000 − count) / 10000, floored at 0. With 0 vertices p = 1 and the length is 12 × rate;
// with 5000, 0.5^8 × 10.5 + 1.5 ≈ 1.541 × rate; from 10000 up it is 1.5 × rate. Small meshes get
// long vectors.
float vectorLength(int vertexCount, float rate) {
    float p = float(vertexCount < 10000 ? 10000 - vertexCount : 0) * 0.0001f;
    float p2 = p * p, p4 = p2 * p2, p8 = p4 * p4;
    return (p8 * 10.5f + 1.5f) * rate;
}

bool projectToScreen(const Camera& camera, int clientWidth, int clientHeight, const Vec3& p, float* x, float* y) {
    const Mat4& v = camera.viewMatrix;
    // View-space z is computed on its own first, so points behind the eye are rejected before
    // projection. Points between the eye and the near plane still pass.
    float z = p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + v.m[3][2];
    if (z < 0) return false;
    Vec3 viewPoint{p.x * v.m[0][0] + p.y * v.m[1][0] + p.z * v.m[2][0] + v.m[3][0],
                   p.x * v.m[0][1] + p.y * v.m[1][1] + p.z * v.m[2][1] + v.m[3][1], z};
    Vec3 c = transformCoord(viewPoint, camera.projectionMatrix);
    *x = (c.x + 1) * 0.5f * float(clientWidth);
    *y = (c.y - 1) * -0.5f * float(clientHeight);
    return true;
}

bool isOutsideDepthRange(const SceneState& s) {
    // This reads the world matrix from the device, so the caller must have set it already, as
    // drawMesh does just before calling.
    const Mat4& w = s.device->getTransform(TransformKind::World);
    const Mat4& v = s.camera->viewMatrix;
    float r = s.mesh->boundingRadius * s.modelScale;
    float z = w.m[3][0] * v.m[0][2] + w.m[3][1] * v.m[1][2] + w.m[3][2] * v.m[2][2] + v.m[3][2];
    // The model origin's view depth is tested against the frustum widened by the bounding radius.
    // With far 2000 and r 10, the mesh is skipped once its origin is past 2010.
    return z > s.camera->farPlane + r || z < s.camera->nearPlane - r;
}

void fillScreenRect(GfxDevice& d, uint32_t argb, float ax, float ay, float bx, float by) {
    // The corners go round the rectangle in order, so a two-triangle fan covers it.
    const ScreenVertex quad[4] = {
        {bx, by, 0.5f, 1, argb, 0, 0}, {ax, by, 0.5f, 1, argb, 1, 0},
        {ax, ay, 0.5f, 1, argb, 1, 1}, {bx, ay, 0.5f, 1, argb, 0, 1},
    };
    d.drawUser(Primitive::TriangleFan, 2, quad, sizeof(ScreenVertex));
}

void drawScreenLine(GfxDevice& d, uint32_t argb, float ax, float ay, float bx, float by) {
    const ScreenVertex line[2] = {{ax, ay, 0.5f, 1, argb, 0, 0}, {bx, by, 0.5f, 1, argb, 1, 1}};
    d.drawUser(Primitive::LineList, 1, line, sizeof(ScreenVertex));
}

void drawMesh(const SceneState& s) {
    if (!s.meshLoaded || !s.mesh || !s.mesh->mesh) return;
    GfxDevice& d = *s.device;
    // Without a material renderer the mesh still shows, through the plain path.
    if (!s.useStandardPipeline && s.drawWithRenderer) {
        s.drawWithRenderer();
        return;
    }
    // Lighting is saved and restored around the mesh, because drawScene turns it off for the
    // overlays that follow.
    uint32_t lighting = d.getRenderState(RenderState::Lighting);
    d.setRenderState(RenderState::Lighting, 1);
    d.setTransform(TransformKind::World, s.worldMatrix);
    // Stage 1 modulates by the extra texture at double strength only when there are texture
    // coordinates for it. Stage 1 is disabled again afterwards.
    if (s.hasSecondTexCoord && s.extraTexture) {
        d.setStageState(1, StageState::ColorOp, OpModulate2x);
        d.setTexture(1, s.extraTexture);
    }
    const PmMeshObj& m = *s.mesh;
    if (s.view->materials && s.overrideActive) {
        // The override texture is used for every subset, while each subset keeps its own colours.
        d.setTexture(0, s.overrideTexture);
        for (uint32_t i = 0; i < m.materialCount; ++i) {
            d.setMaterial(toDevice(m.materials[i]));
            d.drawSubset(*m.mesh, i);
        }
    } else if (s.view->materials) {
        // Only this branch skips a mesh whose bounding sphere lies wholly outside the depth range.
        if (!isOutsideDepthRange(s)) {
            for (uint32_t i = 0; i < m.materialCount; ++i) {
                d.setTexture(0, m.textures[i]);
                d.setMaterial(toDevice(m.materials[i]));
                d.drawSubset(*m.mesh, i);
            }
        }
    } else {
        d.setMaterial(plainMaterial());
        d.setTexture(0, nullptr);
        drawAllSubsets(d, m);
    }
    if (s.hasSecondTexCoord) {
        d.setTexture(1, nullptr);
        d.setStageState(1, StageState::ColorOp, OpDisable);
    }
    d.setRenderState(RenderState::Lighting, lighting);
}

void drawEdges(const SceneState& s) {
    if (!s.meshLoaded || !s.cache || !s.mesh || !s.mesh->mesh) return;
    GfxDevice& d = *s.device;
    d.setTransform(TransformKind::World, s.worldMatrix);
    if (s.view->hiddenEdges) {
        // With ZFunc Greater and no depth writes, only the edge pixels behind the surface already
        // in the depth buffer show. This pass therefore has to run after drawMesh.
        d.setRenderState(RenderState::ZFunc, CmpGreater);
        d.setRenderState(RenderState::ZWriteEnable, 0);
        // Every face edge, shared ones twice, so each face's outline is complete;
        // the device keeps these lines with the mesh's GPU copy (the cache holds
        // the same positions and faces).
        d.drawMeshEdges(*s.mesh->mesh, kHiddenEdgeColor);
        d.setRenderState(RenderState::ZWriteEnable, 1);
        d.setRenderState(RenderState::ZFunc, CmpLessEqual);
    }
    if (s.view->edges) {
        // Culling is off so back-facing edges show too. The small negative bias pulls the wires
        // toward the eye so they win against the solid surface at equal depth.
        d.setRenderState(RenderState::FillMode, FillWireframe);
        d.setRenderState(RenderState::CullMode, CullNone);
        d.setRenderStateF(RenderState::DepthBias, -0.000005f);
        drawAllSubsets(d, *s.mesh);
        d.setRenderStateF(RenderState::DepthBias, 0);
        d.setRenderState(RenderState::CullMode, CullCCW);
        d.setRenderState(RenderState::FillMode, FillSolid);
        // Puts back the line format drawScene set, ready for the vector and axis overlays that
        // follow.
        d.setVertexFormat(kLineFormat);
    }
}

void drawVectors(const SceneState& s, float length) {
    if (!s.meshLoaded || !s.cache) return;
    GfxDevice& d = *s.device;
    const MeshCache& c = *s.cache;
    d.setTransform(TransformKind::World, s.worldMatrix);
    float a = length / s.modelScale;  // the same on-screen length whatever the model's zoom
    OverlayCache& oc = overlaysOf(s);
    auto draw = [&](OverlayCache::Lines& out, int which, uint32_t base, uint32_t tip) {
        // These are the cache's identity, its revision, the mesh buffer's revision, the vertex
        // array's address and size, the length's bits, both colours packed into one slot, and
        // which vector is drawn. A change in any of them rebuilds the lines.
        const uint64_t inputs[8] = {uint64_t(uintptr_t(&c)), c.revision, meshRevision(s),
                                    uint64_t(uintptr_t(c.vertexCache.data())), c.vertexCache.size(),
                                    bitsOf(a), uint64_t(base) << 32 | tip, uint64_t(which)};
        // Without keepOverlays the lines are rebuilt every frame.
        if (!s.keepOverlays || !sameInputs(out, inputs)) {
            // Each vertex gives one line: the base at its position and the tip a units along its
            // normal or tangent.
            out.vertices.resize(c.vertexCache.size() * 2 * sizeof(LineVertex));
            auto* lines = reinterpret_cast<LineVertex*>(out.vertices.data());
            for (const CachedVertex& v : c.vertexCache) {
                const float* n = which == 0 ? v.normal : v.tangent;
                *lines++ = {v.position[0], v.position[1], v.position[2], base};
                *lines++ = {v.position[0] + n[0] * a, v.position[1] + n[1] * a, v.position[2] + n[2] * a, tip};
            }
            rebuilt(out, inputs);
        }
        drawOverlay(s, Primitive::LineList, uint32_t(c.vertexCache.size()), out);
    };
    if (s.view->normals) draw(oc.normals, 0, kNormalBase, kNormalTip);
    // Tangent lines need tangents in the mesh, whatever the switch says.
    if (s.view->tangents && s.hasTangent) draw(oc.tangents, 1, kTangentBase, kTangentTip);
}

void drawAxisLines(GfxDevice& d) {
    // The negative ends have alpha 0, so with blending and the alpha test each axis fades out
    // toward −1. Red is x, green is y and blue is z.
    static const LineVertex kAxes[6] = {
        {-1, 0, 0, 0x00FF7F7F}, {1, 0, 0, 0xFFFF0000}, {0, -1, 0, 0x007FFF7F},
        {0, 1, 0, 0xFF00FF00},  {0, 0, -1, 0x007F7FFF}, {0, 0, 1, 0xFF0000FF},
    };
    d.drawUser(Primitive::LineList, 3, kAxes, sizeof(LineVertex));
}

void drawVertexPoints(const SceneState& s) {
    if (!s.meshLoaded || !s.cache) return;
    // One 6 x 6 square per vertex in front of the eye, all in one draw: a point
    // list with a point size of 6 covers the same pixels as a quad from
    // (x - 3, y - 3) to (x + 3, y + 3), at a sixth of the vertices and half the
    // rasteriser's primitives.
    const MeshCache& c = *s.cache;
    OverlayCache::Lines& out = overlaysOf(s).points;
    // Screen positions also depend on the world matrix, the camera matrices and the client size.
    // View and projection share one slot through their combined hashes.
    const uint64_t inputs[8] = {uint64_t(uintptr_t(&c)), c.revision, meshRevision(s),
                                uint64_t(uintptr_t(c.vertexCache.data())), c.vertexCache.size(),
                                hashOf(&s.worldMatrix, sizeof s.worldMatrix),
                                hashOf(&s.camera->viewMatrix, sizeof(Mat4)) ^
                                    hashOf(&s.camera->projectionMatrix, sizeof(Mat4)) * 3,
                                uint64_t(uint32_t(s.clientWidth)) << 32 | uint32_t(s.clientHeight)};
    if (!s.keepOverlays || !sameInputs(out, inputs)) {
        out.vertices.resize(c.vertexCache.size() * sizeof(ScreenVertex));
        auto* points = reinterpret_cast<ScreenVertex*>(out.vertices.data());
        size_t n = 0;
        for (const CachedVertex& v : c.vertexCache) {
            Vec3 p = transformCoord({v.position[0], v.position[1], v.position[2]}, s.worldMatrix);
            float x, y;
            // Vertices behind the eye are dropped, so the array is shrunk to the n that were kept.
            if (!projectToScreen(*s.camera, s.clientWidth, s.clientHeight, p, &x, &y)) continue;
            points[n++] = {x, y, 0.5f, 1, v.colour, 0, 0};
        }
        out.vertices.resize(n * sizeof(ScreenVertex));
        rebuilt(out, inputs);
    }
    if (out.vertices.empty()) return;
    GfxDevice& d = *s.device;
    // The point size is raised only for this draw and then restored to 1.
    d.setRenderStateF(RenderState::PointSize, 6.0f);
    drawOverlay(s, Primitive::PointList, uint32_t(out.vertices.size() / sizeof(ScreenVertex)), out);
    d.setRenderStateF(RenderState::PointSize, 1.0f);
}

void drawVertexInfo(const SceneState& s) {
    if (!s.meshLoaded || !s.cache || !s.font) return;
    int k = 0;
    for (const CachedVertex& v : s.cache->vertexCache) {
        if (!(v.flags & kVertexSelected)) continue;
        Vec3 p = transformCoord({v.position[0], v.position[1], v.position[2]}, s.worldMatrix);
        float x, y;
        if (!projectToScreen(*s.camera, s.clientWidth, s.clientHeight, p, &x, &y)) continue;
        float dx = x - float(s.mouseX), dy = y - float(s.mouseY);
        // Only selected vertices within 5 pixels of the cursor get a label. The negated test also
        // skips a NaN distance.
        if (!(std::sqrt(dx * dx + dy * dy) < 5.0f)) continue;
        char text[256];
        if (s.hasTangent)
            std::snprintf(text, sizeof text, "Pos(%.3f,%.3f,%.3f) Norm(%.2f,%.2f,%.2f) Tan(%.2f,%.2f,%.2f)",
                          v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2],
                          v.tangent[0], v.tangent[1], v.tangent[2]);
        else
            std::snprintf(text, sizeof text, "Pos(%.3f,%.3f,%.3f) Norm(%.2f,%.2f,%.2f)", v.position[0], v.position[1],
                          v.position[2], v.normal[0], v.normal[1], v.normal[2]);
        int ty = s.mouseY + 20 * k++;
        TextRect r;
        uint32_t flags = kTextNoClip;
        // In the right half of the window the label is right-aligned to end 10 pixels left of the
        // cursor; otherwise it starts 15 pixels right of it.
        if (s.mouseX > s.clientWidth / 2) {
            r = {0, ty, s.mouseX - 10, s.clientHeight};
            flags |= kTextRight;
        } else {
            r = {s.mouseX + 15, ty, s.clientWidth, s.clientHeight};
        }
        drawTextShadowed(*s.font, text, r, flags, kInfoText, kInfoShadow);
    }
}

void drawStatus(const SceneState& s) {
    if (!s.font) return;
    Font& f = *s.font;
    const int w = s.clientWidth, h = s.clientHeight, right = w - 10;
    auto left = [&](const char* text, int y, uint32_t color) {
        drawTextShadowed(f, text, {10, y, w, h}, kTextNoClip, color, kStatusShadow);
    };
    auto rightAligned = [&](const char* text, int y) {
        drawTextShadowed(f, text, {0, y, right, h}, kTextRight | kTextNoClip, kStatusText, kStatusShadow);
    };
    if (!s.meshLoaded) {
        left("empty", 10, kStatusText);
        return;
    }
    char line[1024];
    std::snprintf(line, sizeof line, "%s (x%.2f)", s.currentFileName.c_str(), double(s.modelScale));
    left(line, 10, kStatusText);
    std::snprintf(line, sizeof line, "Verts:%d Tris:%d %s%s", s.cache ? s.cache->vertexCount : 0,
                  s.cache ? s.cache->faceCount : 0, s.hasTangent ? "+Tangent " : "",
                  s.hasSecondTexCoord ? "+2ndTexCoord " : "");
    left(line, 30, kStatusText);
    if (!s.useStandardPipeline && !s.warnings.empty()) {
        // The size of 256 cuts the warnings to 255 characters.
        std::snprintf(line, 256, "%s", s.warnings.c_str());
        left(line, 50, kWarningText);
    }
    // The label says "Texture" on the standard path and "Material" under the renderer.
    if (s.overrideActive) rightAligned(s.useStandardPipeline ? "<Texture override>" : "<Material override>", 10);
    std::snprintf(line, sizeof line, "[%s]", s.modeName.c_str());
    rightAligned(line, 30);
}

void applySceneDeviceDefaults(GfxDevice& d) {
    // Stage 0 multiplies texture by diffuse for both colour and alpha. Stage 1's arguments are
    // preset so drawMesh only has to switch its ColorOp. Fragments with alpha below 3 are
    // discarded, and the rest blend over the frame by source alpha.
    d.setRenderState(RenderState::ZEnable, 1);
    d.setRenderState(RenderState::CullMode, CullCCW);
    d.setRenderState(RenderState::Lighting, 1);
    d.setRenderState(RenderState::SpecularEnable, 1);
    d.setRenderState(RenderState::Ambient, packArgb(0.2f, 0.2f, 0.2f, 1.0f));
    d.setRenderState(RenderState::AlphaTestEnable, 1);
    d.setRenderState(RenderState::AlphaFunc, CmpGreaterEqual);
    d.setRenderState(RenderState::AlphaRef, 3);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::DestBlend, BlendInvSrcAlpha);
    d.setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
    d.setRenderState(RenderState::BlendOp, BlendOpAdd);
    d.setRenderState(RenderState::NormalizeNormals, 1);
    d.setStageState(0, StageState::ColorOp, OpModulate);
    d.setStageState(0, StageState::ColorArg1, ArgTexture);
    d.setStageState(0, StageState::ColorArg2, ArgDiffuse);
    d.setStageState(0, StageState::AlphaOp, OpModulate);
    d.setStageState(0, StageState::AlphaArg1, ArgTexture);
    d.setStageState(0, StageState::AlphaArg2, ArgDiffuse);
    d.setStageState(1, StageState::ColorArg1, ArgTexture);
    d.setStageState(1, StageState::ColorArg2, ArgCurrent);
    d.setStageState(1, StageState::AlphaOp, OpDisable);
    for (int stage = 0; stage < 2; ++stage) {
        d.setSamplerState(stage, SamplerState::MagFilter, FilterLinear);
        d.setSamplerState(stage, SamplerState::MinFilter, FilterLinear);
        d.setSamplerState(stage, SamplerState::MipFilter, FilterLinear);
    }
}

GfxResult drawScene(const SceneState& s) {
    GfxDevice& d = *s.device;
    if (!s.useStandardPipeline && s.beginRendererScene) s.beginRendererScene();
    // Colour, depth and stencil are all cleared. The hidden-edge pass and the depth tests that
    // follow depend on a fresh depth buffer.
    d.clear(plat::kClearColor | plat::kClearDepth | plat::kClearStencil, kSceneClearColor, 1.0f, 0);
    if (s.background) s.background->drawBackground(s.camera->eyePosition, s.view->lightShape);

    if (s.view->surfaces) drawMesh(s);

    // Lighting is saved once for all the 3D overlays. It is turned off so the lines keep their
    // vertex colours, and stage 0's texture is unbound.
    uint32_t lighting = d.getRenderState(RenderState::Lighting);
    d.setVertexFormat(kLineFormat);
    d.setRenderState(RenderState::Lighting, 0);
    d.setTexture(0, nullptr);
    drawEdges(s);
    drawVectors(s, vectorLength(s.cache ? s.cache->vertexCount : 0, s.vectorLengthRate));
    if (s.view->axis) {
        d.setTransform(TransformKind::World, scaling(50, 50, 50));
        drawAxisLines(d);
    }
    // While orbiting, small axes mark the orbit centre, found the same way handleCameraMouse finds
    // it.
    if (s.middleButton) {
        const Camera& c = *s.camera;
        Vec3 centre = c.eyePosition + c.viewDirection * c.orbitDistance;
        d.setTransform(TransformKind::World, scaling(10, 10, 10) * translation(centre.x, centre.y, centre.z));
        drawAxisLines(d);
    }
    d.setRenderState(RenderState::Lighting, lighting);
    d.setRenderState(RenderState::FogEnable, 0);
    // With depth off, the screen overlays draw over everything.
    d.setRenderState(RenderState::ZEnable, 0);
    // The end hook runs after the 3D overlays, so the +QHDR bloom includes them but not the 2D
    // text.
    if (!s.useStandardPipeline && s.endRendererScene) s.endRendererScene();

    d.setTexture(0, nullptr);
    d.setVertexFormat(kScreenFormat);
    if (s.view->vertices) {
        drawVertexPoints(s);
        drawVertexInfo(s);
    }
    if (s.selectionDrag) {
        // min and max put the corners in order, so a drag in any direction gives the same
        // rectangle.
        float l = float(std::min(s.dragStartX, s.dragEndX)), r = float(std::max(s.dragStartX, s.dragEndX));
        float t = float(std::min(s.dragStartY, s.dragEndY)), b = float(std::max(s.dragStartY, s.dragEndY));
        fillScreenRect(d, kSelectFill, l, t, r, b);
        drawScreenLine(d, kSelectBorder, l, t, r, t);
        drawScreenLine(d, kSelectBorder, r, t, r, b);
        drawScreenLine(d, kSelectBorder, r, b, l, b);
        drawScreenLine(d, kSelectBorder, l, b, l, t);
    }
    drawStatus(s);
    if (s.drawMenus) s.drawMenus();

    // Fog and depth are turned back on for the next frame's 3D pass.
    d.setRenderState(RenderState::FogEnable, 1);
    d.setRenderState(RenderState::ZEnable, 1);
    return d.present();
}
