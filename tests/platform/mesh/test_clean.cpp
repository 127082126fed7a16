#include <gtest/gtest.h>

#include <string>

#include "mesh_fixtures.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/validate.h"

using namespace plat;
using fixtures::TestMesh;

namespace {

// Faces, attributes and the bytes of every face corner are unchanged; only
// vertices were added.
void expectSameLook(const MeshBuffer& before, const MeshBuffer& after) {
    ASSERT_EQ(after.faceCount(), before.faceCount());
    EXPECT_GE(after.vertexCount(), before.vertexCount());
    EXPECT_EQ(after.options(), before.options());
    EXPECT_EQ(after.vertexSize(), before.vertexSize());
    for (int e = 0; e < kMaxDeclElements; ++e) EXPECT_EQ(after.declaration()[e], before.declaration()[e]);
    EXPECT_EQ(std::memcmp(after.vertices(), before.vertices(), size_t(before.vertexCount()) * before.vertexSize()), 0);
    for (uint32_t f = 0; f < before.faceCount(); ++f) {
        EXPECT_EQ(after.attributes()[f], before.attributes()[f]);
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(std::memcmp(after.vertices() + size_t(after.index(f, c)) * after.vertexSize(),
                                  before.vertices() + size_t(before.index(f, c)) * before.vertexSize(),
                                  before.vertexSize()),
                      0)
                << "face " << f << " corner " << c;
    }
}

// A quad whose first face is also there reversed, plus a bowtie wing on vertex 2.
TestMesh troubled() {
    TestMesh m = fixtures::quad();
    m.addFace(0, 2, 1);  // face 2: back-to-back with face 0
    uint32_t a = m.addVertex(3, -1, 0), b = m.addVertex(3, -3, 0);
    m.addFace(2, a, b);  // face 3: touches the quad only at vertex 2
    return m;
}

}  // namespace

TEST(Clean, OptimizationSeparatesBackToBackFacesOnly) {
    for (bool wide : {false, true}) {
        auto mesh = troubled().toBuffer(wide);
        CleanResult r = cleanMesh(*mesh, nullptr, kCleanOptimization);
        ASSERT_TRUE(r.ok) << r.report;
        expectSameLook(*mesh, *r.mesh);
        EXPECT_EQ(r.backFacingCopies, 3u);
        EXPECT_EQ(r.bowtieCopies, 0u);
        EXPECT_EQ(r.mesh->vertexCount(), mesh->vertexCount() + 3);
        // Face 2 moved to the copies; nothing else moved.
        for (uint32_t c = 0; c < 3; ++c) EXPECT_GE(r.mesh->index(2, c), mesh->vertexCount());
        for (uint32_t f : {0u, 1u, 3u})
            for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(r.mesh->index(f, c), mesh->index(f, c));

        ValidationResult after = validateMesh(*r.mesh, r.adjacency.data());
        EXPECT_EQ(after.count(IssueBackToBack), 0u);
        EXPECT_EQ(after.count(IssueBadAdjacency), 0u);
        EXPECT_EQ(after.count(IssueBowtie), 1u);  // left for simplification cleaning
        EXPECT_NE(r.report.find("vertex 0: copied to vertex 6 for back-to-back face 2\n"), std::string::npos)
            << r.report;
        EXPECT_NE(r.report.find("vertex 2: bowtie"), std::string::npos) << "unmended problems stay in the report";
    }
}

TEST(Clean, SimplificationAlsoSplitsBowties) {
    auto mesh = troubled().toBuffer();
    CleanResult r = cleanMesh(*mesh, nullptr, kCleanSimplification);
    ASSERT_TRUE(r.ok) << r.report;
    expectSameLook(*mesh, *r.mesh);
    EXPECT_EQ(r.backFacingCopies, 3u);
    EXPECT_EQ(r.bowtieCopies, 1u);
    ValidationResult after = validateMesh(*r.mesh, r.adjacency.data());
    EXPECT_EQ(after.report, "");
    // The wing (face 3) is the later fan, so it takes the copy.
    EXPECT_EQ(r.mesh->index(3, 0), mesh->vertexCount() + 3);
    EXPECT_NE(r.report.find("vertex 2: bowtie split, the fan at face 3 now uses vertex 9\n"), std::string::npos)
        << r.report;

    // A clean mesh comes back as it was, with its adjacency, and no report.
    auto sphere = fixtures::seamSphere(8, 5).toBuffer();
    std::vector<uint32_t> adj;
    ASSERT_TRUE(generateAdjacency(*sphere, kAdjacencyEpsilon, adj));
    CleanResult same = cleanMesh(*sphere, adj.data(), kCleanSimplification);
    ASSERT_TRUE(same.ok);
    expectSameLook(*sphere, *same.mesh);
    EXPECT_EQ(same.mesh->vertexCount(), sphere->vertexCount());
    EXPECT_EQ(same.adjacency, adj);
    EXPECT_EQ(same.report, "");
}

TEST(Clean, TwoSidedSheetOnSharedVerticesGetsOneConnectedBack) {
    // Both sides of the quad on the same four vertices: the back moves to one
    // copy of each vertex, shared, so it stays a connected surface.
    TestMesh m = fixtures::quad();
    m.addFace(2, 1, 0);
    m.addFace(0, 3, 2);
    auto mesh = m.toBuffer();
    CleanResult r = cleanMesh(*mesh, nullptr, kCleanOptimization);
    ASSERT_TRUE(r.ok);
    expectSameLook(*mesh, *r.mesh);
    EXPECT_EQ(r.mesh->vertexCount(), 8u);
    EXPECT_EQ(validateMesh(*r.mesh, r.adjacency.data()).report, "");
    EXPECT_EQ(validateMesh(*mesh, nullptr).report,
              "face 2: back-to-back with face 0 (same vertices, reversed)\n"
              "face 3: back-to-back with face 1 (same vertices, reversed)\n");
}

TEST(Clean, RefusesWhatItCannotDo) {
    // Indices out of range: validation says unusable.
    TestMesh bad = fixtures::quad();
    auto mesh = bad.toBuffer();
    static_cast<uint16_t*>(mesh->lockIndices())[4] = 9;
    mesh->unlockIndices();
    CleanResult r = cleanMesh(*mesh, nullptr, kCleanSimplification);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.mesh);
    EXPECT_NE(r.report.find("face 1: vertex index 9 is out of range"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("cannot clean"), std::string::npos);

    // 16-bit meshes cannot grow past 65535 vertices; 32-bit ones can.
    TestMesh big = troubled();
    while (big.vertexCount() < 65534) big.addVertex(float(big.vertexCount()), 7, 7);
    r = cleanMesh(*big.toBuffer(false), nullptr, kCleanOptimization);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.report.find("needs 65537 vertices, more than the 65535"), std::string::npos) << r.report;
    r = cleanMesh(*big.toBuffer(true), nullptr, kCleanOptimization);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.mesh->vertexCount(), 65537u);
}
