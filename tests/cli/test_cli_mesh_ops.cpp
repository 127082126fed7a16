/*
 * Exercises the optimize, reduce and tessellate commands on the text cube fixture and on opsfix
 * meshes written to text .x files. Each result is loaded again to check vertex and face counts,
 * the face set, open edges and the encoding, read from header bytes 8 to 11. Failing commands must
 * exit 1 and leave no output file; malformed arguments must exit 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "../platform/mesh/ops_fixtures.h"
#include "platform/mesh/x_file.h"
#include "test_support.h"

using testsupport::runCommand;

namespace {

std::string cli() { return std::string(POLYMEND_CLI); }
std::string q(const std::string& s) { return "'" + s + "'"; }

// Writes a fixture mesh as a text .x file with one material.
std::string writeMesh(const std::string& path, const opsfix::Mesh& m) {
    auto buffer = opsfix::toBuffer(m);
    plat::XMaterial material;
    material.colors.diffuse = {1, 1, 1, 1};
    std::string error;
    EXPECT_TRUE(plat::saveXFile(path.c_str(), *buffer, nullptr, &material, 1, plat::XFormat::Text, error)) << error;
    return path;
}

// head receives the first 12 bytes, or fewer for a shorter file.
std::unique_ptr<plat::MeshBuffer> load(const std::string& path, std::string* head = nullptr) {
    plat::XMeshData data;
    std::string error;
    EXPECT_TRUE(plat::loadXFile(path.c_str(), plat::kMeshManaged, data, error)) << error;
    if (head) {
        auto bytes = testsupport::readFile(path);
        *head = std::string(bytes.begin(), bytes.begin() + std::min<size_t>(12, bytes.size()));
    }
    return std::move(data.mesh);
}

}  // namespace

TEST(CliMeshOps, OptimizeKeepsFacesAndEncoding) {
    std::string dir = testsupport::tempDir(), out, head;
    const std::string cube = testsupport::fixture("x/cube_text.x");
    ASSERT_EQ(runCommand(cli() + " optimize " + q(cube) + " " + q(dir + "/o.x"), &out), 0) << out;
    EXPECT_NE(out.find("optimised, 24 vertices (was 24), 12 faces"), std::string::npos) << out;
    auto in = load(cube), opt = load(dir + "/o.x", &head);
    // In a header like "xof 0303txt 0032", bytes 8 to 11 are "txt " or "bin "; without --binary,
    // the output keeps the cube's text encoding.
    EXPECT_EQ(head.substr(8, 4), "txt ");
    EXPECT_EQ(opsfix::faceSet(*opt), opsfix::faceSet(*in));

    ASSERT_EQ(runCommand(cli() + " optimize " + q(cube) + " " + q(dir + "/b.x") + " --binary", &out), 0) << out;
    load(dir + "/b.x", &head);
    EXPECT_EQ(head.substr(8, 4), "bin ");
}

TEST(CliMeshOps, ReduceTowardTheRate) {
    std::string dir = testsupport::tempDir(), out;
    const std::string sphere = writeMesh(dir + "/sphere.x", opsfix::seamSphere(32, 16));
    ASSERT_EQ(runCommand(cli() + " reduce " + q(sphere) + " " + q(dir + "/r.x"), &out), 0) << out;
    // The expected counts match 561 × 0.5 and 561 × 0.25 rounded down: 280 by default, and 140
    // with --rate 0.25.
    EXPECT_NE(out.find("reduced from 561 to 280 vertices (target 280)"), std::string::npos) << out;
    EXPECT_EQ(load(dir + "/r.x")->vertexCount(), 280u);

    ASSERT_EQ(runCommand(cli() + " reduce " + q(sphere) + " " + q(dir + "/r2.x") + " --rate 0.25", &out), 0) << out;
    EXPECT_EQ(load(dir + "/r2.x")->vertexCount(), 140u);

    // A sheet of border only cannot go lower: success, and it says so.
    const std::string sheet = writeMesh(dir + "/sheet.x", opsfix::grid(3, 3));
    // The "--rate=0" form is accepted too. The 3 × 3 grid only gets from 9 to 8 vertices, and
    // reaching less than the target is still success.
    ASSERT_EQ(runCommand(cli() + " reduce " + q(sheet) + " " + q(dir + "/s.x") + " --rate=0", &out), 0) << out;
    EXPECT_NE(out.find("reduced from 9 to 8 vertices (target 0, as far as seams and borders allow)"),
              std::string::npos) << out;

    // A rate that is no number fails like the command; usage errors exit 2.
    EXPECT_EQ(runCommand(cli() + " reduce " + q(sphere) + " " + q(dir + "/n.x") + " --rate nan", &out), 1);
    EXPECT_NE(out.find("polymend-cli: Error: Error"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::fileExists(dir + "/n.x"));
    // Each case exits 2: a missing rate value, a non-number, an option belonging to another
    // command, both encodings, and a missing output path.
    for (const char* bad : {" --rate", " --rate abc", " --segments 2", " --text --binary", ""}) {
        std::string args = std::string(bad).empty() ? " " + q(sphere) : " " + q(sphere) + " " + q(dir + "/u.x") + bad;
        EXPECT_EQ(runCommand(cli() + " reduce" + args, &out), 2) << bad << "\n" << out;
    }
}

TEST(CliMeshOps, TessellateSegmentsAndRefusal) {
    std::string dir = testsupport::tempDir(), out;
    const std::string cube = testsupport::fixture("x/cube_text.x");
    ASSERT_EQ(runCommand(cli() + " tessellate " + q(cube) + " " + q(dir + "/t.x"), &out), 0) << out;
    // 2 segments split each of the 12 triangles into 2² = 4, giving 48 faces.
    EXPECT_NE(out.find("tessellated with 2 segments per edge, 48 faces (was 12)"), std::string::npos) << out;
    EXPECT_EQ(load(dir + "/t.x")->faceCount(), 48u);
    ASSERT_EQ(runCommand(cli() + " tessellate " + q(cube) + " " + q(dir + "/t3.x") + " --segments 2.6 --linear", &out),
              0) << out;
    auto t3 = load(dir + "/t3.x");
    // 108 = 12 × 3², so 2.6 segments became 3. The linear result must stay closed, with no open
    // edges.
    EXPECT_EQ(t3->faceCount(), 108u);
    EXPECT_EQ(opsfix::openEdges(*t3), 0u);

    // Over 65535 vertices: refused, nothing written.
    const std::string big = writeMesh(dir + "/big.x", opsfix::grid(100, 100));
    // The 100 × 100 grid with 4 segments would exceed 65535 vertices, so it is refused with status
    // 1 and nothing is written.
    EXPECT_EQ(runCommand(cli() + " tessellate " + q(big) + " " + q(dir + "/b.x") + " --segments 4", &out), 1);
    EXPECT_NE(out.find("polymend-cli: Error: Error"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::fileExists(dir + "/b.x"));
    // Zero segments fails in the command (1), while "x" fails to parse (2).
    EXPECT_EQ(runCommand(cli() + " tessellate " + q(cube) + " " + q(dir + "/z.x") + " --segments 0", &out), 1);
    EXPECT_EQ(runCommand(cli() + " tessellate " + q(cube) + " " + q(dir + "/z.x") + " --segments x", &out), 2);
    EXPECT_EQ(runCommand(cli() + " tessellate " + q(dir + "/missing.x") + " " + q(dir + "/z.x"), &out), 1);
    // None of the three failed runs may leave z.x behind.
    EXPECT_FALSE(testsupport::fileExists(dir + "/z.x"));
}
