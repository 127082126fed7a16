// The fixed-function material of a material record: a neutral white surface with
// the file's ambient factor and specular, then adjusted by the type's category so
// that characters, toon shading and hair keep some of their look without shaders
// (softer diffuse with a little self-light; brighter, tighter highlights on toon;
// a very tight highlight on hair).
#include "material_data.h"

#include "render/material_types.h"

void buildFixedMaterial(MaterialData& m) {
    if (m.type < 0 || m.type >= kMaterialTypeCount) return;
    if (!m.fixedMaterial) m.fixedMaterial = new plat::Material();
    plat::Material& f = *m.fixedMaterial;
    f.diffuse = {1, 1, 1, 1};
    f.ambient = {m.ambient, m.ambient, m.ambient, 1};
    f.specular = {m.specular[0], m.specular[1], m.specular[2], 1};
    f.emissive = {0, 0, 0, 1};
    f.power = m.specularPower;

    auto setRgb = [](plat::Color4& c, float v) { c.r = c.g = c.b = v; };
    switch (MaterialTypeTable[m.type].fixedCategory) {
    case kFixedCharacter:
        setRgb(f.emissive, 0.1f);
        setRgb(f.diffuse, 0.9f);
        break;
    case kFixedToon:
    case kFixedToonHair:
        setRgb(f.emissive, 0.5f);
        setRgb(f.diffuse, 0.6f);
        f.specular.r *= 1.2f;
        f.specular.g *= 1.2f;
        f.specular.b *= 1.2f;
        f.power *= 2.5f;
        break;
    case kFixedHair:
        setRgb(f.emissive, 0.1f);
        setRgb(f.diffuse, 0.8f);
        f.power *= 8.0f;
        break;
    default:  // standard and bright keep the record's values
        break;
    }
}
