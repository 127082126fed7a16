// The material types: one row per shading technique a material file can choose.
//
// A material's `type` is a row index. The table is constant; its order and its
// names are part of the file format, and the techniques name the effect's
// techniques. Row 20's name begins with a line feed, so no file line can choose
// it: it exists for the renderer's built-in plain material.
#pragma once

#include <cstdint>

struct MaterialType {
    const char* name;          // the word a material file writes on its type line
    const char* technique;     // the effect technique that draws the type
    bool usesGpv;              // the material's gpv is given to the effect
    bool usesNormalMap;        // the file's NormalMap is loaded (otherwise never read)
    bool usesSpecularMap;      // the file's SpecularMap is loaded
    bool usesEmissiveMap;      // the file's EmissiveMap is loaded
    bool needsExtraTexture;    // the technique samples the application's extra texture
    bool needsTangent;         // per-vertex tangents needed
    bool needsSecondTexCoord;  // a second texture coordinate set needed
    bool lit;                  // false: fixed-pipeline mode draws it without lighting
    int32_t fixedCategory;     // fixed-pipeline baking: 0 standard, 1 character, 2 toon,
                               // 3 toon hair, 4 hair, 5 bright
};

constexpr int kMaterialTypeCount = 21;
extern const MaterialType MaterialTypeTable[kMaterialTypeCount];

// Fixed-pipeline categories of MaterialType::fixedCategory.
enum FixedCategory : int32_t {
    kFixedStandard = 0,
    kFixedCharacter = 1,
    kFixedToon = 2,
    kFixedToonHair = 3,
    kFixedHair = 4,
    kFixedBright = 5,
};

// The first row, from row 0 up, whose name equals `name` exactly (case-sensitive,
// whole string); -1 when none does or name is null.
int findMaterialType(const char* name);
