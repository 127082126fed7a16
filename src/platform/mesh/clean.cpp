/*
 * Builds a cleaned copy of a mesh by adding vertices only. It validates the mesh, takes
 * validation's index copy, fans and repeat data from MeshAnalysis, and rewrites that index copy so
 * that back-to-back faces and later bowtie fans point at appended vertices. It then builds a new
 * MeshBuffer from the original bytes plus the copies. The back-to-back step runs first and shares
 * the `source` list with the bowtie step; entry i names the input vertex whose bytes become vertex
 * vertexCount+i.
 */
#include "clean.h"

#include <cstdio>
#include <cstring>

#include "validate.h"

namespace plat {

namespace {

// Lines of one kind of change, capped like the validation report.
class ChangeLines {
public:
    explicit ChangeLines(const char* plural) : plural_(plural) {}
    // count_ grows on every call, even past the cap, so that text() can say how many lines were
    // dropped.
    void add(const char* line) {
        if (count_++ < kReportLinesPerKind) (text_ += line) += '\n';
    }
    std::string text() const {
        std::string t = text_;
        // With a cap of K and K+3 calls, the text holds the first K lines followed by "... and 3
        // more <plural>".
        if (count_ > kReportLinesPerKind) {
            char line[128];
            std::snprintf(line, sizeof line, "... and %u more %s\n", count_ - kReportLinesPerKind, plural_);
            t += line;
        }
        return t;
    }

private:
    const char* plural_;
    std::string text_;
    uint32_t count_ = 0;
};

CleanResult fail(std::string reason) {
    CleanResult r;
    r.report = std::move(reason);
    return r;
}

}  // namespace

CleanResult cleanMesh(const MeshBuffer& mesh, const uint32_t* adjacency, uint32_t flags, float epsilon) {
    if (float3Offset(mesh, UsagePosition, 0) < 0) return fail("cannot clean: the mesh has no FLOAT3 positions\n");
    MeshAnalysis an;
    ValidationResult valid = validateMesh(mesh, adjacency, epsilon, &an);
    if (!valid.usable) return fail(valid.report + "cannot clean: the mesh is not usable\n");

    const uint32_t faceCount = mesh.faceCount(), vertexCount = mesh.vertexCount();
    const size_t corners = size_t(faceCount) * 3;
    uint32_t* const idx = an.indices;
    // Validation's own pairing serves the fans; positions never change, so it
    // stays right for the cleaned mesh.
    const uint32_t* const own = an.adjacency;

    std::vector<uint32_t> source;  // source vertex of every copy, in the order made
    // Returns the new vertex's index: with 100 vertices, the first copy is 100 and the second is
    // 101.
    auto addCopy = [&](uint32_t v) {
        source.push_back(v);
        return vertexCount + uint32_t(source.size() - 1);
    };
    ChangeLines backLines("vertices copied for back-to-back faces"), bowLines("bowtie vertices split");
    char line[160];

    // Each step only where validation found something for it to do.
    if ((flags & kCleanBackFacing) && valid.count(IssueBackToBack)) {
        const uint32_t* const repeatOf = an.repeatOf;
        const uint8_t* const kind = an.repeatKind;
        // Faces on the other side of a back-to-back pair, and their duplicates;
        // repeatOf always points to an earlier face.
        std::vector<uint8_t> back(faceCount, 0);
        std::vector<uint32_t> copyOf(vertexCount, kNoNeighbour);
        for (uint32_t f = 0; f < faceCount; ++f) {
            // A face is back when it repeats an earlier face reversed, or repeats a face already
            // marked back. Because repeatOf points earlier, that face's mark is set before this
            // single pass reaches f.
            back[f] = kind[f] == kFaceRepeatReversed || (kind[f] == kFaceRepeatSame && back[repeatOf[f]]);
            if (!back[f]) continue;
            for (int c = 0; c < 3; ++c) {
                uint32_t& v = idx[size_t(f) * 3 + c];
                // copyOf makes one copy per original vertex, shared by every back face that uses
                // it, so the copied faces stay connected.
                if (copyOf[v] == kNoNeighbour) {
                    copyOf[v] = addCopy(v);
                    std::snprintf(line, sizeof line, "vertex %u: copied to vertex %u for back-to-back face %u", v,
                                  copyOf[v], f);
                    backLines.add(line);
                }
                v = copyOf[v];
            }
        }
    }
    uint32_t backCopies = uint32_t(source.size());

    if ((flags & kCleanBowties) && (valid.count(IssueBowtie) || backCopies)) {
        // Validation's fans hold unless faces moved to copies above.
        uint32_t* const fan = an.fan;
        // Once back faces move onto copies, validation's fans still group corners by their old
        // vertex, so the fans are computed again from the rewritten indices.
        if (backCopies) findCornerFans(idx, faceCount, own, fan);
        // The first fan of a vertex (lowest corner) keeps it; each later one gets
        // a copy. Roots come before the corners of their fan.
        std::vector<uint8_t> seen(vertexCount + source.size(), 0);
        // Sized before any bowtie copy exists; here idx holds only originals and back copies, so
        // every value indexes it.
        std::vector<uint32_t> fanVertex(corners);
        for (size_t i = 0; i < corners; ++i) {
            uint32_t v = idx[i];
            if (fan[i] == i) {
                if (!seen[v]) {
                    seen[v] = 1;
                    fanVertex[i] = v;
                } else {
                    // A fan on a back copy copies that copy's original, so every source entry
                    // names an input vertex, which the byte copy below reads.
                    fanVertex[i] = addCopy(v < vertexCount ? v : source[v - vertexCount]);
                    std::snprintf(line, sizeof line, "vertex %u: bowtie split, the fan at face %zu now uses vertex %u",
                                  v, i / 3, fanVertex[i]);
                    bowLines.add(line);
                }
            }
            // A root's entry is set when its own corner comes up, before any corner of its fan.
            // Example: vertex 5 has roots at corners 2 and 9; corner 2 keeps 5, and corner 9's fan
            // moves to the next copy.
            idx[i] = fanVertex[fan[i]];
        }
    }

    const uint64_t newCount = uint64_t(vertexCount) + source.size();
    const uint64_t limit = mesh.has32BitIndices() ? MeshBuffer::kMaxVertices : 65535;
    // Example: 65500 vertices plus 40 copies make 65540, which is over the 16-bit limit, so
    // cleaning fails before anything is allocated.
    if (newCount > limit) {
        std::snprintf(line, sizeof line,
                      "cannot clean: it needs %llu vertices, more than the %llu this mesh's %s indices can address\n",
                      static_cast<unsigned long long>(newCount), static_cast<unsigned long long>(limit),
                      mesh.has32BitIndices() ? "32-bit" : "16-bit");
        return fail(line);
    }

    CleanResult r;
    r.mesh = MeshBuffer::create(faceCount, uint32_t(newCount), mesh.options(), mesh.declaration());
    if (!r.mesh) return fail("cannot clean: out of memory\n");
    const uint32_t vsize = mesh.vertexSize();
    uint8_t* dst = r.mesh->lockVertices();
    std::memcpy(dst, mesh.vertices(), size_t(vertexCount) * vsize);
    for (size_t i = 0; i < source.size(); ++i)
        std::memcpy(dst + (vertexCount + i) * vsize, mesh.vertices() + size_t(source[i]) * vsize, vsize);
    r.mesh->unlockVertices();
    void* dstIdx = r.mesh->lockIndices();
    // Every index fits in 16 bits, since newCount was checked against 65535 above.
    if (r.mesh->has32BitIndices())
        std::memcpy(dstIdx, idx, corners * 4);
    else
        for (size_t i = 0; i < corners; ++i) static_cast<uint16_t*>(dstIdx)[i] = uint16_t(idx[i]);
    r.mesh->unlockIndices();
    std::memcpy(r.mesh->lockAttributes(), mesh.attributes(), size_t(faceCount) * 4);
    r.mesh->unlockAttributes();

    // The caller's pairing is handed back only when validation found no bad adjacency in it;
    // positions are unchanged, so either array fits the cleaned mesh.
    if (adjacency && valid.count(IssueBadAdjacency) == 0)
        r.adjacency.assign(adjacency, adjacency + corners);
    else
        r.adjacency.assign(own, own + corners);

    r.ok = true;
    r.backFacingCopies = backCopies;
    r.bowtieCopies = uint32_t(source.size()) - backCopies;
    r.report = backLines.text() + bowLines.text();
    // Then what cleaning left as it was.
    for (int k = 0; k < kMeshIssueKinds; ++k) {
        // Kinds handled by a requested step are left out of the report; the change lines stand in
        // their place.
        if (k == IssueBackToBack && (flags & kCleanBackFacing)) continue;
        if (k == IssueBowtie && (flags & kCleanBowties)) continue;
        r.report += valid.byKind[k];
    }
    return r;
}

}  // namespace plat
