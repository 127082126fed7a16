/*
 * Runs the command-line tool's tangents and normals commands on a two-triangle quad built as
 * X-file text by mirroredQuad, then reads the saved files back. header reports a saved file's
 * encoding from its fixed header bytes. element extracts one three-float element of every vertex,
 * so each case can check vertex counts, vector lengths and the encoding chosen by flags or kept
 * from the input. Failures are checked by exit status, 1 when the command refuses or cannot read
 * and 2 for a bad command line, and by the output file being absent.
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
std::string q(const std::string& s) { return "'" + s + "'"; }

// Two faces toward -Z sharing the diagonal 0-2, the second mapped mirrored
// (u = 0.2 (2y - x)): the frame splits vertices 0 and 2. Texture differences stay
// under half a period, so wrapping changes nothing. `extra` unused vertices follow.
std::string mirroredQuad(int extra = 0) {
    const int n = 4 + extra;
    // Positions form a list closed by ';' with items separated by ','. The extra ones, all at (5,
    // 5, 5), are appended before the closing ';' added below.
    std::string s = "xof 0303txt 0032\nMesh {\n " + std::to_string(n) + ";\n 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;";
    for (int i = 0; i < extra; ++i) s += ",\n5;5;5;";
    // Faces are 0,2,1 and 0,3,2, so vertices 0 and 2 lie on the shared diagonal; the normals block
    // repeats the same face list.
    s += ";\n 2;\n 3;0,2,1;, 3;0,3,2;;\n MeshNormals {\n " + std::to_string(n) + ";\n";
    // Every normal is (0, 0, -1); the last item ends with ';;' to close the list.
    for (int i = 0; i < n; ++i) s += i + 1 < n ? "0;0;-1;,\n" : "0;0;-1;;\n";
    // Texture pairs follow u = 0.2 x, v = 0.2 y on the first face and u = 0.2 (2y - x) on the
    // second, e.g. vertex 3 at (0, 1) gets u = 0.4.
    s += " 2; 3;0,2,1;, 3;0,3,2;;\n }\n MeshTextureCoords {\n " + std::to_string(n) + ";\n 0;0;, 0.2;0;, 0.2;0.2;, 0.4;0.2;";
    for (int i = 0; i < extra; ++i) s += ",\n0;0;";
    s += ";\n }\n}\n";
    return s;
}

std::string header(const std::string& path) {
    auto bytes = testsupport::readFile(path);
    // Bytes 8 to 11 of the header are the format word, 'txt ' or 'bin '; a file shorter than 12
    // bytes, a missing one included, gives the empty string.
    return bytes.size() >= 12 ? std::string(bytes.begin() + 8, bytes.begin() + 12) : std::string();
}

// TANGENT 0 (or NORMAL 0) of every vertex of a saved file.
std::vector<float> element(const std::string& path, uint8_t usage, uint32_t* vertexCount) {
    plat::XMeshData data;
    std::string error;
    EXPECT_TRUE(plat::loadXFile(path.c_str(), plat::kMeshManaged, data, error)) << error;
    // A failed load leaves no mesh, so the empty vector is returned and *vertexCount keeps the
    // caller's value.
    if (!data.mesh) return {};
    *vertexCount = data.mesh->vertexCount();
    int e = plat::declFind(data.mesh->declaration(), usage, 0);
    EXPECT_GE(e, 0);
    if (e < 0) return {};
    // Three floats per vertex, 12 bytes each, packed in vertex order.
    std::vector<float> out(size_t(*vertexCount) * 3);
    for (uint32_t v = 0; v < *vertexCount; ++v)
        std::memcpy(&out[v * 3], data.mesh->vertices() + size_t(v) * data.mesh->vertexSize() + data.mesh->declaration()[e].offset, 12);
    return out;
}
}  // namespace

TEST(CliTangents, ComputesSplitsAndKeepsTheEncoding) {
    std::string dir = testsupport::tempDir(), out;
    testsupport::writeFile(dir + "/quad.x", mirroredQuad());
    // Expected vertex count and encoding per flag set. The default and binary cases split vertices
    // 0 and 2 (4 + 2 = 6), while --old and the case with thresholds of -1.01 and --no-fix keep 4
    // vertices.
    struct Case {
        const char* flags;
        uint32_t vertices;
        const char* encoding;
    } cases[] = {
        {"", 6, "txt "},
        {" --binary --weight-by-area --wrap-v", 6, "bin "},
        {" --partial-edge -1.01 --normal-edge=-1.01 --singular -0.01 --no-fix", 4, "txt "},
        {" --old", 4, "txt "},
        {" --old --wrap --binary", 4, "bin "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::string dst = dir + "/out.x";
        ASSERT_EQ(runCommand(cli() + " tangents " + q(dir + "/quad.x") + " " + q(dst) + c.flags, &out), 0) << out;
        // Every case reports the 4 vertices the input had.
        EXPECT_NE(out.find("(4 before)"), std::string::npos) << out;
        EXPECT_EQ(header(dst), c.encoding);
        uint32_t n = 0;
        std::vector<float> t = element(dst, plat::UsageTangent, &n);
        EXPECT_EQ(n, c.vertices);
        // The size check keeps the loop from indexing past a shorter vector when loading or
        // finding the element failed.
        for (uint32_t v = 0; v < n && t.size() == n * 3; ++v)
            EXPECT_NEAR(std::sqrt(t[v * 3] * t[v * 3] + t[v * 3 + 1] * t[v * 3 + 1] + t[v * 3 + 2] * t[v * 3 + 2]),
                        std::string(c.flags).find("--no-fix") != std::string::npos && (v == 0 || v == 2) ? 0.0f : 1.0f,
                        1e-5f)
                << v;
    }
    // A binary input stays binary.
    ASSERT_EQ(runCommand(cli() + " tangents " + q(dir + "/out.x") + " " + q(dir + "/again.x"), &out), 0) << out;
    // out.x was last written by the '--old --wrap --binary' case, so it is binary, and without an
    // encoding flag again.x stays binary.
    EXPECT_EQ(header(dir + "/again.x"), "bin ");
}

TEST(CliTangents, RefusalAndBadInputWriteNothing) {
    std::string dir = testsupport::tempDir(), out;
    // Splitting two vertices of a 65534-vertex mesh would pass the 16-bit limit:
    // the command's "Error" box on stderr, exit 1, no file.
    testsupport::writeFile(dir + "/big.x", mirroredQuad(65530));
    std::string dst = dir + "/out.x";
    EXPECT_EQ(runCommand(cli() + " tangents " + q(dir + "/big.x") + " " + q(dst), &out), 1) << out;
    // Messages are printed as the program name, a caption and a text; here caption and text are
    // both 'Error'.
    EXPECT_NE(out.find("polymend-cli: Error: Error\n"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::fileExists(dst));
    // The in-place variant adds no vertex and goes through.
    EXPECT_EQ(runCommand(cli() + " tangents " + q(dir + "/big.x") + " " + q(dst) + " --old", &out), 0) << out;

    testsupport::writeFile(dir + "/quad.x", mirroredQuad());
    // The empty entry leaves out the output path. The others add u.x and then one of: an unknown
    // option, a missing or non-numeric value, conflicting options, or a third path. --wrap-u is
    // refused with --old, and --wrap is refused without it.
    const char* usage[] = {"", " --old --wrap-u", " --wrap", " --partial-edge abc", " --singular", " --text --binary",
                           " --frobnicate", " extra.x"};
    for (const char* flags : usage) {
        SCOPED_TRACE(flags);
        // *flags is false only for the empty entry, which runs the command with the input path
        // alone.
        EXPECT_EQ(runCommand(cli() + " tangents " + q(dir + "/quad.x") + (*flags ? " " + q(dir + "/u.x") : "") + flags, &out), 2)
            << out;
        EXPECT_FALSE(testsupport::fileExists(dir + "/u.x"));
    }
    // A missing input exits with 1, with a message prefixed by the program name.
    EXPECT_EQ(runCommand(cli() + " tangents " + q(dir + "/missing.x") + " " + q(dir + "/u.x"), &out), 1);
    EXPECT_NE(out.find("polymend-cli: "), std::string::npos);
    EXPECT_FALSE(testsupport::fileExists(dir + "/u.x"));
}

TEST(CliNormals, ThresholdFlagsRunComputeNormal) {
    std::string dir = testsupport::tempDir(), out;
    testsupport::writeFile(dir + "/quad.x", mirroredQuad());
    // Each flag set is reported as 'normals of 4 vertices computed'. The flat quad gets no extra
    // vertices, and every normal keeps z = -1.
    for (const char* flags : {" --normal-edge 0.5", " --weight-by-area", " --partial-edge=0 --singular 0.2 --binary"}) {
        SCOPED_TRACE(flags);
        std::string dst = dir + "/n.x";
        ASSERT_EQ(runCommand(cli() + " normals " + q(dir + "/quad.x") + " " + q(dst) + flags, &out), 0) << out;
        EXPECT_NE(out.find("normals of 4 vertices computed"), std::string::npos) << out;
        // Only the case with --binary writes binary; the others keep the text input's encoding.
        EXPECT_EQ(header(dst), std::string(flags).find("--binary") != std::string::npos ? "bin " : "txt ");
        uint32_t n = 0;
        std::vector<float> nrm = element(dst, plat::UsageNormal, &n);
        ASSERT_EQ(n, 4u);
        for (uint32_t v = 0; v < 4; ++v) EXPECT_NEAR(nrm[v * 3 + 2], -1.0f, 1e-6f);
    }
    // Without threshold flags the plain recomputation runs, in the input's encoding.
    ASSERT_EQ(runCommand(cli() + " normals " + q(dir + "/n.x") + " " + q(dir + "/plain.x"), &out), 0) << out;
    EXPECT_NE(out.find("recomputed"), std::string::npos) << out;
    // n.x came from the last case, which was binary, so plain.x is binary too.
    EXPECT_EQ(header(dir + "/plain.x"), "bin ");
    // --normal-edge without a value and --wrap-u, which normals does not take, both exit with 2,
    // and x.x is never written.
    EXPECT_EQ(runCommand(cli() + " normals " + q(dir + "/quad.x") + " " + q(dir + "/x.x") + " --normal-edge", &out), 2);
    EXPECT_EQ(runCommand(cli() + " normals " + q(dir + "/quad.x") + " " + q(dir + "/x.x") + " --wrap-u", &out), 2);
    EXPECT_FALSE(testsupport::fileExists(dir + "/x.x"));
}
