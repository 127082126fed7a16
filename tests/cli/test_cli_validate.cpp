/*
 * Checks the validate and normals commands of the command-line tool, run through runCommand with
 * paths quoted by shellQuoted. kBackToBack is a text X file whose third triangle is the first one
 * reversed: validate reports it as a problem, and normals adds a normal element to it because it
 * has none. validate is expected to exit with 0 when it finds nothing, 1 for problems or an
 * unreadable file, and 2 for a wrong argument count. normals exits with 1 and leaves no file when
 * it cannot read or write, and with 2 for a bad command line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/mesh/x_file.h"
#include "test_support.h"

using testsupport::runCommand;

namespace {
std::string cli() { return std::string(POLYMEND_CLI); }
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// A quad facing -Z (positions only) plus face 0 again, reversed.
const char kBackToBack[] =
    "xof 0303txt 0032\n"
    "Mesh {\n"
    " 4;\n"
    " -1;1;0;, 1;1;0;, 1;-1;0;, -1;-1;0;;\n"
    " 3;\n"
    " 3;0,1,2;, 3;2,3,0;, 3;0,2,1;;\n"
    "}\n";
}  // namespace

TEST(CliValidate, ExitStatusFollowsWhatItFinds) {
    std::string dir = testsupport::tempDir(), out;
    ASSERT_EQ(runCommand(cli() + " validate " + shellQuoted(testsupport::fixture("x/cube_text.x")), &out), 0) << out;
    // The cube fixture, 24 vertices for 12 faces, passes with status 0.
    EXPECT_NE(out.find("no problems found (24 vertices, 12 faces)"), std::string::npos) << out;

    testsupport::writeFile(dir + "/b2b.x", std::string(kBackToBack));
    EXPECT_EQ(runCommand(cli() + " validate " + shellQuoted(dir + "/b2b.x"), &out), 1);
    // Any problem found makes the status 1; the report names the later face and the face it backs
    // onto, then gives the count.
    EXPECT_NE(out.find("face 2: back-to-back with face 0"), std::string::npos) << out;
    EXPECT_NE(out.find("1 problem found"), std::string::npos) << out;

    EXPECT_EQ(runCommand(cli() + " validate " + shellQuoted(dir + "/missing.x"), &out), 1);
    // A missing file is reported as the program name, the path and a reason, with exit status 1.
    EXPECT_NE(out.find("polymend-cli: " + dir + "/missing.x: "), std::string::npos) << out;
    // A header followed by a truncated Mesh block also exits with 1.
    testsupport::writeFile(dir + "/bad.x", std::string("xof 0303txt 0032\nMesh { 3; 1;2;"));
    EXPECT_EQ(runCommand(cli() + " validate " + shellQuoted(dir + "/bad.x"), &out), 1);
    EXPECT_NE(out.find("polymend-cli: "), std::string::npos) << out;
    // No path or two paths are usage errors and exit with 2.
    EXPECT_EQ(runCommand(cli() + " validate", &out), 2);
    EXPECT_EQ(runCommand(cli() + " validate a.x b.x", &out), 2);
}

TEST(CliNormals, AddsAndRecomputesNormalsInBothEncodings) {
    std::string dir = testsupport::tempDir(), out;
    testsupport::writeFile(dir + "/quad.x", std::string(kBackToBack));
    // The default, --text and --binary runs each write a file that loads with the same 4 vertices
    // and 3 faces.
    for (const char* mode : {"", " --text", " --binary"}) {
        SCOPED_TRACE(mode);
        std::string dst = dir + "/out.x";
        ASSERT_EQ(runCommand(cli() + " normals " + shellQuoted(dir + "/quad.x") + " " + shellQuoted(dst) + mode, &out), 0)
            << out;
        // The input has positions only, so the command reports adding a normal element.
        EXPECT_NE(out.find("normal element added"), std::string::npos) << out;
        plat::XMeshData data;
        std::string error;
        ASSERT_TRUE(plat::loadXFile(dst.c_str(), plat::kMeshManaged, data, error)) << error;
        EXPECT_EQ(data.mesh->vertexCount(), 4u);
        EXPECT_EQ(data.mesh->faceCount(), 3u);
        // Nine adjacency entries, three per triangle.
        ASSERT_EQ(data.adjacency.size(), 9u);
        int e = plat::declFind(data.mesh->declaration(), plat::UsageNormal, 0);
        ASSERT_GE(e, 0);
        // Vertex 3 belongs only to face 1, which faces -Z.
        float n[3];
        // Vertices 0, 1 and 2 each lie on face 0 and its reversed copy, so only vertex 3 has a
        // normal that follows from one face alone. Its three floats are read at the element's
        // offset in its record.
        std::memcpy(n, data.mesh->vertices() + 3 * data.mesh->vertexSize() + data.mesh->declaration()[e].offset, 12);
        EXPECT_NEAR(n[0], 0.0f, 1e-6f);
        EXPECT_NEAR(n[1], 0.0f, 1e-6f);
        EXPECT_NEAR(n[2], -1.0f, 1e-6f);
    }

    // A mesh that already has normals keeps its layout; the result is unit length.
    std::string src = testsupport::fixture("x/cube_text.x"), dst = dir + "/cube.x";
    // The cube already has normals, so no element is added, the vertex count and stride stay the
    // same, and every normal comes out unit length within 1e-5.
    ASSERT_EQ(runCommand(cli() + " normals " + shellQuoted(src) + " " + shellQuoted(dst) + " --binary", &out), 0) << out;
    EXPECT_EQ(out.find("normal element added"), std::string::npos) << out;
    plat::XMeshData before, after;
    std::string error;
    ASSERT_TRUE(plat::loadXFile(src.c_str(), plat::kMeshManaged, before, error)) << error;
    ASSERT_TRUE(plat::loadXFile(dst.c_str(), plat::kMeshManaged, after, error)) << error;
    ASSERT_EQ(after.mesh->vertexCount(), before.mesh->vertexCount());
    EXPECT_EQ(after.mesh->vertexSize(), before.mesh->vertexSize());
    int e = plat::declFind(after.mesh->declaration(), plat::UsageNormal, 0);
    ASSERT_GE(e, 0);
    for (uint32_t v = 0; v < after.mesh->vertexCount(); ++v) {
        float n[3];
        std::memcpy(n, after.mesh->vertices() + v * after.mesh->vertexSize() + after.mesh->declaration()[e].offset, 12);
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f);
    }
}

TEST(CliNormals, FailuresLeaveNoFile) {
    std::string dir = testsupport::tempDir(), out;
    EXPECT_EQ(runCommand(cli() + " normals " + shellQuoted(dir + "/missing.x") + " " + shellQuoted(dir + "/out.x"), &out), 1);
    EXPECT_NE(out.find("polymend-cli: "), std::string::npos) << out;
    EXPECT_FALSE(testsupport::fileExists(dir + "/out.x"));
    testsupport::writeFile(dir + "/quad.x", std::string(kBackToBack));
    std::string into = dir + "/no-such-folder/out.x";
    // Writing into a folder that does not exist fails with status 1 and creates nothing.
    EXPECT_EQ(runCommand(cli() + " normals " + shellQuoted(dir + "/quad.x") + " " + shellQuoted(into), &out), 1);
    EXPECT_FALSE(testsupport::fileExists(into));
    // Both encoding flags together, or a missing output path, exit with 2.
    EXPECT_EQ(runCommand(cli() + " normals " + shellQuoted(dir + "/quad.x") + " x.x --text --binary", &out), 2);
    EXPECT_EQ(runCommand(cli() + " normals " + shellQuoted(dir + "/quad.x"), &out), 2);
}
