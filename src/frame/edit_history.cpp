// Undo history of mesh states (see edit_history.h).
#include "frame/edit_history.h"

#include <cstring>
#include <algorithm>
#include <utility>

namespace {

// The estimate counts what the state holds alone: the buffer's vertices, three indices per face at
// 2 or 4 bytes, 4 attribute bytes per face, and vector capacities. Textures are shared and not
// counted. For 1000 faces with 16-bit indices and 600 vertices of 32 bytes, that gives 19200 +
// 6000 + 4000 bytes plus the struct and vectors.
size_t bytesOf(const MeshState& s) {
    size_t n = sizeof(MeshState);
    if (s.mesh) {
        const plat::MeshBuffer& m = *s.mesh;
        n += size_t(m.vertexCount()) * m.vertexSize();
        n += size_t(m.faceCount()) * 3 * (m.has32BitIndices() ? 4 : 2);
        n += size_t(m.faceCount()) * 4;
    }
    n += s.vertexBytes.capacity();
    n += s.cache.vertexCache.capacity() * sizeof(CachedVertex);
    n += s.cache.faceIndices.capacity() * sizeof(uint16_t);
    n += s.cache.adjacency.capacity() * sizeof(uint32_t);
    n += s.materials.capacity() * sizeof(plat::MaterialColors);
    for (const plat::XMaterial& x : s.xMaterials) n += sizeof x + x.textureFile.capacity();
    return n;
}

}  // namespace

namespace {

// The list is cleared so that a second call, as happens in the destructor after a move assignment,
// gives nothing back twice.
void giveBackDefinitions(MeshState& s) {
    if (s.lender)
        for (MaterialData* m : s.materialDefs)
            if (m) s.lender->giveBack(m);
    s.materialDefs.clear();
}

}  // namespace

MeshState::~MeshState() {
    for (plat::Texture*& t : textures) plat::safeRelease(t);
    plat::safeRelease(extraTexture);
    giveBackDefinitions(*this);
}

// This state's own references are released before o's are taken. The texture and definition
// vectors of o are cleared explicitly, and its pointers are nulled, so o's destructor cannot
// release references it handed over. The self-check keeps the state from releasing what it is
// about to take.
MeshState& MeshState::operator=(MeshState&& o) noexcept {
    if (this == &o) return *this;
    for (plat::Texture*& t : textures) plat::safeRelease(t);
    plat::safeRelease(extraTexture);
    giveBackDefinitions(*this);
    mesh = std::move(o.mesh);
    materialCount = std::exchange(o.materialCount, 0);
    materials = std::move(o.materials);
    textures = std::move(o.textures);
    o.textures.clear();
    xMaterials = std::move(o.xMaterials);
    materialDefs = std::move(o.materialDefs);
    o.materialDefs.clear();
    lender = std::exchange(o.lender, nullptr);
    usesMaterialFiles = o.usesMaterialFiles;
    boundingRadius = o.boundingRadius;
    cache = std::move(o.cache);
    hasTangent = o.hasTangent;
    hasSecondTexCoord = o.hasSecondTexCoord;
    extraTexture = std::exchange(o.extraTexture, nullptr);
    verticesOnly = o.verticesOnly;
    vertexBytes = std::move(o.vertexBytes);
    label = std::move(o.label);
    bytes = std::exchange(o.bytes, 0);
    return *this;
}

bool captureMeshState(const LiveMeshState& live, MeshState& out) {
    // The reset means a failure returns an empty state; the label is left empty for the caller.
    out = MeshState();
    const PmMeshObj& m = live.mesh;
    if (!m.mesh) return false;
    // A byte copy (same declaration and options): cheaper than clone, which
    // converts element by element.
    const plat::MeshBuffer& src = *m.mesh;
    // The same options and declaration give the same byte layout, which the three memcpy copies
    // rely on.
    out.mesh = plat::MeshBuffer::create(src.faceCount(), src.vertexCount(), src.options(), src.declaration());
    if (!out.mesh) return false;
    std::memcpy(out.mesh->lockVertices(), src.vertices(), size_t(src.vertexCount()) * src.vertexSize());
    out.mesh->unlockVertices();
    std::memcpy(out.mesh->lockIndices(), src.indices(), size_t(src.faceCount()) * 3 * (src.has32BitIndices() ? 4 : 2));
    out.mesh->unlockIndices();
    std::memcpy(out.mesh->lockAttributes(), src.attributes(), size_t(src.faceCount()) * sizeof(uint32_t));
    out.mesh->unlockAttributes();
    out.materialCount = m.materialCount;
    out.materials = m.materials;
    out.textures = m.textures;
    for (plat::Texture* t : out.textures)
        if (t) t->addRef();
    out.xMaterials = m.xMaterials;
    out.materialDefs = m.materialDefs;
    out.lender = m.renderSystem;
    if (out.lender)
        for (MaterialData* d : out.materialDefs)
            if (d) out.lender->retain(d);
    out.usesMaterialFiles = m.usesMaterialFiles;
    out.boundingRadius = m.boundingRadius;
    out.cache = live.cache;
    out.hasTangent = live.hasTangent;
    out.hasSecondTexCoord = live.hasSecondTexCoord;
    out.extraTexture = live.extraTexture;
    if (out.extraTexture) out.extraTexture->addRef();
    out.bytes = bytesOf(out);
    return true;
}

// Only the vertex bytes and the cache's vertex records are kept; the buffer, materials and
// textures stay live.
bool captureVertexState(const LiveMeshState& live, MeshState& out) {
    out = MeshState();
    const PmMeshObj& m = live.mesh;
    if (!m.mesh) return false;
    const uint8_t* v = m.mesh->vertices();
    out.vertexBytes.assign(v, v + size_t(m.mesh->vertexCount()) * m.mesh->vertexSize());
    out.cache.vertexCache = live.cache.vertexCache;
    out.verticesOnly = true;
    out.bytes = bytesOf(out);
    return true;
}

bool exchangeMeshState(const LiveMeshState& live, MeshState& s) {
    PmMeshObj& m = live.mesh;
    // swap_ranges trades bytes in place, so s then holds the vertices being replaced and a later
    // redo swaps them back. The size checks keep the swap from running past either buffer.
    if (s.verticesOnly) {
        if (!m.mesh || s.vertexBytes.size() != size_t(m.mesh->vertexCount()) * m.mesh->vertexSize() ||
            s.cache.vertexCache.size() != live.cache.vertexCache.size())
            return false;
        uint8_t* v = m.mesh->lockVertices();
        std::swap_ranges(s.vertexBytes.begin(), s.vertexBytes.end(), v);
        m.mesh->unlockVertices();
        std::swap(live.cache.vertexCache, s.cache.vertexCache);
        live.cache.touch();
        s.bytes = bytesOf(s);
        return true;
    }
    std::swap(m.mesh, s.mesh);
    std::swap(m.materialCount, s.materialCount);
    std::swap(m.materials, s.materials);
    std::swap(m.textures, s.textures);
    std::swap(m.xMaterials, s.xMaterials);
    std::swap(m.materialDefs, s.materialDefs);  // references go with them
    // The definitions s now holds need a lender to return to when s goes; a vertex-only or freshly
    // built state may have none.
    if (!s.lender) s.lender = m.renderSystem;
    std::swap(m.usesMaterialFiles, s.usesMaterialFiles);
    std::swap(m.boundingRadius, s.boundingRadius);
    std::swap(live.cache, s.cache);
    std::swap(live.hasTangent, s.hasTangent);
    std::swap(live.hasSecondTexCoord, s.hasSecondTexCoord);
    std::swap(live.extraTexture, s.extraTexture);
    // The label and verticesOnly stay with s rather than being swapped.
    s.bytes = bytesOf(s);
    return true;
}

void EditHistory::recordChange(MeshState&& before) {
    for (const MeshState& r : redo_) bytes_ -= r.bytes;
    redo_.clear();
    bytes_ += before.bytes;
    undo_.push_back(std::move(before));
    trim();
}

// bytes_ drops by the old size before the exchange and rises by the new size after it, because the
// exchange changes s's size. On failure the whole history goes, since later steps rest on this
// one.
bool EditHistory::undo(const LiveMeshState& live) {
    if (undo_.empty()) return false;
    MeshState s = std::move(undo_.back());
    undo_.pop_back();
    bytes_ -= s.bytes;
    if (!exchangeMeshState(live, s)) {
        clear();
        return false;
    }  // s now holds the state being undone, with its label
    bytes_ += s.bytes;
    redo_.push_back(std::move(s));
    trim();
    return true;
}

bool EditHistory::redo(const LiveMeshState& live) {
    if (redo_.empty()) return false;
    MeshState s = std::move(redo_.back());
    redo_.pop_back();
    bytes_ -= s.bytes;
    if (!exchangeMeshState(live, s)) {
        clear();
        return false;
    }
    bytes_ += s.bytes;
    undo_.push_back(std::move(s));
    trim();
    return true;
}

const std::string& EditHistory::undoLabel() const {
    // A static empty string keeps the returned reference valid when there is no step.
    static const std::string none;
    return undo_.empty() ? none : undo_.back().label;
}

const std::string& EditHistory::redoLabel() const {
    static const std::string none;
    return redo_.empty() ? none : redo_.back().label;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
}

// maxSteps limits only the undo stack. For example, with maxBytes at 100, undo entries of 40 and
// 40, and a redo entry of 50, the total of 130 loses the older undo entry and stops at 90.
void EditHistory::trim() {
    // Oldest undo steps first; the redo stack only shrinks when no undo step is
    // left to drop (its oldest entry is the one furthest from the present).
    while (!undo_.empty() && (undo_.size() > maxSteps || bytes_ > maxBytes)) {
        bytes_ -= undo_.front().bytes;
        undo_.pop_front();
    }
    while (!redo_.empty() && bytes_ > maxBytes) {
        bytes_ -= redo_.front().bytes;
        redo_.pop_front();
    }
}
