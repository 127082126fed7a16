// Reading and writing DirectX .x mesh files.
//
// The reader accepts the text, binary (32- and 64-bit floats) and MSZIP-compressed
// encodings of format versions 0302 and 0303, flattens Frame hierarchies (applying
// each FrameTransformMatrix; normals and tangents by the inverse transpose) and
// merges every Mesh it finds into one MeshBuffer, concatenating materials and
// offsetting attributes. The declaration holds what the file carries.
// Tangents and binormals follow the frame matrix itself (they lie in the
// surface), normals its inverse transpose; both are renormalised.
//
// Texture file names: in the text encoding "\\" and "\"" inside a string stand
// for one backslash and one quote (the writer escapes both); any other backslash
// is kept as written.
//
// Failure policy: any malformed, truncated or hostile input returns false with a
// one-line reason; counts are checked against what is left of the input before
// anything is allocated, and nesting depth is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh_buffer.h"

namespace plat {

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

// The lighting material of one subset.
struct MaterialColors {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
};

// One material as a .x file gives it: colours and the texture file name exactly as
// written (hasTextureFile false when the file gave none).
struct XMaterial {
    MaterialColors colors;
    bool hasTextureFile = false;
    std::string textureFile;
};

enum class XFormat { Text, Binary };

struct XMeshData {
    std::unique_ptr<MeshBuffer> mesh;
    XFormat format = XFormat::Text;    // the encoding the file was read from (compressed binary counts as Binary)
    std::vector<XMaterial> materials;  // at least one after a successful load
    std::vector<uint32_t> adjacency;   // 3 per face when the file carried it, else empty
};

// Loads a whole .x file. options: kMeshManaged and friends; 32-bit indices are
// chosen automatically when the mesh has more than 65535 vertices. On failure
// returns false, leaves `out` empty and puts a one-line reason in `error`.
bool loadXFile(const char* path, uint32_t options, XMeshData& out, std::string& error);
bool loadXMemory(const uint8_t* data, size_t size, uint32_t options, XMeshData& out, std::string& error);

// Writes mesh, materials (file names exactly as given) and adjacency (3 per face,
// or null) in the chosen encoding. Reading the result back gives the same
// declaration (packed, POSITION 0 first), vertex bytes, indices, attributes,
// materials and adjacency; a material's ambient colour is not part of the format
// and reads back as (0, 0, 0, 1). Refuses (false, reason) a mesh without a FLOAT3
// POSITION 0, an index >= vertex count, an attribute >= materialCount (or != 0
// when materialCount is 0) and an adjacency entry >= face count. The file is written to a temporary name beside
// the target and renamed over it, so a failure never leaves a half-written file.
bool saveXFile(const char* path, const MeshBuffer& mesh, const uint32_t* adjacency, const XMaterial* materials,
               uint32_t materialCount, XFormat format, std::string& error);
bool saveXMemory(std::vector<uint8_t>& out, const MeshBuffer& mesh, const uint32_t* adjacency,
                 const XMaterial* materials, uint32_t materialCount, XFormat format, std::string& error);

// Writes `size` bytes to a temporary file beside `path` and renames it over
// `path` (a file replaced keeps its mode), so a failure never leaves a
// half-written file or harms an existing one. False with a one-line reason.
bool writeFileReplacing(const char* path, const void* data, size_t size, std::string& error);

}  // namespace plat
