// Writing .x files: what we write reads back through our reader bit for bit, in
// both encodings and for every kind of declaration; saving replaces files whole.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/mesh/x_file.h"
#include "test_support.h"

using namespace plat;

namespace {

// A mesh of `faces` triangles over `verts` vertices with every byte of every
// element set from a fixed seed (finite floats for float elements, so text can
// carry them exactly; any bits for the rest).
std::unique_ptr<MeshBuffer> randomMesh(const VertexElement* decl, uint32_t verts, uint32_t faces, uint32_t materials,
                                       uint32_t seed) {
    // Meshes with more than 65535 vertices are created with 32-bit indices, so the 70000-vertex
    // mesh gets them and the 300-vertex mesh keeps 16-bit ones.
    auto m = MeshBuffer::create(faces, verts, verts > 65535 ? uint32_t(kMeshIndex32) : 0u, decl);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> real(-1000.0f, 1000.0f);
    uint8_t* vb = m->lockVertices();
    for (uint32_t v = 0; v < verts; ++v)
        for (int e = 0; e < declLength(decl); ++e) {
            uint8_t* p = vb + size_t(v) * m->vertexSize() + decl[e].offset;
            // Each element is filled four bytes at a time, so a 12-byte DeclFloat3 takes three
            // draws and a 4-byte DeclColor or DeclUByte4 takes one.
            for (uint32_t b = 0; b < declTypeSize(decl[e].type); b += 4) {
                uint32_t bits = rng();
                // Types at or below DeclFloat4 in the enum are treated as float elements and get a
                // finite float; every other type keeps the raw random bits.
                if (decl[e].type <= DeclFloat4) {
                    // One value in eight is negative zero, so the sign of zero must survive text.
                    // The rest are in [-1000, 1000) times 10^k with k from -10 to 9, spanning tiny
                    // to about 1e12 while staying finite.
                    float f = (rng() % 8 == 0) ? -0.0f : real(rng) * std::pow(10.0f, float(int(rng() % 20) - 10));
                    std::memcpy(&bits, &f, 4);
                }
                std::memcpy(p + b, &bits, 4);
            }
        }
    m->unlockVertices();
    void* ib = m->lockIndices();
    // Every index is below `verts`, so the uint16_t cast loses nothing: 16-bit storage is only
    // chosen when verts is at most 65535.
    for (uint32_t i = 0; i < faces * 3; ++i) {
        uint32_t v = rng() % verts;
        if (m->has32BitIndices()) static_cast<uint32_t*>(ib)[i] = v;
        else static_cast<uint16_t*>(ib)[i] = uint16_t(v);
    }
    m->unlockIndices();
    uint32_t* ab = m->lockAttributes();
    // With no materials every face uses attribute 0, which also avoids a modulo by zero.
    for (uint32_t f = 0; f < faces; ++f) ab[f] = materials ? rng() % materials : 0;
    m->unlockAttributes();
    return m;
}

// Four materials cover each texture case: a name with a backslash, a space and quotes, one present
// but empty, one absent, and a plain one. Values such as 1/3 and 1e-7 have no short decimal form,
// so text must carry them exactly.
std::vector<XMaterial> someMaterials() {
    std::vector<XMaterial> mats(4);
    for (size_t i = 0; i < mats.size(); ++i) {
        MaterialColors& c = mats[i].colors;
        c.diffuse = {0.1f * float(i), 0.2f, 1.0f / 3.0f, 0.75f};
        c.ambient = {0, 0, 0, 1};
        c.specular = {0.5f, 0.25f, 1e-7f, 1};
        c.emissive = {0, 0.125f, 2.5f, 1};
        c.power = 12.345678f * float(i);
    }
    mats[0].hasTextureFile = true;
    mats[0].textureFile = "C:\\textures\\wood \"dark\".png";
    mats[1].hasTextureFile = true;
    mats[1].textureFile = "";  // present but empty
    mats[2].hasTextureFile = false;
    mats[3].hasTextureFile = true;
    mats[3].textureFile = "skin.udt";
    return mats;
}

// Indices are compared through index(f, c) rather than raw bytes, so the check does not depend on
// how each mesh stores them. Vertex bytes and the four-byte-per-face attributes are compared bit
// for bit.
void expectSameMesh(const MeshBuffer& a, const MeshBuffer& b) {
    ASSERT_EQ(a.vertexCount(), b.vertexCount());
    ASSERT_EQ(a.faceCount(), b.faceCount());
    ASSERT_EQ(a.vertexSize(), b.vertexSize());
    int n = declLength(a.declaration());
    ASSERT_EQ(n, declLength(b.declaration()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(a.declaration()[i], b.declaration()[i]) << "element " << i;
    EXPECT_EQ(0, std::memcmp(a.vertices(), b.vertices(), size_t(a.vertexCount()) * a.vertexSize()));
    for (uint32_t f = 0; f < a.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(a.index(f, c), b.index(f, c));
    EXPECT_EQ(0, std::memcmp(a.attributes(), b.attributes(), size_t(a.faceCount()) * 4));
}

void expectSameMaterials(const std::vector<XMaterial>& a, const std::vector<XMaterial>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Colours are compared with memcmp, so -0 against 0 or a last-bit rounding difference
        // fails the check.
        EXPECT_EQ(0, std::memcmp(&a[i].colors, &b[i].colors, sizeof(MaterialColors))) << "material " << i;
        EXPECT_EQ(a[i].hasTextureFile, b[i].hasTextureFile);
        EXPECT_EQ(a[i].textureFile, b[i].textureFile);
    }
}

// Position, normal, one texture set and colour at offsets 0, 12, 24 and 32: the layout the
// templates rebuild without DeclData.
const VertexElement kStandard[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                   {0, 24, DeclFloat2, 0, UsageTexCoord, 0}, {0, 32, DeclColor, 0, UsageColor, 0},
                                   kDeclEnd};
const VertexElement kPositionOnly[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, kDeclEnd};
const VertexElement kTangentsAndSecondSet[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat2, 0, UsageTexCoord, 0}, {0, 32, DeclFloat2, 0, UsageTexCoord, 1},
    {0, 40, DeclFloat3, 0, UsageTangent, 0}, kDeclEnd};
// The same kinds of element as kStandard but in another order and with other offsets, which the
// templates cannot express.
const VertexElement kOtherOrder[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat2, 0, UsageTexCoord, 0},
                                     {0, 20, DeclColor, 0, UsageColor, 0}, {0, 24, DeclFloat3, 0, UsageNormal, 0},
                                     kDeclEnd};
// A float texture set of three components, packed and half-float types and texture set 3 test the
// bytes of types other than the plain floats.
const VertexElement kOddTypes[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageTexCoord, 0},
                                   {0, 24, DeclShort4N, 0, UsageBlendWeight, 0}, {0, 32, DeclUByte4, 0, UsageBlendIndices, 0},
                                   {0, 36, DeclFloat16x2, 0, UsageTexCoord, 3}, {0, 40, DeclFloat4, 0, UsageNormal, 0},
                                   kDeclEnd};

}  // namespace

TEST(XWrite, RoundTripIsBitIdentical) {
    struct Case {
        const char* name;
        const VertexElement* decl;
        uint32_t materials;
        bool adjacency;
    } cases[] = {
        {"standard", kStandard, 4, true},
        {"position only, no materials", kPositionOnly, 0, false},
        {"tangents and second set", kTangentsAndSecondSet, 4, true},
        {"other order", kOtherOrder, 1, false},
        {"odd types", kOddTypes, 2, true},
    };
    std::vector<XMaterial> mats = someMaterials();
    for (const Case& c : cases) {
        // The same seed gives the same mesh for both encodings: 300 vertices, 500 faces.
        auto mesh = randomMesh(c.decl, 300, 500, c.materials, 7);
        std::vector<uint32_t> adj(500 * 3);
        // Every fifth entry is 0xFFFFFFFF and the rest are i*7919 mod 500, below the face count;
        // for example, i = 1 gives 419.
        for (size_t i = 0; i < adj.size(); ++i) adj[i] = i % 5 == 0 ? 0xFFFFFFFFu : uint32_t(i * 7919 % 500);
        for (XFormat format : {XFormat::Text, XFormat::Binary}) {
            SCOPED_TRACE(std::string(c.name) + (format == XFormat::Text ? " text" : " binary"));
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(saveXMemory(bytes, *mesh, c.adjacency ? adj.data() : nullptr, mats.data(), c.materials, format,
                                    error))
                << error;
            // The first 16 bytes are the header, which differs between the two encodings only in
            // "txt" or "bin".
            EXPECT_EQ(0, std::memcmp(bytes.data(), format == XFormat::Text ? "xof 0303txt 0032" : "xof 0303bin 0032", 16));
            XMeshData back;
            ASSERT_TRUE(loadXMemory(bytes.data(), bytes.size(), 0, back, error)) << error;
            expectSameMesh(*mesh, *back.mesh);
            // When no materials are saved, the reader's single material is expected: white
            // diffuse, black ambient, specular and emissive with alpha 1, and the other fields as
            // default-constructed.
            std::vector<XMaterial> want(mats.begin(), mats.begin() + c.materials);
            if (c.materials == 0) {
                want.resize(1);
                want[0].colors.diffuse = {1, 1, 1, 1};
                want[0].colors.ambient = want[0].colors.specular = want[0].colors.emissive = {0, 0, 0, 1};
            }
            expectSameMaterials(want, back.materials);
            if (c.adjacency) EXPECT_EQ(back.adjacency, adj);
            else EXPECT_TRUE(back.adjacency.empty());
            // Writing what we read gives the same bytes again.
            std::vector<uint8_t> again;
            // The count passed is c.materials, not back.materials.size(), so a mesh saved with no
            // materials is written again with none and the bytes can match.
            ASSERT_TRUE(saveXMemory(again, *back.mesh, back.adjacency.empty() ? nullptr : back.adjacency.data(),
                                    back.materials.data(), c.materials, format, error));
            EXPECT_EQ(bytes, again);
        }
    }
}

// The standard layout needs no DeclData; anything else carries one.
TEST(XWrite, DeclDataOnlyWhenTheTemplatesCannotRebuildTheDeclaration) {
    // The search runs over raw bytes, so it works on the text output without a terminating zero.
    auto contains = [](const std::vector<uint8_t>& b, const char* s) {
        return std::search(b.begin(), b.end(), s, s + std::strlen(s)) != b.end();
    };
    std::string error;
    // Both layouts here can be rebuilt from the templates alone, so no DeclData may appear.
    for (const VertexElement* decl : {kStandard, kPositionOnly}) {
        auto mesh = randomMesh(decl, 10, 5, 0, 1);
        std::vector<uint8_t> text;
        ASSERT_TRUE(saveXMemory(text, *mesh, nullptr, nullptr, 0, XFormat::Text, error));
        EXPECT_FALSE(contains(text, "DeclData {"));
    }
    for (const VertexElement* decl : {kTangentsAndSecondSet, kOtherOrder}) {
        auto mesh = randomMesh(decl, 10, 5, 0, 1);
        std::vector<uint8_t> text;
        ASSERT_TRUE(saveXMemory(text, *mesh, nullptr, nullptr, 0, XFormat::Text, error));
        EXPECT_TRUE(contains(text, "DeclData {"));
        EXPECT_TRUE(contains(text, "MeshNormals {"));  // still there for other readers
    }
}

TEST(XWrite, LargeMeshRoundTripsWith32BitIndices) {
    // 70000 vertices force 32-bit indices on creation, and the test checks the loaded mesh keeps
    // them.
    auto mesh = randomMesh(kStandard, 70000, 1000, 0, 3);
    for (XFormat format : {XFormat::Text, XFormat::Binary}) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(saveXMemory(bytes, *mesh, nullptr, nullptr, 0, format, error)) << error;
        XMeshData back;
        ASSERT_TRUE(loadXMemory(bytes.data(), bytes.size(), kMeshManaged, back, error)) << error;
        EXPECT_TRUE(back.mesh->has32BitIndices());
        expectSameMesh(*mesh, *back.mesh);
    }
}

TEST(XWrite, RefusesMeshesItCouldNotReadBack) {
    std::vector<XMaterial> mats = someMaterials();
    std::vector<uint8_t> bytes;
    std::string error;
    // Position is declared as DeclFloat2 rather than DeclFloat3, which the writer refuses with an
    // error naming POSITION.
    auto noPosition = MeshBuffer::create(1, 3, 0, std::vector<VertexElement>{{0, 0, DeclFloat2, 0, UsagePosition, 0}, kDeclEnd}.data());
    EXPECT_FALSE(saveXMemory(bytes, *noPosition, nullptr, nullptr, 0, XFormat::Text, error));
    EXPECT_NE(error.find("POSITION"), std::string::npos);

    auto mesh = randomMesh(kStandard, 10, 4, 2, 5);
    // With two materials, the valid attributes are 0 and 1, so 2 on face 3 is out of range.
    mesh->lockAttributes()[3] = 2;
    mesh->unlockAttributes();
    EXPECT_FALSE(saveXMemory(bytes, *mesh, nullptr, mats.data(), 2, XFormat::Binary, error));
    EXPECT_NE(error.find("face 3 uses material 2"), std::string::npos) << error;

    auto badIndex = randomMesh(kStandard, 10, 4, 0, 5);
    // Slot 4 is face 1, corner 1 (4 / 3 = 1), and vertex 10 is one past the last of 10 vertices.
    static_cast<uint16_t*>(badIndex->lockIndices())[4] = 10;
    badIndex->unlockIndices();
    EXPECT_FALSE(saveXMemory(bytes, *badIndex, nullptr, nullptr, 0, XFormat::Text, error));
    EXPECT_NE(error.find("face 1 uses vertex 10"), std::string::npos) << error;

    // With 4 faces, 4 is neither a valid face nor 0xFFFFFFFF, so every adjacency entry is invalid.
    std::vector<uint32_t> adj(12, 4);
    auto ok = randomMesh(kStandard, 10, 4, 0, 5);
    EXPECT_FALSE(saveXMemory(bytes, *ok, adj.data(), nullptr, 0, XFormat::Text, error));
    EXPECT_NE(error.find("adjacency"), std::string::npos) << error;
}

// A save replaces the file whole: a refused save leaves the old file and no
// temporary behind; an unwritable place reports why.
TEST(XWrite, SaveFileReplacesWholeOrNotAtAll) {
    std::string dir = testsupport::tempDir();
    std::string path = dir + "/mesh.x";
    auto mesh = randomMesh(kStandard, 20, 10, 0, 9);
    std::string error;
    ASSERT_TRUE(saveXFile(path.c_str(), *mesh, nullptr, nullptr, 0, XFormat::Binary, error)) << error;
    std::vector<uint8_t> first = testsupport::readFile(path);
    XMeshData back;
    ASSERT_TRUE(loadXFile(path.c_str(), 0, back, error)) << error;
    expectSameMesh(*mesh, *back.mesh);

    // Attribute 5 with no materials makes the save fail before the existing file may change.
    auto bad = randomMesh(kStandard, 20, 10, 0, 9);
    bad->lockAttributes()[0] = 5;
    bad->unlockAttributes();
    EXPECT_FALSE(saveXFile(path.c_str(), *bad, nullptr, nullptr, 0, XFormat::Text, error));
    // The refused save must leave the first file's bytes exactly as they were.
    EXPECT_EQ(testsupport::readFile(path), first);

    std::string missing = dir + "/no/such/dir/mesh.x";
    // A path whose folders do not exist must fail with an error that names the file.
    EXPECT_FALSE(saveXFile(missing.c_str(), *mesh, nullptr, nullptr, 0, XFormat::Text, error));
    EXPECT_NE(error.find("mesh.x"), std::string::npos) << error;

    int entries = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(entries, 1);  // only mesh.x, no leftover temporary
}
