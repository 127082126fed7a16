// Releasing a material record: its maps go back where they came from.
//
// In shader mode every map came from the owner's texture pool (a file texture or
// a default). In fixed-pipeline mode a finished material holds only diffuseMap:
// either its own blended texture (released directly) or the pooled "#def_D"
// fallback of a failed blend (released through the pool). A record without an
// owner holds private references only.
#include "material_data.h"

#include "render/render_system.h"

static void releaseDirect(plat::GfxTexture*& t) { plat::safeRelease(t); }

void releaseMaterialData(MaterialData& m) {
    plat::GfxTexture** maps[4] = {&m.diffuseMap, &m.normalMap, &m.specularMap, &m.emissiveMap};
    if (m.owner) {
        RenderSystem::TexturePoolManager& pool = m.owner->texturePool;
        for (plat::GfxTexture** map : maps) {
            if (!*map) continue;
            // Fixed-pipeline maps other than a pooled fallback are the material's own.
            if (m.owner->fixedPipeline && !pool.holds(*map))
                releaseDirect(*map);
            else {
                pool.release(*map);
                *map = nullptr;
            }
        }
    } else {
        for (plat::GfxTexture** map : maps) releaseDirect(*map);
    }
    delete m.fixedMaterial;
    m.fixedMaterial = nullptr;
    m.type = -1;
}
