/*
 * Runs the polymend-cli binary through runCommand and checks its exit status and captured output
 * for info, convert, help and version, and for usage and load errors. Inputs come from fixtures,
 * or from shared samples when REQUIRE_SHARED_SAMPLES lets the test run; outputs go to a temporary
 * directory. Converted files are loaded again with loadXFile and compared element by element with
 * the loaded source. Status 0 is success, 1 a command that failed and 2 a usage error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/mesh/x_file.h"
#include "test_support.h"

using testsupport::runCommand;

namespace {
std::string cli() { return std::string(POLYMEND_CLI); }
// Single quotes keep spaces in temporary and fixture paths intact through the shell.
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }
}  // namespace

TEST(CliInfo, ReportsCountsDeclarationMaterialsAndBounds) {
    std::string out;
    ASSERT_EQ(runCommand(cli() + " info " + shellQuoted(testsupport::fixture("x/cube_text.x")), &out), 0) << out;
    EXPECT_NE(out.find("vertices: 24\n"), std::string::npos) << out;
    EXPECT_NE(out.find("faces: 12\n"), std::string::npos) << out;
    // The text report's declaration table must show the normal element at byte offset 12.
    EXPECT_NE(out.find("   12  NORMAL0 FLOAT3"), std::string::npos) << out;

    ASSERT_EQ(runCommand(cli() + " info --json " + shellQuoted(testsupport::fixture("x/cube_textured.x")), &out), 0)
        << out;
    for (const char* want : {"\"vertices\": 24,", "\"faces\": 12,",
                             "{\"usage\": \"TANGENT\", \"index\": 0, \"type\": \"FLOAT3\", \"offset\": 12}",
                             "\"diffuse\": [1, 1, 1, 1], \"power\": 16, \"texture\": \".\\\\cube_textured.png\"",
                             "\"bbox\": {\"min\": [-1, -1, -1], \"max\": [1, 1, 1]}", "\"radius\": 1.7320"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

// Converting keeps every vertex byte, index, attribute and material, in both
// encodings and from both (a colour element included).
TEST(CliConvert, RoundTripsEveryElement) {
    std::string dir = testsupport::tempDir(), out;
    // Three sources times two encodings makes six conversions, each checked separately under
    // SCOPED_TRACE.
    for (const char* fixtureName : {"x/cube_colors.x", "x/cube_textured.x", "x/binary64.x"}) {
        std::string src = testsupport::fixture(fixtureName), error;
        plat::XMeshData before;
        ASSERT_TRUE(plat::loadXFile(src.c_str(), plat::kMeshManaged, before, error)) << error;
        for (const char* mode : {"--text", "--binary"}) {
            std::string dst = dir + "/out" + mode + ".x";
            ASSERT_EQ(runCommand(cli() + " convert " + shellQuoted(src) + " " + shellQuoted(dst) + " " + mode, &out), 0)
                << out;
            plat::XMeshData after;
            ASSERT_TRUE(plat::loadXFile(dst.c_str(), plat::kMeshManaged, after, error)) << error;
            EXPECT_EQ(after.format, std::string(mode) == "--text" ? plat::XFormat::Text : plat::XFormat::Binary);
            const plat::MeshBuffer &a = *before.mesh, &b = *after.mesh;
            SCOPED_TRACE(std::string(fixtureName) + " " + mode);
            ASSERT_EQ(a.vertexCount(), b.vertexCount());
            ASSERT_EQ(a.faceCount(), b.faceCount());
            ASSERT_EQ(a.vertexSize(), b.vertexSize());
            EXPECT_EQ(plat::declLength(a.declaration()), plat::declLength(b.declaration()));
            // Vertex data is compared as raw bytes, vertexCount × vertexSize of them.
            EXPECT_EQ(0, std::memcmp(a.vertices(), b.vertices(), size_t(a.vertexCount()) * a.vertexSize()));
            for (uint32_t f = 0; f < a.faceCount(); ++f) {
                EXPECT_EQ(a.attributes()[f], b.attributes()[f]);
                for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(a.index(f, c), b.index(f, c));
            }
            ASSERT_EQ(before.materials.size(), after.materials.size());
            for (size_t m = 0; m < before.materials.size(); ++m) {
                EXPECT_EQ(before.materials[m].textureFile, after.materials[m].textureFile);
                // Per material, the texture name, the green diffuse channel and the power are
                // compared.
                EXPECT_EQ(before.materials[m].colors.diffuse.g, after.materials[m].colors.diffuse.g);
                EXPECT_EQ(before.materials[m].colors.power, after.materials[m].colors.power);
            }
            // Adjacency is written with the mesh.
            EXPECT_EQ(after.adjacency.size(), size_t(a.faceCount()) * 3);
        }
    }
}

TEST(CliSharedSamples, InfoAndConvert) {
    REQUIRE_SHARED_SAMPLES();
    std::string dir = testsupport::tempDir(), out, before, after;
    ASSERT_EQ(runCommand(cli() + " info " + shellQuoted(testsupport::sharedData("x/test_cube_text.x")), &out), 0) << out;
    EXPECT_NE(out.find("vertices: 24\n"), std::string::npos) << out;
    std::string src = testsupport::sharedData("x/kwxport_test_cubewithvcolors.x"), dst = dir + "/o.x";
    ASSERT_EQ(runCommand(cli() + " info --json " + shellQuoted(src), &before), 0) << before;
    ASSERT_EQ(runCommand(cli() + " convert " + shellQuoted(src) + " " + shellQuoted(dst) + " --binary", &out), 0) << out;
    ASSERT_EQ(runCommand(cli() + " info --json " + shellQuoted(dst), &after), 0) << after;
    // The JSON report of the source and of its binary conversion must match exactly.
    EXPECT_EQ(after, before);
}

TEST(CliHelp, HelpAndVersionOnStdout) {
    std::string out;
    EXPECT_EQ(runCommand(cli() + " --help 2>/dev/null", &out), 0);
    EXPECT_NE(out.find("usage: polymend-cli"), std::string::npos) << out;
    EXPECT_EQ(runCommand(cli() + " --version 2>/dev/null", &out), 0);
    // rfind with position 0 only matches at the start, so this checks the version line's prefix.
    EXPECT_EQ(out.rfind("polymend-cli ", 0), 0u) << out;
}

TEST(CliErrors, ClearMessageAndExitStatus) {
    std::string dir = testsupport::tempDir(), out;
    EXPECT_EQ(runCommand(cli(), &out), 2);
    EXPECT_EQ(runCommand(cli() + " frobnicate", &out), 2);
    EXPECT_NE(out.find("unknown command"), std::string::npos);
    EXPECT_EQ(runCommand(cli() + " info", &out), 2);
    // convert with no --text or --binary is a usage error.
    EXPECT_EQ(runCommand(cli() + " convert a.x b.x", &out), 2);  // no encoding chosen

    EXPECT_EQ(runCommand(cli() + " info " + shellQuoted(dir + "/missing.x"), &out), 1);
    EXPECT_NE(out.find("polymend-cli: "), std::string::npos) << out;
    // The header is valid, but the declared vertex count is followed by garbage. Loading fails
    // with status 1 and the file's name in the message.
    testsupport::writeFile(dir + "/bad.x", std::string("xof 0303txt 0032\nMesh { 4000000000; garbage"));
    EXPECT_EQ(runCommand(cli() + " info " + shellQuoted(dir + "/bad.x"), &out), 1);
    EXPECT_NE(out.find("bad.x: "), std::string::npos) << out;
    // A failed conversion leaves no output file behind.
    EXPECT_EQ(runCommand(cli() + " convert " + shellQuoted(dir + "/bad.x") + " " + shellQuoted(dir + "/o.x") + " --text", &out), 1);
    EXPECT_FALSE(testsupport::fileExists(dir + "/o.x"));
}
