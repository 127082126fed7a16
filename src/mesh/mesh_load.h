// Loading a .x file into the mesh object and making it ready for the editor.
//
// loadMeshFile fills a PmMeshObj from a file: mesh, materials exactly as the file
// names them, and per material either a texture or a material definition. Then
// prepareLoadedMesh applies the editor's rules in a fixed order, each with its
// message: the 65535-vertex limit, the declaration scan, the standard layout with
// computed normals when normals or texture coordinates are missing, the cache
// rebuild and the validation report. The callers (the application, tests) supply
// the device work and the message boxes through the small seams below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mesh_cache.h"
#include "mesh_obj.h"

// Creates a texture from an image file (the full path); null when it fails.
using TextureFileLoader = std::function<plat::Texture*(const std::string& fullPath)>;
// Reads a material definition file for material i (the full path), collecting
// its messages; null when it fails. Unset: material definitions are not read.
using MaterialFileLoader = std::function<MaterialData*(const std::string& fullPath, std::vector<std::string>* messages)>;
// Shows one message box and waits for it.
using MessageBoxFn = std::function<void(const char* text, const char* caption)>;

// Fills obj from the file at `path`. Texture or material files that fail add a
// line to `messages` (may be null) and do not fail the load. False, with obj
// empty, when the file cannot be read or gives no materials; `error` says why.
bool loadMeshFile(PmMeshObj& obj, const char* path, const TextureFileLoader& textures,
                  const MaterialFileLoader& materials, std::vector<std::string>* messages, std::string* error = nullptr);

// The editor's flags for a loaded mesh.
struct LoadedMeshFlags {
    bool hasTangent = false;
    bool hasSecondTexCoord = false;
};

// The steps after the file was read: vertex limit ("too many vertices", the mesh
// is then cleared and false returned), unsupported data, added normals and
// texture coordinates, cache rebuild with a new scale, validation report.
bool prepareLoadedMesh(PmMeshObj& obj, MeshCache& cache, LoadedMeshFlags& flags, const MessageBoxFn& show);
