/*
 * Drives the command-line tool as a child process through runCommand to check three commands,
 * swap-yz, merge-uv and export-mqo, on a small quad written by writeQuad and read back with load
 * and element. Each test writes its inputs into a fresh temporary folder, runs the tool, and then
 * checks the exit status, the captured output text and the files left behind. The expected
 * statuses are 0 on success and 1 when a run fails on its input, with no output file left. A
 * malformed command line gives 2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mesh/vertex_access.h"
#include "platform/mesh/x_file.h"
#include "test_support.h"

using testsupport::runCommand;
using namespace plat;

namespace {

std::string cli() { return std::string(POLYMEND_CLI); }
// Wraps a path in single quotes so the shell passes it as one argument, even when it holds spaces.
std::string q(const std::string& s) { return "'" + s + "'"; }

// A quad in layout 1 whose vertex 0 sits at (1, 2, 3); `rotate` starts every
// face at its second corner.
void writeQuad(const std::string& path, XFormat format, uint32_t faces = 2, bool rotate = false) {
    // The mesh always has 4 vertices whatever the face count; with faces = 3 the third triangle
    // reuses corners 0, 2 and 3, so that input has more faces than the others.
    auto mesh = MeshBuffer::create(faces, 4, kMeshManaged, standardLayout(false, false));
    // Each row is a position, a normal and one texture pair, 8 floats. The rows are copied as one
    // 128-byte block, so this relies on layout 1 storing exactly these floats in this order.
    const float v[4][8] = {{1, 2, 3, 0, 0, -1, 0, 0}, {2, 2, 3, 0, 0, -1, 1, 0},
                           {2, 3, 3, 0, 0, -1, 1, 1}, {1, 3, 3, 0, 0, -1, 0, 1}};
    std::memcpy(mesh->lockVertices(), v, sizeof v);
    mesh->unlockVertices();
    const uint16_t plain[9] = {0, 1, 2, 2, 3, 0, 0, 2, 3}, turned[9] = {1, 2, 0, 3, 0, 2, 2, 3, 0};
    // faces * 6 bytes is three 16-bit indices per face, so only the first 2 or 3 triangles of
    // either table are used. Each turned triangle is the plain one started one corner later, e.g.
    // 0,1,2 becomes 1,2,0.
    std::memcpy(mesh->lockIndices(), rotate ? turned : plain, faces * 6);
    mesh->unlockIndices();
    XMaterial material;
    std::string error;
    ASSERT_TRUE(saveXFile(path.c_str(), *mesh, nullptr, &material, 1, format, error)) << error;
}

XMeshData load(const std::string& path) {
    XMeshData data;
    std::string error;
    // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void; on failure the data is returned as it is.
    EXPECT_TRUE(loadXFile(path.c_str(), kMeshManaged, data, error)) << error;
    return data;
}

std::vector<float> element(const XMeshData& d, uint32_t v, uint8_t usage, uint8_t index, int count) {
    int e = declFind(d.mesh->declaration(), usage, index);
    EXPECT_GE(e, 0);
    std::vector<float> f(static_cast<size_t>(count), 0.0f);
    // A missing element (negative index) leaves the vector zero-filled; otherwise count floats are
    // copied from vertex v's record at the element's offset.
    if (e >= 0)
        std::memcpy(f.data(), d.mesh->vertices() + v * d.mesh->vertexSize() + d.mesh->declaration()[e].offset,
                    f.size() * 4);
    return f;
}

std::string text(const std::string& path) {
    auto bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(CliSwapYZ, TurnsKeepsTheEncodingAndTwiceRestores) {
    std::string dir = testsupport::tempDir(), out;
    writeQuad(dir + "/in.x", XFormat::Text);
    ASSERT_EQ(runCommand(cli() + " swap-yz " + q(dir + "/in.x") + " " + q(dir + "/s.x"), &out), 0) << out;
    EXPECT_NE(out.find("y and z of 4 vertices swapped"), std::string::npos) << out;
    XMeshData once = load(dir + "/s.x");
    EXPECT_EQ(once.format, XFormat::Text);
    // The command swaps y and z and negates x, so position (1, 2, 3) becomes (-1, 3, 2) and normal
    // (0, 0, -1) becomes (0, -1, 0). With no encoding flag the output keeps the input's text
    // encoding.
    EXPECT_EQ(element(once, 0, UsagePosition, 0, 3), (std::vector<float>{-1, 3, 2}));
    EXPECT_EQ(element(once, 0, UsageNormal, 0, 3), (std::vector<float>{0, -1, 0}));
    // Six adjacency entries, three per face for the two triangles.
    EXPECT_EQ(once.adjacency.size(), 6u);

    ASSERT_EQ(runCommand(cli() + " swap-yz " + q(dir + "/s.x") + " " + q(dir + "/s2.x") + " --binary", &out), 0) << out;
    XMeshData twice = load(dir + "/s2.x"), original = load(dir + "/in.x");
    EXPECT_EQ(twice.format, XFormat::Binary);
    ASSERT_EQ(twice.mesh->vertexSize(), original.mesh->vertexSize());
    // A second swap, with --binary changing only the encoding, restores all 4 vertex records byte
    // for byte, normals and texture pairs included.
    EXPECT_EQ(std::memcmp(twice.mesh->vertices(), original.mesh->vertices(), 4 * original.mesh->vertexSize()), 0);

    // Usage errors exit with 2: no paths, one path, three paths, both encodings at once, and an
    // option swap-yz does not take.
    for (const char* bad : {"", " a.x", " a.x b.x c.x", " a.x b.x --text --binary", " a.x b.x --scale=2"})
        EXPECT_EQ(runCommand(cli() + " swap-yz" + bad, &out), 2) << bad;
    // A missing input exits with 1 and the output file is never created.
    EXPECT_EQ(runCommand(cli() + " swap-yz " + q(dir + "/missing.x") + " " + q(dir + "/never.x"), &out), 1);
    EXPECT_FALSE(testsupport::fileExists(dir + "/never.x"));
}

TEST(CliMergeUv, MergesReportsUncoveredVerticesAndFailsCleanly) {
    std::string dir = testsupport::tempDir(), out;
    writeQuad(dir + "/in.x", XFormat::Binary);
    writeQuad(dir + "/same.x", XFormat::Text);
    writeQuad(dir + "/turned.x", XFormat::Text, 2, true);
    writeQuad(dir + "/more.x", XFormat::Text, 3);

    ASSERT_EQ(runCommand(cli() + " merge-uv " + q(dir + "/in.x") + " " + q(dir + "/same.x") + " " + q(dir + "/m.x"), &out),
              0)
        << out;
    // Identical geometry matches every face, so all 4 vertices take a second texture set and none
    // has to be split.
    EXPECT_NE(out.find("(4 vertices, 0 split off)"), std::string::npos) << out;
    XMeshData merged = load(dir + "/m.x");
    // The output keeps the encoding of the first input, binary here, while same.x is text.
    EXPECT_EQ(merged.format, XFormat::Binary);
    // Texture set 1 of vertex 2 holds the second file's pair for the corner at (2, 3, 3), which is
    // (1, 1).
    EXPECT_EQ(element(merged, 2, UsageTexCoord, 1, 2), (std::vector<float>{1, 1}));

    // Faces that start at another corner match nothing: one line per vertex.
    ASSERT_EQ(runCommand(cli() + " merge-uv " + q(dir + "/in.x") + " " + q(dir + "/turned.x") + " " + q(dir + "/t.x") +
                             " --text",
                         &out),
              0);
    // Each unmatched vertex is reported on its own line, yet the command still exits with 0 and
    // writes t.x.
    for (int v = 0; v < 4; ++v)
        EXPECT_NE(out.find("polymend-cli: Error: Invalid vertex exception " + std::to_string(v) + "\n"),
                  std::string::npos)
            << out;
    EXPECT_EQ(load(dir + "/t.x").format, XFormat::Text);

    // A second file with 3 faces against 2 is refused with status 1, and the message names the
    // face count.
    EXPECT_EQ(runCommand(cli() + " merge-uv " + q(dir + "/in.x") + " " + q(dir + "/more.x") + " " + q(dir + "/f.x"), &out),
              1);
    EXPECT_NE(out.find("polymend-cli: Failed: Failed to Merge\n"), std::string::npos) << out;
    EXPECT_NE(out.find("3 faces"), std::string::npos) << out;
    // An unreadable second input also exits with 1 and is named in the output; f.x does not exist
    // after either failure.
    EXPECT_EQ(runCommand(cli() + " merge-uv " + q(dir + "/in.x") + " " + q(dir + "/none.x") + " " + q(dir + "/f.x"), &out),
              1);
    EXPECT_NE(out.find("none.x"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::fileExists(dir + "/f.x"));
    // merge-uv needs three paths and takes no --uv-set.
    for (const char* bad : {" a.x b.x", " a.x b.x c.x --uv-set=1", " a.x b.x c.x --text --binary"})
        EXPECT_EQ(runCommand(cli() + " merge-uv" + bad, &out), 2) << bad;
}

TEST(CliExportMqo, OptionsAsFlags) {
    std::string dir = testsupport::tempDir(), out;
    writeQuad(dir + "/in.x", XFormat::Text);
    const std::string in = q(dir + "/in.x");
    ASSERT_EQ(runCommand(cli() + " export-mqo " + in + " " + q(dir + "/a.mqo"), &out), 0) << out;
    std::string doc = text(dir + "/a.mqo");
    // The first line is 22 characters: the 20-character header plus CR LF, the line ending used
    // throughout the document.
    EXPECT_EQ(doc.compare(0, 22, "Metasequoia Document\r\n"), 0);
    // By default positions are scaled by 100 and z is negated, so (1, 2, 3) is written as 100,
    // 200, -300 with four decimals.
    EXPECT_NE(doc.find("\tvertex 4 {\r\n\t\t100.0000 200.0000 -300.0000\r\n"), std::string::npos) << doc;
    // The first triangle lists corners 0, 1, 2 with material 0, then the texture pairs (0, 0), (1,
    // 0), (1, 1) of those corners with five decimals each.
    EXPECT_NE(doc.find("\t\t3 V(0 1 2) M(0) UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000)\r\n"),
              std::string::npos);

    ASSERT_EQ(runCommand(cli() + " export-mqo " + in + " " + q(dir + "/b.mqo") + " --scale 0.5 --mirror-z 0", &out), 0)
        << out;
    // --scale 0.5 with --mirror-z 0 gives (0.5, 1, 1.5), with z not negated.
    EXPECT_NE(text(dir + "/b.mqo").find("\t\t0.5000 1.0000 1.5000\r\n"), std::string::npos);

    // A texture set the mesh lacks fails like in the editor and writes nothing;
    // after a merge set 1 exists.
    EXPECT_EQ(runCommand(cli() + " export-mqo " + in + " " + q(dir + "/c.mqo") + " --uv-set 1", &out), 1);
    EXPECT_NE(out.find("polymend-cli: Failed: Failed to Export mesh to MQO\n"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::fileExists(dir + "/c.mqo"));
    // Merging the file with itself makes texture set 1 equal to set 0, so exporting from set 1
    // prints the same texture pairs.
    ASSERT_EQ(runCommand(cli() + " merge-uv " + in + " " + in + " " + q(dir + "/m.x"), &out), 0) << out;
    ASSERT_EQ(runCommand(cli() + " export-mqo " + q(dir + "/m.x") + " " + q(dir + "/c.mqo") + " --uv-set=1", &out), 0)
        << out;
    EXPECT_NE(text(dir + "/c.mqo").find("UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000)"), std::string::npos);

    // Status 2 for a non-numeric or missing scale, a scale beyond float range, a mirror-z of 0.5,
    // a non-numeric set, and an option export-mqo does not take.
    for (const char* bad : {" --scale abc", " --scale", " --scale 1e39", " --mirror-z 0.5", " --uv-set x", " --wrap"})
        EXPECT_EQ(runCommand(cli() + " export-mqo " + in + " " + q(dir + "/d.mqo") + bad, &out), 2) << bad;
    EXPECT_FALSE(testsupport::fileExists(dir + "/d.mqo"));
}
