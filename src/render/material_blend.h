// Fixed-pipeline material baking: a material's four maps and a fixed lighting
// composed into one texture.
#pragma once

struct MaterialData;
class RenderSystem;

// Composes the material's scratch maps (CPU textures, as the loader reads them
// in fixed-pipeline mode) into one A8R8G8B8 texture with a full mip chain, made
// through the render system's texture maker in the Managed pool (keepManaged) or
// the Default pool, and makes it the material's diffuseMap, owned by the material
// alone. The other maps are released and set null in every case. specular and
// specularPower are replaced by what the lighting used. False when the size is
// too large or the texture cannot be made (the maps are released, diffuseMap null).
bool blendMaterialTextures(RenderSystem& renderSystem, MaterialData& material, bool keepManaged);
