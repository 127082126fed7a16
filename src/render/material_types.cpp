// The constant material type table and its name lookup (exact, case-sensitive,
// first match from row 0).
#include "material_types.h"

#include <cstring>

// clang-format off
const MaterialType MaterialTypeTable[kMaterialTypeCount] = {
    //  name            technique          gpv    normal specul emissv extra  tangnt 2nd uv lit    category
    {"StdSimple",     "T_Std_Simple",    false, false, false, false, false, false, false, true,  0},
    {"StdMid",        "T_Std_Mid",       false, true,  false, false, false, true,  false, true,  0},
    {"StdMid+",       "T_Std_MidP",      false, true,  true,  false, false, true,  false, true,  0},
    {"StdFull",       "T_Std_Full",      false, true,  true,  true,  false, true,  false, true,  0},
    {"CharSimple",    "T_Char_Simple",   true,  false, false, false, false, false, false, true,  1},
    {"CharMid",       "T_Char_Mid",      true,  true,  false, false, false, true,  false, true,  1},
    {"CharMid+",      "T_Char_MidP",     true,  true,  true,  false, false, true,  false, true,  1},
    {"CharFull",      "T_Char_Full",     false, true,  true,  true,  false, true,  false, true,  1},
    {"MapSimple",     "T_Map_Simple",    false, false, false, false, true,  false, true,  true,  0},
    {"MapMid",        "T_Map_Mid",       false, true,  false, false, true,  true,  true,  true,  0},
    {"MapMid+",       "T_Map_MidP",      false, true,  true,  false, true,  true,  true,  true,  0},
    {"MapFull",       "T_Map_Full",      false, true,  true,  true,  true,  true,  true,  true,  0},
    {"Toon",          "T_Toon",          true,  false, true,  true,  false, false, false, true,  2},
    {"ToonHair",      "T_ToonHair",      true,  false, false, false, false, false, false, true,  3},
    {"Toon2",         "T_Toon2",         true,  false, true,  true,  false, false, false, true,  2},
    {"ToonHair2",     "T_ToonHair2",     true,  true,  false, true,  false, true,  false, true,  3},
    {"Hair",          "T_Hair",          true,  false, true,  false, false, false, false, true,  4},
    {"Hair2",         "T_Hair2",         true,  true,  true,  false, false, true,  false, true,  4},
    {"Plain",         "T_Plain",         false, false, false, false, false, false, false, false, 0},
    {"PlainBright",   "T_PlainBright",   true,  false, false, false, false, false, false, false, 5},
    {"\n_PlainOCR",   "T_PlainOCR",      false, false, false, false, false, false, false, true,  0},
};
// clang-format on

int findMaterialType(const char* name) {
    // A null name returns -1 at once, so strcmp is never handed a null pointer, and callers see
    // the same -1 as for a name that matches no row.
    if (!name) return -1;
    // The scan starts at row 0 and returns the first exact match, so if two rows shared a name the
    // later one could never be chosen. The returned index becomes MaterialData::type, and the
    // renderer uses it to index the techniques that lookUpHandles stores in this same table order.
    // Row 20 matches only a name passed with its leading line feed, as RenderSystem::initialize
    // does for the plain material.
    for (int i = 0; i < kMaterialTypeCount; ++i)
        if (std::strcmp(MaterialTypeTable[i].name, name) == 0) return i;
    // No row matched. The loader reports this as an unknown type, and applyMaterial and
    // techniqueFor treat -1 as out of range and fall back to the default material.
    return -1;
}
