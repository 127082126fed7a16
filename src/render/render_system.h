// The render system: materials (pools, default textures, lost/reset of pooled
// textures; render_pools.cpp) and the renderer (render_system.cpp: the mode,
// the material effect and its uploads, transforms, lights, ambient, fog, the
// subset draw sequence).
//
// This holds what materials need: the mode (fixed pipeline or shaders), the
// texture and material pools with the four "#def_" default textures, the device
// lost/reset handling of pooled textures, and the seam that makes textures
// (TextureMaker). The renderer (effects, transforms, lights, applyMaterial, the
// screen effect and its targets) grows this same class; its initialize sets the
// mode and the texture maker, then calls createDefaultTextures, and its shutdown
// calls shutdownPools.
//
// Pool keys: a texture or material loaded from a file is pooled under
// WinUtil::canonicalKey of its name (absolute, lower case, "/"); the default
// textures under "#def_D", "#def_N", "#def_S", "#def_E". A key beginning with "#"
// is a Managed texture that survives a device reset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "mesh/mesh_obj.h"  // MaterialLender
#include "render/material_data.h"
#include "render/shared_resource_manager.h"
#include "platform/gfx/math3d.h"
#include "render/material_types.h"
#include "render/texture_maker.h"

namespace plat {
class Effect;
class GfxDevice;
class MeshBuffer;
struct EffectSource;
}  // namespace plat
struct Camera;
class MessageOutputInterface;

class RenderSystem : public MaterialLender {
public:
    class TexturePoolManager : public SharedResourceManagerBase<plat::GfxTexture*> {
    public:
        ~TexturePoolManager() override = default;

    protected:
        void destroyResource(plat::GfxTexture* texture) override;  // releases it
    };

    class MaterialPoolManager : public SharedResourceManagerBase<MaterialData*> {
    public:
        ~MaterialPoolManager() override = default;

    protected:
        void destroyResource(MaterialData* material) override;  // releaseMaterialData, then delete
    };

    RenderSystem() = default;
    // Clears the pools if shutdownPools was not called.
    ~RenderSystem() override;

    // Creates the four 8 x 8 default textures (one level, Managed) through the
    // texture maker and pools them in the order "#def_D", "#def_N", "#def_S",
    // "#def_E". False as soon as one cannot be made (no maker counts as that).
    bool createDefaultTextures();

    // Clears the material pool (each material gives its maps back), then the
    // texture pool (the default textures and whatever is still referenced).
    void shutdownPools();

    // Shader mode, device lost: the pooled file textures (keys not beginning with
    // "#") are unusable from now on until reset replaces them.
    void releasePooledTexturesOnLost();
    // Shader mode, device reset: reloads each pooled file texture from its file
    // (Default pool, full chain), in key order, and points every pooled
    // material's maps at the new texture (null when the file no longer loads).
    void reloadPooledTexturesOnReset();

    // Reads an image file (a regular file; `path` as it exists on disk) into a new
    // texture: a CPU texture for Scratch (fixed-pipeline maps, read by blending),
    // otherwise through the texture maker with a full mip chain. Null when the
    // file is missing, not an image, or the texture cannot be made.
    plat::GfxTexture* loadTextureFile(const std::string& path, plat::Pool pool);

    // ---- the renderer (render_system.cpp)

    // What the device's programmable stages can run, as versions 0xMMmm (2.0 is
    // 0x200). OpenGL 3.3 runs everything the material effect needs; tests put
    // other values into `capsForTest`.
    struct ShaderCaps {
        uint32_t pixelShaderVersion = 0x300;
        uint32_t vertexShaderVersion = 0x300;
        bool softwareVertexProcessing = false;
    };

    // Starts the renderer on `device` for a view of width x height pixels:
    // the mode, the shader checks, the material effect (resource 10002, or
    // 10003 with +QHDR) and its handles, the default textures and the built-in
    // materials, the lights. Messages go to `sink` (may be null) in the order
    // "Device is not supported: PixelShader 2.0", "Device is not supported:
    // VertexShader 1.1", "Failed to Create Material Shader\n\n%s" (or without
    // the compiler's text), "Failed to CreateDefaultTextures"; after any of
    // them everything made so far is released and the result is false (the
    // application then shows them under "RenderSystem initialize error" and
    // ends). False without a message when already initialised or without a
    // device. `useQhdr` is read here.
    bool initialize(bool fixedPipelineMode, plat::GfxDevice* device, int width, int height,
                    MessageOutputInterface* sink);
    // Releases the built-in materials' fixed-function records, the pools, the
    // effect; the renderer may be initialised again or destroyed. Must run
    // before the device goes (the destructor cannot release device objects).
    void shutdown();
    void setCamera(const Camera* cam) { camera = cam; }
    void setWorldMatrix(const plat::Mat4& world);
    // Shader mode: the camera's eye to "g_CamPos" (once per frame).
    void setCameraPosition();
    // Light 0 or 1 (others ignored): colour r, g, b, a and the direction it travels.
    void setLight(int index, const float colour[4], const float direction[3]);
    void setAmbient(const float ambient[4], const float ambient2[4]);
    // Linear range fog from `start` to `end` toward packed ARGB `colour`. With
    // end == start "g_FogInvDist" is infinite; nothing guards it.
    void setFog(float start, float end, uint32_t colour);
    // Prepares the device (fixed pipeline) or the effect (shader mode) for a
    // subset drawn with `m`; null or a material of type -1 uses defaultMaterial.
    // Shader mode uploads nothing when `m` is the material applied last and
    // forceMaterialApply is false.
    void applyMaterial(MaterialData* m);
    // The technique handle for m's type (defaultMaterial's for null or type -1).
    int techniqueFor(const MaterialData* m) const;
    // The draw sequence of one mesh: the world matrix, the extra texture, then
    // per subset i (0 .. subsetCount - 1) applyMaterial(materials[i]) (null
    // `materials` = all null) and the draw with the material's technique.
    void drawMesh(const plat::MeshBuffer& mesh, const plat::Mat4& world, plat::Texture* extraTexture,
                  uint32_t subsetCount, MaterialData* const* materials);
    // ---- "+QHDR": the screen effect, its targets and the frame steps
    // Step 8 of initialize: the screen effect (resource 10010), its handles and
    // fixed values, the blur parameters and the targets. Messages: "Failed to
    // Create Screen Shader\n\n%s" (or without the text), "Failed to Init
    // RenderTargets".
    bool createScreenEffect(MessageOutputInterface* sink);
    // The scene target (back buffer size), its depth and the two half targets
    // (sizes halved, rounded down); false at the first that cannot be made,
    // leaving the others for releaseRenderTargets.
    bool createRenderTargets();
    void releaseRenderTargets();
    void updateBlurParameters(float spread, float gpvScale);
    // The frame steps, in this order, when qhdr is set: draw the scene into the
    // scene target; add the bloom to it; copy it to the back buffer.
    void beginScene();
    void applyBloom();
    void presentScene();

    // Device lost / reset (called from the application's device callbacks).
    void onDeviceLost();
    void onDeviceReset();
    bool initialized() const { return device != nullptr; }

    // MaterialLender: a mesh gives a material reference back.
    // A material freed here stops being the one applied last: a new one
    // allocated at its address must not pass for it and skip its upload.
    void giveBack(MaterialData* material) override {
        materialPool.release(material);
        if (material == currentMaterial && !materialPool.holds(material)) currentMaterial = nullptr;
    }
    void retain(MaterialData* material) override { materialPool.retain(material); }

    bool fixedPipeline = false;  // fixed-pipeline mode: materials are baked into one texture
    bool shaderMode = true;      // not fixedPipeline
    TextureMaker* textureMaker = nullptr;  // not owned; set before anything is loaded

    TexturePoolManager texturePool;
    MaterialPoolManager materialPool;

    // The file each pooled file texture was read from (its real name; the key is
    // lower case), for reloading after a device reset.
    std::map<std::string, std::string> texturePaths;
    // Map image files read so far (statistics for tests and benchmarks).
    uint64_t mapFilesRead = 0;

    // ---- renderer state
    plat::GfxDevice* device = nullptr;  // null until initialize succeeds and after shutdown
    float viewWidth = 0, viewHeight = 0;
    float pixelSize[2] = {0, 0};  // 1 / viewWidth, 1 / viewHeight
    bool useQhdr = false;  // from the start-up configuration; read by initialize
    bool qhdr = false;     // "+QHDR" on (never in fixed-pipeline mode)
    plat::Effect* materialEffect = nullptr;  // owned; shader mode
    // Handles of the material effect's parameters (-1 when absent).
    struct Handles {
        int matWorld[4], matWIT[4], matWVP[4];
        int transformBlend, camPos, fogStart, fogInvDist, specular, lightAmbient, lightAmbient2;
        int lightDirR[2], lightColor[2];
        int texDiffuse, texNormal, texSpecular, texEmissive, texExtra, lightRim, gpv, outputColorRate;
    } handles{};
    int techniques[kMaterialTypeCount] = {};  // per MaterialTypeTable row
    const Camera* camera = nullptr;
    MaterialData* currentMaterial = nullptr;
    bool forceMaterialApply = false;
    uint32_t fixedLighting = 0;  // fixed pipeline: 0 lighting on, 1 off
    float ambientColor[4] = {0, 0, 0, 1}, ambientColor2[4] = {0, 0, 0, 1};
    float lightDirReversed[2][3] = {};
    float lightColor[2][4] = {};
    MaterialData defaultMaterial;
    MaterialData plainMaterial;
    // "+QHDR" screen effect and targets.
    plat::Effect* screenEffect = nullptr;  // owned
    struct ScreenHandles {
        int bright, hypochromic, blur, blurTexel, blurRadiate, qhdr, distortion;  // techniques
        int blurOffset, gpv, texMain, texSub;                                       // parameters
    } screenHandles{};
    plat::DepthSurface* backBufferDepth = nullptr;  // the device's depth surface at creation (null: its own)
    plat::GfxTexture* sceneTarget = nullptr;
    plat::DepthSurface* sceneDepth = nullptr;
    plat::GfxTexture* halfTargets[2] = {nullptr, nullptr};
    float blurOffset1[2] = {0, 0}, blurOffset2[2] = {0, 0};
    float screenGpv = 0;
    // Material uploads by applyMaterial in shader mode (tests: the upload-once rule).
    uint64_t materialUploads = 0;
    // Test seams: other shader capabilities, and another source of effects
    // (returns false for an unknown resource id).
    const ShaderCaps* capsForTest = nullptr;
    bool (*effectSourceForTest)(int resourceId, plat::EffectSource* out) = nullptr;

private:
    void applyFixedDeviceStates();
    bool failInitialize();
    std::unique_ptr<TextureMaker> ownTextureMaker_;
};

// The keys of the default textures.
constexpr const char* kDefaultDiffuseKey = "#def_D";
constexpr const char* kDefaultNormalKey = "#def_N";
constexpr const char* kDefaultSpecularKey = "#def_S";
constexpr const char* kDefaultEmissiveKey = "#def_E";

// A 4 x 4 texture (one level, Managed) with every texel `argb`; null when it
// cannot be made. "Set Gray ExtraTexture" uses 0xFF7F7F7F.
plat::GfxTexture* createSolidTexture(TextureMaker& maker, uint32_t argb);
