// One material read from a material definition file.
//
// The material pool owns every MaterialData the loader hands out; callers hold
// counted references and give them back through the pool. A fresh record has
// type -1 and no references. The numbers never change after loading, except
// that fixed-pipeline blending replaces specular and specularPower before the
// fixed-function material is built from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/device.h"  // plat::Material (a plain record; nothing of the device is called)
#include "platform/gfx/texture.h"

class RenderSystem;

struct MaterialData {
    int32_t type = -1;         // row of MaterialTypeTable; -1 = invalid or released
    float ambient = 0;         // multiplies the environment's ambient colours
    float specular[3] = {0, 0, 0};
    float specularPower = 0;   // follows specular: the two form the effect's 4-float "g_Specular"
    float gpv = 0;             // general-purpose value of some techniques ("g_GPV")
    plat::GfxTexture* diffuseMap = nullptr;
    plat::GfxTexture* normalMap = nullptr;
    plat::GfxTexture* specularMap = nullptr;
    plat::GfxTexture* emissiveMap = nullptr;
    plat::Material* fixedMaterial = nullptr;  // fixed-pipeline mode only; owned
    RenderSystem* owner = nullptr;            // whose texture pool holds the maps
};

static_assert(offsetof(MaterialData, specularPower) == offsetof(MaterialData, specular) + 3 * sizeof(float),
              "specular and specularPower are uploaded as one 4-float vector");

// Fills material.fixedMaterial (allocating it when absent) from the record and
// its type's fixed category. Does nothing for a material without a valid type.
void buildFixedMaterial(MaterialData& material);

// Gives the maps back (to the owner's texture pool or directly), frees the
// fixed-function material and sets type to -1. The record itself stays; the
// material pool deletes it afterwards. Safe to repeat.
void releaseMaterialData(MaterialData& material);
