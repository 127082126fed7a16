/*
 * These tests check how texture coordinates from a second model are merged into the edited mesh as
 * its second coordinate set (texcoord index 1). A Session wraps a 32-byte layout-1 mesh made by
 * makeBuffer and rebuilds its working copy (cache). Each test then calls mergeTexCoordsFrom with a
 * second buffer, or mergeTexCoords with a file path, and reads elements back through get and uv1.
 * The cases cover how faces are matched and how vertices are split, the position and coordinate
 * tolerances, which failures leave everything untouched, and the 16-bit vertex limit. The last
 * test compares planTexCoordMerge with referenceMergePlan, record by record, on random meshes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "edit/merge_texcoords.h"
#include "merge_reference.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/x_file.h"
#include "test_support.h"
#include "edit_state.h"

using namespace plat;

namespace {

// A layout-1 vertex.
struct V {
    float p[3];
    float n[3];
    float uv[2];
};
// Eight floats (position, normal, one UV), so a raw memcpy of V fills standardLayout(false, false)
// vertices, and sourceOf can pass a 32-byte stride.
static_assert(sizeof(V) == 32, "layout 1");

// Builds an idx.size() / 3 face mesh by copying the vertex and 16-bit index arrays byte for byte,
// so verts must match the layout-1 declaration.
std::unique_ptr<MeshBuffer> makeBuffer(const std::vector<V>& verts, const std::vector<uint16_t>& idx) {
    auto mesh = MeshBuffer::create(uint32_t(idx.size() / 3), uint32_t(verts.size()), kMeshManaged,
                                   standardLayout(false, false));
    std::memcpy(mesh->lockVertices(), verts.data(), verts.size() * sizeof(V));
    mesh->unlockVertices();
    std::memcpy(mesh->lockIndices(), idx.data(), idx.size() * 2);
    mesh->unlockIndices();
    uint32_t* attr = mesh->lockAttributes();
    // Faces alternate between attributes 0 and 1, which is why Session sets up two material slots;
    // the first test checks that face 1 keeps attribute 1 through the merge.
    for (uint32_t f = 0; f < mesh->faceCount(); ++f) attr[f] = f % 2;
    mesh->unlockAttributes();
    return mesh;
}

// Holds an edit session whose load can be called again with a re-laid-out clone, as the tangent
// case does; each load resets the materials and rebuilds the working copy.
struct Session : EditSession {
    Session(const std::vector<V>& verts, const std::vector<uint16_t>& idx) { load(makeBuffer(verts, idx)); }
    void load(std::unique_ptr<MeshBuffer> mesh) {
        obj.mesh = std::move(mesh);
        obj.materialCount = 2;
        obj.materials.resize(2);
        obj.xMaterials.resize(2);
        obj.textures.assign(2, nullptr);
        obj.materialDefs.assign(2, nullptr);
        // Reads hasTangent from the declaration instead of setting it, so a clone with tangents is
        // reported as having them.
        flags.hasTangent = declFind(obj.mesh->declaration(), UsageTangent, 0) >= 0;
        EXPECT_TRUE(rebuildVertexCache(obj, cache, true));
    }
    // Element `usage` `index` of vertex v of the live mesh.
    std::vector<float> get(uint32_t v, uint8_t usage, uint8_t index, int count) const {
        VertexDataAccessor acc;
        acc.declaration = obj.mesh->declaration();
        // The accessor's data pointer is not const; get only reads through it.
        acc.data = const_cast<uint8_t*>(obj.mesh->vertices());
        EXPECT_TRUE(acc.findElement(0, usage, index));
        std::vector<float> f(static_cast<size_t>(count), 0.0f);
        acc.read(0, v, f.data(), count);
        return f;
    }
    // The set the merge adds; the original coordinates stay at index 0.
    std::vector<float> uv1(uint32_t v) const { return get(v, UsageTexCoord, 1, 2); }
};

// A quad (two faces sharing the diagonal 0-2) with texture coordinates.
const std::vector<V> kQuad = {{{0, 0, 0}, {0, 0, -1}, {0, 0}},
                              {{1, 0, 0}, {0, 0, -1}, {1, 0}},
                              {{1, 1, 0}, {0, 0, -1}, {1, 1}},
                              {{0, 1, 0}, {0, 0, -1}, {0, 1}}};
// Faces (0, 1, 2) and (2, 3, 0).
const std::vector<uint16_t> kQuadFaces = {0, 1, 2, 2, 3, 0};

// Flattens the faces into 32-bit indices in the caller's vector, which must outlive the returned
// MergeSource because it keeps a pointer into it.
MergeSource sourceOf(const MeshBuffer& layout1, std::vector<uint32_t>& indices) {
    indices.resize(size_t(layout1.faceCount()) * 3);
    for (uint32_t g = 0; g < layout1.faceCount(); ++g)
        for (uint32_t c = 0; c < 3; ++c) indices[g * 3 + c] = layout1.index(g, c);
    const float* base = reinterpret_cast<const float*>(layout1.vertices());
    // Coordinates start 6 floats into each vertex, after position and normal, and each stream
    // advances 32 bytes per vertex.
    return MergeSource{indices.data(), layout1.faceCount(), base, base + 6, 32, layout1.vertexCount()};
}

}  // namespace

// Runs once on layout 1 and once on a tangent layout, so the merge must carry tangents across into
// the new declaration.
TEST(MergeTexCoords, SameModelGivesEveryVertexItsOwnCoordinatesInLayout2Or4) {
    for (bool tangents : {false, true}) {
        SCOPED_TRACE(tangents);
        Session s(kQuad, kQuadFaces);
        if (tangents) {
            s.load(s.obj.mesh->clone(kMeshManaged, standardLayout(true, false)));
            VertexDataAccessor acc;
            acc.declaration = s.obj.mesh->declaration();
            acc.data = s.obj.mesh->lockVertices();
            acc.findElement(0, UsageTangent, 0);
            // Tangent (1, 0, v) differs per vertex, so a vertex moved or tangent dropped during
            // the merge would show up.
            for (uint32_t v = 0; v < 4; ++v) acc.write(0, v, std::vector<float>{1, 0, float(v)}.data(), 3);
            s.obj.mesh->unlockVertices();
        }
        // A non-default zoom and one selected vertex show which state the merge keeps (the zoom)
        // and which it clears (the selection).
        s.cache.modelScale = 5;
        s.cache.vertexCache[2].flags = kVertexSelected;
        auto second = makeBuffer(kQuad, kQuadFaces);

        ASSERT_TRUE(mergeTexCoordsFrom(s.ctx, *second));
        EXPECT_TRUE(s.messages.empty());
        EXPECT_TRUE(s.flags.hasSecondTexCoord);
        ASSERT_EQ(s.obj.mesh->vertexCount(), 4u);
        const VertexElement* want = standardLayout(tangents, true);
        // The element list must equal the standard layout with the second coordinate set enabled,
        // up to its end marker.
        for (int e = 0; !isDeclEnd(want[e]); ++e) EXPECT_EQ(s.obj.mesh->declaration()[e], want[e]);
        for (uint32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(s.get(v, UsagePosition, 0, 3), std::vector<float>(kQuad[v].p, kQuad[v].p + 3));
            EXPECT_EQ(s.get(v, UsageNormal, 0, 3), std::vector<float>(kQuad[v].n, kQuad[v].n + 3));
            EXPECT_EQ(s.get(v, UsageTexCoord, 0, 2), std::vector<float>(kQuad[v].uv, kQuad[v].uv + 2));
            EXPECT_EQ(s.uv1(v), std::vector<float>(kQuad[v].uv, kQuad[v].uv + 2));
            if (tangents) {
                EXPECT_EQ(s.get(v, UsageTangent, 0, 3), (std::vector<float>{1, 0, float(v)}));
            }
        }
        EXPECT_EQ(s.obj.mesh->attributes()[1], 1u);
        EXPECT_EQ(s.cache.faceIndices, kQuadFaces);
        EXPECT_EQ(s.cache.modelScale, 5.0f);
        EXPECT_EQ(s.cache.vertexCache[2].flags, 0u);
    }
}

// The second model's faces list the same triangles as the quad's, each starting from the same
// corner but in the other order, so matching must not depend on face position.
TEST(MergeTexCoords, FaceOrderDoesNotMatterButTheStartingCornerDoes) {
    // The second model lists the quad's faces the other way round, with its own
    // vertex numbering and coordinates.
    std::vector<V> verts = {kQuad[2], kQuad[3], kQuad[0], kQuad[1]};
    // Second-model vertex i is quad vertex 2, 3, 0, 1 and carries coordinates (10 + i, -i).
    for (size_t i = 0; i < verts.size(); ++i) verts[i].uv[0] = 10.0f + float(i), verts[i].uv[1] = -float(i);
    {
        Session s(kQuad, kQuadFaces);
        auto second = makeBuffer(verts, {0, 1, 2, 2, 3, 0});  // faces (2,3,0), (0,1,2) of the quad
        ASSERT_TRUE(mergeTexCoordsFrom(s.ctx, *second));
        EXPECT_TRUE(s.messages.empty());
        // Quad vertex 0 is second-model vertex 2, giving (12, -2); vertex 2 is vertex 0, giving
        // (10, 0); vertex 3 is vertex 1, giving (11, -1).
        EXPECT_EQ(s.uv1(0), (std::vector<float>{12, -2}));
        EXPECT_EQ(s.uv1(2), (std::vector<float>{10, 0}));
        EXPECT_EQ(s.uv1(3), (std::vector<float>{11, -1}));
    }
    {
        // Each face starting at its second corner: nothing matches, every vertex is
        // reported once, in order, and the merge still succeeds with (0, 0).
        Session s(kQuad, kQuadFaces);
        // Faces (1, 2, 0) and (3, 0, 2) are the quad's faces rotated by one corner.
        auto second = makeBuffer(kQuad, {1, 2, 0, 3, 0, 2});
        ASSERT_TRUE(mergeTexCoordsFrom(s.ctx, *second));
        EXPECT_EQ(s.messages, (std::vector<std::string>{
                                  "Error: Invalid vertex exception 0", "Error: Invalid vertex exception 1",
                                  "Error: Invalid vertex exception 2", "Error: Invalid vertex exception 3"}));
        for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(s.uv1(v), (std::vector<float>{0, 0}));
    }
}

// Face 0 assigns the centre vertex first; faces 1 and 2 each differ from that assignment, so each
// gets its own copy even though the two agree with each other.
TEST(MergeTexCoords, EveryDisagreeingFaceSplitsOffItsOwnVertex) {
    // A fan of three faces around vertex 0; vertex 5 belongs to no face.
    const std::vector<V> fan = {{{0, 0, 0}, {0, 0, -1}, {0.5f, 0.5f}}, {{1, 0, 0}, {0, 0, -1}, {1, 0}},
                                {{1, 1, 0}, {0, 0, -1}, {1, 1}},       {{0, 1, 0}, {0, 0, -1}, {0, 1}},
                                {{-1, 1, 0}, {0, 0, -1}, {0, 1}},      {{9, 9, 9}, {0, 0, -1}, {0, 0}}};
    const std::vector<uint16_t> faces = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    Session s(fan, faces);
    // The second model: one vertex per corner; the centre gets (0, 0) in face 0
    // and (1, 1) in faces 1 and 2, which agree with each other.
    std::vector<V> corners;
    for (uint16_t i : faces) corners.push_back(fan[i]);
    // Each corner's coordinate is 0.25 times its mesh vertex index, so every vertex gets the same
    // value from each face it lies in, until the centre's corners are overwritten below.
    for (size_t i = 0; i < corners.size(); ++i) corners[i].uv[0] = corners[i].uv[1] = 0.25f * float(faces[i]);
    corners[0].uv[0] = corners[0].uv[1] = 0;
    corners[3].uv[0] = corners[3].uv[1] = 1;
    corners[6].uv[0] = corners[6].uv[1] = 1;
    auto second = makeBuffer(corners, {0, 1, 2, 3, 4, 5, 6, 7, 8});

    ASSERT_TRUE(mergeTexCoordsFrom(s.ctx, *second));
    // Only vertex 5 is unmatched, because no face uses it.
    EXPECT_EQ(s.messages, std::vector<std::string>{"Error: Invalid vertex exception 5"});
    ASSERT_EQ(s.obj.mesh->vertexCount(), 8u);
    // The six original vertices plus the two centre copies, 6 and 7, which faces 1 and 2 now use
    // in place of vertex 0.
    EXPECT_EQ(s.cache.faceIndices, (std::vector<uint16_t>{0, 1, 2, 6, 2, 3, 7, 3, 4}));
    EXPECT_EQ(s.uv1(0), (std::vector<float>{0, 0}));
    for (uint32_t v : {6u, 7u}) {
        EXPECT_EQ(s.uv1(v), (std::vector<float>{1, 1}));
        EXPECT_EQ(s.get(v, UsageTexCoord, 0, 2), (std::vector<float>{0.5f, 0.5f}));  // vertex 0's own
        EXPECT_EQ(s.get(v, UsagePosition, 0, 3), (std::vector<float>{0, 0, 0}));
    }
    EXPECT_EQ(s.uv1(2), (std::vector<float>{0.5f, 0.5f}));  // shared by faces 0 and 1, which agree
}

// Each case moves one value in the second model, by less than the tolerance or by exactly the
// tolerance, and records whether it still matches.
TEST(MergeTexCoords, TolerancesAreStrictPerAxis) {
    // At x = 1 adjacent floats are 2^-23 apart, so step is the smallest move of vertex 1's x.
    const float step = std::ldexp(1.0f, -23), tol = kMergeTolerance;
    struct Case {
        const char* what;
        float dx;    // added to the second model's x of vertex 1 (at x = 1)
        float du;    // added to the second model's u of vertex 0 in face 1
        bool match;  // vertex 1's faces found
        uint32_t vertices;
    };
    const Case cases[] = {
        {"same", 0, 0, true, 4},
        {"position half the tolerance", step, 0, true, 4},
        {"position at the tolerance", tol, 0, false, 4},
        {"coordinate half the tolerance", 0, step, true, 4},
        {"coordinate at the tolerance", 0, tol, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(kQuad, kQuadFaces);
        std::vector<V> verts = kQuad;
        // Face 1 gets its own copy of vertex 0, so its coordinate there can differ from face 0's.
        verts.push_back(kQuad[0]);  // face 1's own copy of vertex 0
        verts[1].p[0] += c.dx;
        verts[4].uv[0] += c.du;
        auto second = makeBuffer(verts, {0, 1, 2, 2, 3, 4});
        ASSERT_TRUE(mergeTexCoordsFrom(s.ctx, *second));
        // A position off by the tolerance makes face 0 unmatched but adds no vertex; a coordinate
        // off by the tolerance splits vertex 0, giving 5.
        EXPECT_EQ(s.obj.mesh->vertexCount(), c.vertices);
        // Vertex 1 lies only in face 0.
        EXPECT_EQ(s.messages.empty(), c.match);
    }
}

// Every failure must leave the mesh object, its revision, the working copy, the selection and the
// flag as they were, show a single message, and put a reason in the out-parameter.
TEST(MergeTexCoords, FailuresChangeNothing) {
    std::string dir = testsupport::tempDir();
    struct Case {
        const char* what;
        std::vector<uint16_t> meshFaces;
        std::unique_ptr<MeshBuffer> second;  // null: load from a missing file
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"one face more", kQuadFaces, makeBuffer(kQuad, {0, 1, 2, 2, 3, 0, 0, 2, 3}), "3 faces"});
    cases.push_back({"one face less", kQuadFaces, makeBuffer(kQuad, {0, 1, 2}), "1 faces"});
    // Index 4 on a four-vertex mesh; the reason must mention a vertex.
    cases.push_back({"mesh index past its vertices", {0, 1, 2, 2, 3, 4}, makeBuffer(kQuad, kQuadFaces), "vertex"});
    // The file is never written in the temporary directory, so loading it fails and the reason
    // names the path.
    cases.push_back({"unreadable second model", kQuadFaces, nullptr, "missing.x"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(kQuad, c.meshFaces);
        s.cache.vertexCache[1].flags = kVertexSelected;
        // The pointer and the revision together show that the mesh was neither replaced nor
        // written in place.
        const MeshBuffer* before = s.obj.mesh.get();
        const uint64_t revision = before->revision();
        const std::vector<uint16_t> faces = s.cache.faceIndices;
        std::string reason;
        bool ok = c.second ? mergeTexCoordsFrom(s.ctx, *c.second, &reason)
                           : mergeTexCoords(s.ctx, (dir + "/missing.x").c_str(), &reason);
        EXPECT_FALSE(ok);
        EXPECT_EQ(s.messages, std::vector<std::string>{"Failed: Failed to Merge"});
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(s.obj.mesh.get(), before);
        EXPECT_EQ(s.obj.mesh->revision(), revision);
        EXPECT_EQ(s.cache.faceIndices, faces);
        EXPECT_EQ(s.cache.vertexCache[1].flags, kVertexSelected);
        EXPECT_FALSE(s.flags.hasSecondTexCoord);
    }
}

// 65532 vertices plus 3 split copies fill the 16-bit index range exactly (up to 65535 vertices);
// one vertex more would need index 65535 and is refused.
TEST(MergeTexCoords, DeclinesMoreThan65535VerticesWithoutTruncatingAnIndex) {
    // Face (0, 1, 2) twice; the second model gives each copy other coordinates,
    // so the second copy splits all three corners.
    for (uint32_t vertices : {65532u, 65533u}) {
        SCOPED_TRACE(vertices);
        std::vector<V> verts(vertices, V{{0, 0, 0}, {0, 0, -1}, {0, 0}});
        // Distinct x values keep every vertex at its own position, so matches come only from the
        // two faces.
        for (uint32_t i = 0; i < vertices; ++i) verts[i].p[0] = float(i);
        Session s(verts, {0, 1, 2, 0, 1, 2});
        std::vector<V> other(verts.begin(), verts.begin() + 3);
        other.insert(other.end(), verts.begin(), verts.begin() + 3);
        // The second face's copies all get u = 1, which differs from the first face at all three
        // corners.
        for (int i = 3; i < 6; ++i) other[i].uv[0] = 1;
        auto second = makeBuffer(other, {0, 1, 2, 3, 4, 5});
        std::string reason;
        bool ok = mergeTexCoordsFrom(s.ctx, *second, &reason);
        if (vertices == 65532) {
            ASSERT_TRUE(ok) << reason;
            ASSERT_EQ(s.obj.mesh->vertexCount(), 65535u);
            // The copies are appended in corner order, taking 65532 to 65534.
            EXPECT_EQ(s.cache.faceIndices, (std::vector<uint16_t>{0, 1, 2, 65532, 65533, 65534}));
            EXPECT_EQ(s.get(65534, UsagePosition, 0, 3), (std::vector<float>{2, 0, 0}));
            EXPECT_EQ(s.uv1(65534), (std::vector<float>{1, 0}));
            EXPECT_EQ(s.messages.size(), 65532u - 3u);  // vertices 3.. belong to no face
        } else {
            EXPECT_FALSE(ok);
            // The refusal happens before any change, so the mesh keeps its 65533 vertices.
            EXPECT_NE(reason.find("65535"), std::string::npos) << reason;
            EXPECT_EQ(s.messages, std::vector<std::string>{"Failed: Failed to Merge"});
            EXPECT_EQ(s.obj.mesh->vertexCount(), 65533u);
        }
    }
}

// Writes the seamed cube as a text X file and merges from that path, so the file loader is part of
// the check.
TEST(MergeTexCoords, CubeWithSeamsFromAFileMatchesEveryCorner) {
    // The mesh: a cube of 8 shared corners. The second model: the same 12 faces
    // with 24 vertices, one square of coordinates per side (seams on every edge).
    static const float corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                       {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Each side's four corners; each side becomes faces (k0, k1, k2) and (k2, k3, k0).
    static const uint16_t side[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                        {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    std::vector<V> shared, seams;
    std::vector<uint16_t> faces, seamFaces;
    for (const auto& p : corner) shared.push_back({{p[0], p[1], p[2]}, {0, 0, 1}, {0, 0}});
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            const float* p = corner[side[f][k]];
            // u is offset by the side number, so any two sides always disagree at the corners they
            // share.
            seams.push_back({{p[0], p[1], p[2]}, {0, 0, 1}, {square[k][0] + float(f), square[k][1]}});
        }
        for (int k : {0, 1, 2, 2, 3, 0}) faces.push_back(side[f][k]), seamFaces.push_back(uint16_t(f * 4 + k));
    }
    std::string path = testsupport::tempDir() + "/seams.x";
    auto second = makeBuffer(seams, seamFaces);
    XMaterial materials[2];
    std::string error;
    // Two default materials match the two attributes makeBuffer assigns.
    ASSERT_TRUE(saveXFile(path.c_str(), *second, nullptr, materials, 2, XFormat::Text, error)) << error;

    Session s(shared, faces);
    std::vector<uint32_t> idx;
    // The reference needs the layout-1 stride, so the saved model is cloned back into layout 1.
    std::unique_ptr<MeshBuffer> layout1 = second->clone(0, standardLayout(false, false));
    std::vector<MergeRecord> expected;
    std::vector<uint16_t> expectedFaces;
    // The reference plan sets the expected vertex count and face indices; the loop below checks
    // the values corner by corner.
    referenceMergePlan(s.cache, sourceOf(*layout1, idx), expected, expectedFaces);

    ASSERT_TRUE(mergeTexCoords(s.ctx, path.c_str()));
    EXPECT_TRUE(s.messages.empty());
    EXPECT_EQ(s.obj.mesh->vertexCount(), expected.size());
    EXPECT_EQ(s.cache.faceIndices, expectedFaces);
    // Every corner of every face sees the second model's position and coordinates.
    for (uint32_t f = 0; f < 12; ++f) {
        for (uint32_t c = 0; c < 3; ++c) {
            const V& want = seams[seamFaces[f * 3 + c]];
            uint32_t v = s.obj.mesh->index(f, c);
            EXPECT_EQ(s.get(v, UsagePosition, 0, 3), std::vector<float>(want.p, want.p + 3));
            EXPECT_EQ(s.uv1(v), std::vector<float>(want.uv, want.uv + 2));
        }
    }
    // Sides 0 and 1 (disjoint corners) assign first, so their two faces still share
    // the diagonal; later sides disagree with earlier ones at every shared corner
    // and each of their faces takes its own copy, as the rule says.
    for (uint32_t f : {0u, 2u}) EXPECT_EQ(s.obj.mesh->index(f, 2), s.obj.mesh->index(f + 1, 0));
    // Side 2 meets earlier sides at its corners, so its two faces end up on different copies of
    // the shared diagonal.
    EXPECT_NE(s.obj.mesh->index(4, 2), s.obj.mesh->index(5, 0));
}

// A fixed seed keeps the 300 rounds repeatable; each compares the grid-based plan with the
// reference scan.
TEST(MergeTexCoords, GridLookupAgreesWithTheScanOfEveryFace) {
    std::mt19937 rng(1234);
    // cell: the lookup grid's width; step: a quarter of the tolerance.
    const float cell = std::ldexp(1.0f, -16), step = std::ldexp(1.0f, -24);
    size_t assigned = 0, splits = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Points on a coarse lattice, some on grid-cell borders, some far out
        // (beyond 2^31 no float but the point itself lies within the tolerance).
        const uint32_t n = 3 + rng() % 20;
        // Bases include 0, a value on a cell border (7 * cell) and a far value where float spacing
        // exceeds the tolerance.
        const float bases[5] = {1000.0f, 7 * cell, 0.0f, 1.0f, -9.0e12f};
        const float base = bases[round % 5];
        std::vector<V> verts(n);
        for (V& v : verts) {
            for (float& x : v.p) x = base + float(int(rng() % 3) - 1) * cell + float(int(rng() % 7) - 3) * step;
            v.uv[0] = float(rng() % 3), v.uv[1] = 0;
        }
        // A NaN coordinate makes a point equal to nothing, including itself.
        if (round % 10 == 0) verts[0].p[1] = std::nanf("");
        const uint32_t faceCount = 1 + rng() % 30;
        std::vector<uint16_t> faces(faceCount * 3);
        for (uint16_t& i : faces) i = uint16_t(rng() % n);
        for (uint32_t f = 1; f < faceCount; ++f)  // repeated faces
            if (rng() % 4 == 0) std::copy_n(&faces[(f - 1) * 3], 3, &faces[f * 3]);
        Session s(verts, faces);

        // The second model: the faces shuffled, some rotated or moved by a few
        // steps, a few with an index past the vertex count, fresh coordinates.
        std::vector<V> other = verts;
        for (V& v : other) {
            v.uv[0] = float(rng() % 3), v.uv[1] = float(rng() % 2);
            if (rng() % 5 == 0) v.p[rng() % 3] += float(int(rng() % 9) - 4) * step;
        }
        std::vector<uint16_t> otherFaces = faces;
        // A Fisher–Yates shuffle of whole faces, keeping the corners of each face together.
        for (uint32_t f = faceCount - 1; f > 0; --f) {
            uint32_t g = rng() % (f + 1);
            std::swap_ranges(&otherFaces[f * 3], &otherFaces[f * 3 + 3], &otherFaces[g * 3]);
        }
        for (uint32_t f = 0; f < faceCount; ++f) {
            // Rotating a face changes its starting corner, which the earlier test shows prevents a
            // match.
            if (rng() % 8 == 0) std::rotate(&otherFaces[f * 3], &otherFaces[f * 3 + 1], &otherFaces[f * 3 + 3]);
            // An index of n + 1 lies past the second model's vertices.
            if (rng() % 16 == 0) otherFaces[f * 3 + 1] = uint16_t(n + 1);
        }
        auto second = makeBuffer(other, otherFaces);
        std::vector<uint32_t> idx;
        MergeSource src = sourceOf(*second, idx);

        std::vector<MergeRecord> got, want;
        std::vector<uint16_t> gotFaces, wantFaces;
        // The plan is produced without touching the working copy, so the reference can run on the
        // same cache afterwards.
        ASSERT_EQ(planTexCoordMerge(s.cache, src, got, gotFaces), MergePlanStatus::Ok);
        referenceMergePlan(s.cache, src, want, wantFaces);
        ASSERT_EQ(got.size(), want.size());
        for (size_t r = 0; r < got.size(); ++r) {
            EXPECT_EQ(got[r].source, want[r].source);
            EXPECT_EQ(got[r].assigned, want[r].assigned);
            // memcmp compares coordinates bit for bit, so NaN and signed zeros must also agree.
            EXPECT_EQ(std::memcmp(got[r].uv, want[r].uv, sizeof got[r].uv), 0);
        }
        EXPECT_EQ(gotFaces, wantFaces);
        EXPECT_EQ(s.cache.faceIndices, faces);  // the plan leaves the working copy alone
        for (const MergeRecord& r : got) assigned += r.assigned;
        // Records beyond the n original vertices are split copies.
        splits += got.size() - n;
    }
    // The cases reach both matches and splits, not only misses.
    EXPECT_GT(assigned, 1000u);
    EXPECT_GT(splits, 300u);
}
