// The render system's pools: default textures, teardown, and pooled file textures
// across a device reset.
//
// Reset policy. The device makes Default-pool textures unusable when it is lost
// (they draw as unbound); it does not need them freed before its reset. So the
// pooled file textures stay alive, still referenced by their entries and by the
// materials, until the reset handler has made each replacement and pointed every
// material at it; only then is the old one released. No pointer ever dangles, a
// new texture can never reuse the address of one still to be matched, and a
// second loss before the reset releases nothing twice.
#include "render_system.h"

#include <sys/stat.h>

#include "mesh/color.h"
#include "render/cpu_texture.h"
#include "winutil/path.h"

void RenderSystem::TexturePoolManager::destroyResource(plat::GfxTexture* texture) {
    if (texture) texture->release();
}

void RenderSystem::MaterialPoolManager::destroyResource(MaterialData* material) {
    if (!material) return;
    releaseMaterialData(*material);
    delete material;
}

RenderSystem::~RenderSystem() { shutdownPools(); }

static plat::GfxTexture* makeSolid(TextureMaker& maker, uint32_t size, uint32_t argb) {
    uint8_t texels[8 * 8 * 4];
    for (uint32_t i = 0; i < size * size; ++i) {
        texels[i * 4 + 0] = uint8_t(argb);
        texels[i * 4 + 1] = uint8_t(argb >> 8);
        texels[i * 4 + 2] = uint8_t(argb >> 16);
        texels[i * 4 + 3] = uint8_t(argb >> 24);
    }
    return maker.createTexture(size, size, texels, size * 4, 1, plat::Pool::Managed);
}

plat::GfxTexture* createSolidTexture(TextureMaker& maker, uint32_t argb) { return makeSolid(maker, 4, argb); }

bool RenderSystem::createDefaultTextures() {
    struct Default {
        const char* key;
        float r, g, b, a;
    };
    // Mid grey diffuse; the flat tangent-space normal (0, 0, 1); grey specular
    // with a low exponent in alpha; neutral grey emission.
    static const Default defaults[4] = {{kDefaultDiffuseKey, 0.5f, 0.5f, 0.5f, 1.0f},
                                        {kDefaultNormalKey, 0.5f, 0.5f, 1.0f, 0.5f},
                                        {kDefaultSpecularKey, 0.5f, 0.5f, 0.5f, 0.0625f},
                                        {kDefaultEmissiveKey, 0.5f, 0.5f, 0.5f, 0.5f}};
    if (!textureMaker) return false;
    for (const Default& d : defaults) {
        if (texturePool.countOf(d.key) > 0) continue;
        plat::GfxTexture* t = makeSolid(*textureMaker, 8, packColor(d.r, d.g, d.b, d.a));
        if (!t) return false;
        texturePool.add(d.key, t);
    }
    return true;
}

void RenderSystem::shutdownPools() {
    materialPool.clear();
    texturePool.clear();
    texturePaths.clear();
}

plat::GfxTexture* RenderSystem::loadTextureFile(const std::string& path, plat::Pool pool) {
    // Regular files only: a name pointing at a device or a pipe must not be read.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    ++mapFilesRead;
    plat::Image image;
    std::string error;
    if (!plat::loadImageFile(path.c_str(), image, error)) return nullptr;
    if (pool == plat::Pool::Scratch) return CpuTexture::create(std::move(image), 1, pool);
    if (!textureMaker) return nullptr;
    return textureMaker->createTexture(image.width, image.height, image.texels.data(), image.width * 4, 0, pool);
}

static bool isFileKey(const std::string& key) { return key.empty() || key[0] != '#'; }

void RenderSystem::releasePooledTexturesOnLost() {
    // Nothing to free yet: see the reset policy above. The entries' textures are
    // not drawn from until reloadPooledTexturesOnReset replaces them.
}

void RenderSystem::reloadPooledTexturesOnReset() {
    for (auto& kv : texturePool.entries()) {
        if (!isFileKey(kv.first)) continue;
        plat::GfxTexture* old = kv.second.resource;
        auto path = texturePaths.find(kv.first);
        const std::string file = path != texturePaths.end() ? path->second : WinUtil::findFileIgnoringCase(kv.first);
        plat::GfxTexture* fresh = loadTextureFile(file, plat::Pool::Default);
        kv.second.resource = fresh;
        // A null old texture (an earlier reload failed) cannot be told apart from
        // the maps a material never had, so nothing is re-pointed for it.
        if (!old) continue;
        for (auto& m : materialPool.entries()) {
            MaterialData* mat = m.second.resource;
            if (!mat) continue;
            for (plat::GfxTexture** map : {&mat->diffuseMap, &mat->normalMap, &mat->specularMap, &mat->emissiveMap})
                if (*map == old) *map = fresh;
        }
        old->release();
    }
}
