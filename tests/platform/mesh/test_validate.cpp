/*
 * Runs validateMesh over small fixture meshes and checks four things. Clean meshes give an empty
 * report. Each defect kind is counted once and described by one exact line, stored both in the
 * full report and in its per-kind bucket. An adjacency array is checked against the faces.
 * Out-of-range indices or a zero face count make the result unusable. The last two tests check
 * that the report is capped per kind and that the MeshBuffer overload agrees with the raw-array
 * overload.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "mesh_fixtures.h"
#include "platform/mesh/validate.h"

using namespace plat;
using fixtures::TestMesh;

namespace {

// The stride of 12 bytes reads TestMesh::pos as packed x,y,z float triples. Callers that pass no
// adjacency get the null default, which is what every clean-mesh expectation here uses.
ValidationResult validate(const TestMesh& m, const uint32_t* adjacency = nullptr) {
    return validateMesh(m.idx.data(), m.faceCount(), m.pos.data(), 12, m.vertexCount(), adjacency);
}

// Two triangles that meet only at vertex 0.
TestMesh bowtie() {
    TestMesh m;
    m.pos = {0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0};
    // Face (0,1,2) lies at x >= 0 and face (0,3,4) at x <= 0. Index 0 is their only common vertex,
    // so its faces form two fans that share no edge.
    m.idx = {0, 1, 2, 0, 3, 4};
    return m;
}

}  // namespace

TEST(Validate, CleanMeshesGiveAnEmptyReport) {
    // Every fixture must be free of all kinds at once, so total() summed over kinds is zero and
    // the report string is empty.
    for (const TestMesh& m : {fixtures::quad(), fixtures::plate(), fixtures::splitCube(), fixtures::seamSphere(12, 8)}) {
        ValidationResult r = validate(m);
        EXPECT_TRUE(r.usable);
        EXPECT_EQ(r.report, "");
        EXPECT_EQ(r.total(), 0u);
    }
}

TEST(Validate, EachProblemNamesWhatIsAtFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        TestMesh mesh;
        MeshIssue kind;
        const char* line;
    };
    TestMesh repeated = fixtures::quad();
    // The quad supplies faces 0 and 1, so each added face is face 2. Here (3,1,3) repeats vertex
    // 3.
    repeated.addFace(3, 1, 3);
    TestMesh collinear = fixtures::quad();
    collinear.addVertex(0, 0, 0);
    collinear.addFace(0, 4, 2);  // (-1,1) (0,0) (1,-1) lie on one line
    TestMesh welded = fixtures::quad();
    // Vertex 4 differs from vertex 1 only by 1e-7 in z. Face (0,1,4) has three distinct indices
    // but two coincident corners, so it counts as zero area, not as a repeated index.
    welded.addVertex(1, 1, 1e-7f);  // within epsilon of vertex 1
    welded.addFace(0, 1, 4);
    TestMesh nanPos = fixtures::quad();
    // Index 7 is the y coordinate of vertex 2 (7 / 3 = 2, 7 % 3 = 1), hence the "vertex 2" line.
    nanPos.pos[7] = nan;
    TestMesh fan = bowtie();
    TestMesh nonManifold = fixtures::quad();
    nonManifold.addVertex(0, 0, 5);
    // Face 0 is (0,1,2), and its edge k runs from corner k to corner k+1 mod 3. Edge 2 (2 to 0) is
    // the diagonal that quad's two faces already share, so this fin makes it a three-face edge.
    nonManifold.addFace(0, 2, 4);  // a fin on the diagonal
    TestMesh duplicate = fixtures::quad();
    duplicate.addFace(1, 2, 0);  // face 0 rotated
    TestMesh backToBack = fixtures::quad();
    // Rotating the corners keeps the winding, which makes it a duplicate. Reversing them flips the
    // winding, which makes it back-to-back.
    backToBack.addFace(0, 2, 1);  // face 0 reversed

    Case cases[] = {
        {"repeated index", repeated, IssueRepeatedIndex, "face 2: uses vertex 3 twice"},
        {"collinear", collinear, IssueZeroArea, "face 2: has no area (corners in a line)"},
        {"welded corners", welded, IssueZeroArea, "face 2: has no area (two corners at one position)"},
        {"NaN", nanPos, IssueNonFinitePosition, "vertex 2: position is NaN or infinite"},
        {"bowtie", fan, IssueBowtie, "vertex 0: bowtie, its faces form 2 fans that do not touch"},
        {"non-manifold", nonManifold, IssueNonManifoldEdge, "face 0, edge 2: edge is shared by 3 faces"},
        {"duplicate", duplicate, IssueDuplicateFace, "face 2: duplicate of face 0"},
        {"back-to-back", backToBack, IssueBackToBack, "face 2: back-to-back with face 0 (same vertices, reversed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationResult r = validate(c.mesh);
        EXPECT_TRUE(r.usable);
        EXPECT_EQ(r.count(c.kind), 1u);
        // The full report must contain the line. The per-kind bucket must equal exactly that one
        // line, so no second finding of the same kind was produced.
        EXPECT_NE(r.report.find(std::string(c.line) + "\n"), std::string::npos) << r.report;
        EXPECT_EQ(r.byKind[c.kind], std::string(c.line) + "\n");
    }
}

TEST(Validate, AdjacencyIsCheckedAgainstTheFaces) {
    // Adjacency holds three entries per face: entry 3f+k is the face across edge k of face f, or
    // kNoNeighbour on a boundary. In the first case only the diagonal (face 0 edge 2, face 1 edge
    // 2) has a neighbour, which is correct for the quad.
    TestMesh m = fixtures::quad();
    struct Case {
        std::vector<uint32_t> adj;
        const char* line;
    } cases[] = {
        {{kNoNeighbour, kNoNeighbour, 1, kNoNeighbour, kNoNeighbour, 0}, nullptr},
        {{kNoNeighbour, kNoNeighbour, 7, kNoNeighbour, kNoNeighbour, 0}, "face 0, edge 2: neighbour 7 does not exist"},
        {{0, kNoNeighbour, 1, kNoNeighbour, kNoNeighbour, 0}, "face 0, edge 0: lists the face as its own neighbour"},
        {{1, kNoNeighbour, 1, kNoNeighbour, kNoNeighbour, 0}, "face 0, edge 0: neighbour 1 does not share this edge"},
        {{kNoNeighbour, kNoNeighbour, 1, kNoNeighbour, kNoNeighbour, kNoNeighbour},
         "face 0, edge 2: neighbour 1 does not list face 0 back"},
    };
    for (const Case& c : cases) {
        ValidationResult r = validate(m, c.adj.data());
        EXPECT_TRUE(r.usable);
        if (!c.line) {
            EXPECT_EQ(r.report, "");
            continue;
        }
        // Only a lower bound is checked, since one wrong entry can also break the check from the
        // other face; the test pins just the named line.
        EXPECT_GE(r.count(IssueBadAdjacency), 1u) << r.report;
        EXPECT_NE(r.report.find(c.line), std::string::npos) << r.report;
    }
}

TEST(Validate, UnusableMeshesFailWithAReason) {
    TestMesh m = fixtures::quad();
    // Indices 4 and 5 are face 1's last two corners. 4 equals the vertex count (valid range 0..3),
    // and 70000 is also out of range. Each bad index gets its own line, in corner order.
    m.idx[4] = 4;
    m.idx[5] = 70000;
    ValidationResult r = validate(m);
    EXPECT_FALSE(r.usable);
    EXPECT_EQ(r.report,
              "face 1: vertex index 4 is out of range (the mesh has 4 vertices)\n"
              "face 1: vertex index 70000 is out of range (the mesh has 4 vertices)\n");
    auto idx16 = m.idx16();
    // Only index 4 is now bad in the 16-bit copy, so exactly one out-of-range finding is expected.
    idx16[5] = 3;
    r = validateMesh(idx16.data(), 2, m.pos.data(), 12, 4, nullptr);
    EXPECT_FALSE(r.usable);
    EXPECT_EQ(r.count(IssueIndexOutOfRange), 1u);

    // A face count of zero alone makes the mesh unusable, with one fixed line.
    r = validateMesh(m.idx.data(), 0, m.pos.data(), 12, 4, nullptr);
    EXPECT_FALSE(r.usable);
    EXPECT_EQ(r.report, "mesh has no faces\n");
}

TEST(Validate, ReportIsCappedPerKind) {
    // A mesh where every face is degenerate: 120 separate faces using a vertex twice.
    TestMesh m;
    for (int i = 0; i < 240; ++i) m.addVertex(float(i), 0, 0);
    // The 240 distinct vertices give each face its own pair, so no other issue kind can appear.
    // Face f uses vertex 2f twice.
    for (uint32_t f = 0; f < 120; ++f) m.addFace(2 * f, 2 * f + 1, 2 * f);
    ValidationResult r = validate(m);
    EXPECT_TRUE(r.usable);
    EXPECT_EQ(r.count(IssueRepeatedIndex), 120u);
    size_t lines = 0;
    for (char ch : r.report) lines += ch == '\n';
    // The expected text below shows faces 0..49 listed, so 50 lines are written per kind. One
    // summary line covers the remaining 120 - 50 = 70.
    EXPECT_EQ(lines, kReportLinesPerKind + 1);
    EXPECT_NE(r.report.find("face 49: uses vertex 98 twice\n... and 70 more faces using a vertex twice\n"),
              std::string::npos);
}

TEST(Validate, MeshBufferMatchesArrays) {
    TestMesh m = bowtie();
    // Face (0,2,1) reverses bowtie face (0,1,2), so both paths must report one back-to-back pair.
    m.addFace(0, 2, 1);
    ValidationResult arrays = validate(m);
    for (bool wide : {false, true}) {
        // Both settings of wide must yield the same report and usability as the raw arrays.
        ValidationResult buffer = validateMesh(*m.toBuffer(wide), nullptr);
        EXPECT_EQ(buffer.report, arrays.report);
        EXPECT_EQ(buffer.usable, arrays.usable);
    }
    EXPECT_EQ(arrays.count(IssueBackToBack), 1u);
}
