// Undo and redo of the commands that change the mesh, its materials or the
// vertex data.
//
// A MeshState is everything such a command can change: the mesh buffer, the
// per-subset materials, textures and file names, the working copy (selection
// bits included) with the scale, the two layout flags and the extra texture.
// Before a command runs the application captures a copy (captureMeshState:
// one clone of the buffer and the arrays, textures shared by reference count);
// when the command reports a change the copy goes on the undo stack. Undo and
// redo exchange the live state with a stored one (exchangeMeshState: pointer
// and vector swaps, nothing copied), so stepping through the history costs no
// more than the GPU refresh of the mesh that comes back.
//
// Commands that only rewrite vertex data in place (the per-vertex normal and
// tangent commands) keep a smaller state: the vertex bytes and the working
// copy's vertex records (captureVertexState). Undoing it swaps just those back,
// which is exact because the history is linear: when such a step is undone,
// everything else is as the command left it, which is as it found it.
//
// Limits: at most kMaxSteps undo steps and kMaxBytes of stored states (undo and
// redo together); the oldest undo steps go first. A new change empties the redo
// stack. Entries hold no GPU resources: the application forgets the GPU copy of
// every mesh that leaves the view.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mesh/mesh_cache.h"
#include "mesh/mesh_obj.h"

struct MeshState {
    MeshState() = default;
    MeshState(const MeshState&) = delete;
    MeshState& operator=(const MeshState&) = delete;
    // Moves hand the texture references over; the source is left empty.
    MeshState(MeshState&& o) noexcept { *this = std::move(o); }
    MeshState& operator=(MeshState&& o) noexcept;
    ~MeshState();  // releases its texture and material references

    std::unique_ptr<plat::MeshBuffer> mesh;
    uint32_t materialCount = 0;
    std::vector<plat::MaterialColors> materials;
    std::vector<plat::Texture*> textures;  // one reference each
    std::vector<plat::XMaterial> xMaterials;
    // One reference each from `lender` (given back when the state goes), so a
    // definition the live mesh drops stays valid while a state can bring it
    // back, and is freed once neither needs it.
    std::vector<MaterialData*> materialDefs;
    MaterialLender* lender = nullptr;
    bool usesMaterialFiles = false;
    float boundingRadius = 0;
    MeshCache cache;
    bool hasTangent = false, hasSecondTexCoord = false;
    plat::Texture* extraTexture = nullptr;  // one reference

    // Vertex-data-only state: `vertexBytes` and cache.vertexCache are set,
    // nothing else is.
    bool verticesOnly = false;
    std::vector<uint8_t> vertexBytes;

    std::string label;  // the command that this state undoes (its menu text)
    size_t bytes = 0;   // memory held, for the history limit
};

// The live state the history works on (references into the application).
struct LiveMeshState {
    PmMeshObj& mesh;
    MeshCache& cache;
    bool& hasTangent;
    bool& hasSecondTexCoord;
    plat::Texture*& extraTexture;
};

// Copies the live state into `out` (textures get a reference each). False when
// there is no mesh or the copy fails (out then empty).
bool captureMeshState(const LiveMeshState& live, MeshState& out);
// The vertex-data-only state (see above). False when there is no mesh.
bool captureVertexState(const LiveMeshState& live, MeshState& out);
// Swaps the live state with `s` (label and size of `s` follow its new content).
// False, changing nothing, when a vertex-data-only `s` does not fit the live
// mesh (its vertex count or layout changed).
bool exchangeMeshState(const LiveMeshState& live, MeshState& s);

class EditHistory {
public:
    static constexpr size_t kMaxSteps = 64;
    static constexpr size_t kMaxBytes = size_t(1) << 30;

    // Records the state before a change; the redo stack is emptied.
    void recordChange(MeshState&& before);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Steps back (forward); false when there is nothing to undo (redo), or
    // when the stored state no longer fits (the history is then emptied).
    bool undo(const LiveMeshState& live);
    bool redo(const LiveMeshState& live);
    // What the next undo (redo) would take back, empty when none.
    const std::string& undoLabel() const;
    const std::string& redoLabel() const;
    void clear();

    size_t undoCount() const { return undo_.size(); }
    size_t redoCount() const { return redo_.size(); }
    size_t bytesHeld() const { return bytes_; }
    // Limits (tests and benchmarks make them smaller).
    size_t maxSteps = kMaxSteps;
    size_t maxBytes = kMaxBytes;

private:
    void trim();
    std::deque<MeshState> undo_, redo_;  // back: the most recent
    size_t bytes_ = 0;
};
