// The renderer's half of "Material Info": one line per material definition.
#pragma once

#include <string>
#include <vector>

struct MaterialData;

// "\n%d Type(%s) Ambient(%.3f) Specular(%.3f,%.3f,%.3f)+Pow(%.1f) GPV(%.3f)
// DiffuseMap(%s) NormalMap(%s) SpecularMap(%s) EmissiveMap(%s)\n": the type's
// name ("*INVALID*" for type -1 or out of range), the numbers, and "Valid" or
// "empty" per map. At most 1023 characters.
std::string formatMaterialData(const MaterialData& m, int index);

// The whole renderer listing: the heading, " [Fixed Pipeline Mode]\n" in that
// mode, then the override material, or each subset's definition ("\n%u
// NULL\n" for none).
std::string rendererMaterialInfo(bool fixedPipeline, bool overrideActive, const MaterialData* overrideMaterial,
                                 const std::vector<MaterialData*>& definitions, uint32_t materialCount);
