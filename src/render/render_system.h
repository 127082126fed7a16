// The render system: for now its material side only.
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
#include <string>

#include "mesh/mesh_obj.h"  // MaterialLender
#include "render/material_data.h"
#include "render/shared_resource_manager.h"
#include "render/texture_maker.h"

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

    // MaterialLender: a mesh gives a material reference back.
    void giveBack(MaterialData* material) override { materialPool.release(material); }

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
};

// The keys of the default textures.
constexpr const char* kDefaultDiffuseKey = "#def_D";
constexpr const char* kDefaultNormalKey = "#def_N";
constexpr const char* kDefaultSpecularKey = "#def_S";
constexpr const char* kDefaultEmissiveKey = "#def_E";

// A 4 x 4 texture (one level, Managed) with every texel `argb`; null when it
// cannot be made. "Set Gray ExtraTexture" uses 0xFF7F7F7F.
plat::GfxTexture* createSolidTexture(TextureMaker& maker, uint32_t argb);
