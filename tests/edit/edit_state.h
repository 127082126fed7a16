// The editor's state for the Edit tests, fuzzers and benchmarks (no test
// framework needed).

// Puts a mesh into the editor's mesh object as a load would leave it with one
// plain material. The caller rebuilds the working copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "edit/edit_context.h"
#include "mesh/mesh_obj.h"
#include "platform/mesh/mesh_buffer.h"

inline void adoptMesh(PmMeshObj& obj, std::unique_ptr<plat::MeshBuffer> mesh) {
    obj.mesh = std::move(mesh);
    obj.materialCount = 1;
    obj.materials.assign(1, {});
    obj.xMaterials.assign(1, {});
    obj.textures.assign(1, nullptr);
    obj.materialDefs.assign(1, nullptr);
}

// The editor's state for one test: mesh, working copy, flags, and the messages
// a command showed, as "caption: text". Not copyable (the context points into it).
struct EditSession {
    EditSession() = default;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    std::vector<std::string> messages;
    EditContext ctx{obj, cache, flags,
                    [this](const char* text, const char* caption) { messages.push_back(std::string(caption) + ": " + text); }};
};
