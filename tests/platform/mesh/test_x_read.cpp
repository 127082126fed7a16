// Reading .x files: the public samples, one small fixture per feature, and the
// errors that hostile or broken files must produce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mesh/x_file.h"
#include "test_support.h"

using namespace plat;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::sharedData;

namespace {

// Holds the loader's result flag, error text and output together, so failure cases can also check
// that nothing was left in data.
struct Loaded {
    bool ok = false;
    std::string error;
    XMeshData data;
};

Loaded loadPath(const std::string& path) {
    Loaded l;
    l.ok = loadXFile(path.c_str(), kMeshManaged, l.data, l.error);
    return l;
}

Loaded loadText(const std::string& text) {
    Loaded l;
    // text.size() excludes the terminating NUL, so the reader sees exactly the bytes the test
    // built, including embedded zero bytes.
    l.ok = loadXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kMeshManaged, l.data, l.error);
    return l;
}

// "POSITION0:FLOAT3@0 NORMAL0:FLOAT3@12 ..." for readable comparisons.
std::string declString(const MeshBuffer& m) {
    std::string s;
    const VertexElement* d = m.declaration();
    // Builds "USAGEn:TYPE@offset" for each of the declLength(d) elements, joined by single spaces.
    for (int i = 0; i < declLength(d); ++i) {
        if (!s.empty()) s += ' ';
        s += std::string(declUsageName(d[i].usage)) + std::to_string(d[i].usageIndex) + ":" +
             declTypeName(d[i].type) + "@" + std::to_string(d[i].offset);
    }
    return s;
}

const float* elementPtr(const MeshBuffer& m, uint32_t vertex, uint8_t usage, uint8_t index = 0) {
    // A negative result means the usage/index pair is not declared; callers get null or an empty
    // vector instead of an address.
    int e = declFind(m.declaration(), usage, index);
    if (e < 0) return nullptr;
    // The address is the vertex base plus the element offset. For example, TEXCOORD0 of vertex 2
    // in a 32-byte POSITION/NORMAL/TEXCOORD vertex sits at 2*32+24 = 88 bytes.
    return reinterpret_cast<const float*>(m.vertices() + size_t(vertex) * m.vertexSize() + m.declaration()[e].offset);
}

std::vector<float> element(const MeshBuffer& m, uint32_t vertex, uint8_t usage, uint8_t index = 0) {
    int e = declFind(m.declaration(), usage, index);
    if (e < 0) return {};
    const float* p = elementPtr(m, vertex, usage, index);
    // The float count is the type size over 4: FLOAT3 gives three values and FLOAT2 gives two. A
    // missing element yields an empty vector, which makes the comparison fail with a readable
    // message.
    return std::vector<float>(p, p + declTypeSize(m.declaration()[e].type) / 4);
}

uint32_t elementU32(const MeshBuffer& m, uint32_t vertex, uint8_t usage, uint8_t index = 0) {
    uint32_t v;
    // Copies the packed colour's four bytes into an integer, so it is compared as ARGB bits rather
    // than read through a float pointer.
    std::memcpy(&v, elementPtr(m, vertex, usage, index), 4);
    return v;
}

std::vector<uint32_t> triangles(const MeshBuffer& m) {
    std::vector<uint32_t> t;
    for (uint32_t f = 0; f < m.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c) t.push_back(m.index(f, c));
    return t;
}

std::vector<uint32_t> attributes(const MeshBuffer& m) {
    // One attribute (material slot) per face, in face order.
    return std::vector<uint32_t>(m.attributes(), m.attributes() + m.faceCount());
}

}  // namespace

// Our cube in four encodings (text, binary with 32- and 64-bit floats, MSZIP
// binary) gives one mesh: the root frame's y/z swap applied, the referenced
// top-level material resolved, and (every value exact in binary32) bit-identical
// vertices, indices and attributes.
TEST(XRead, CubeInEveryEncoding) {
    const char* files[] = {"x/cube_text.x", "x/cube_binary.x", "x/cube_binary64.x", "x/cube_bzip.x"};
    Loaded first;
    // The first file that loads becomes the reference, and each later encoding is compared with it
    // byte for byte.
    for (const char* f : files) {
        Loaded l = loadPath(fixture(f));
        ASSERT_TRUE(l.ok) << f << ": " << l.error;
        const MeshBuffer& m = *l.data.mesh;
        EXPECT_EQ(m.vertexCount(), 24u) << f;
        EXPECT_EQ(m.faceCount(), 12u) << f;
        EXPECT_EQ(declString(m), "POSITION0:FLOAT3@0 NORMAL0:FLOAT3@12 TEXCOORD0:FLOAT2@24") << f;
        ASSERT_EQ(l.data.materials.size(), 1u) << f;
        const MaterialColors& c = l.data.materials[0].colors;
        EXPECT_EQ(c.diffuse.r, 0.5f) << f;
        EXPECT_EQ(c.power, 32.0f) << f;
        EXPECT_EQ(c.specular.g, 0.25f) << f;
        EXPECT_FALSE(l.data.materials[0].hasTextureFile) << f;
        // Vertex 0 is (-1, -1, 1) in the file; the frame swaps y and z.
        EXPECT_EQ(element(m, 0, UsagePosition), (std::vector<float>{-1, 1, -1})) << f;
        EXPECT_EQ(element(m, 0, UsageNormal), (std::vector<float>{0, 1, 0})) << f;
        EXPECT_EQ(element(m, 2, UsageTexCoord), (std::vector<float>{1, 0})) << f;
        if (!first.ok) {
            first = std::move(l);
            continue;
        }
        const MeshBuffer& a = *first.data.mesh;
        ASSERT_EQ(a.vertexSize(), m.vertexSize());
        // memcmp over vertexCount * vertexSize demands identical bits, stricter than float
        // equality, which treats -0 and 0 as equal.
        EXPECT_EQ(0, std::memcmp(a.vertices(), m.vertices(), size_t(a.vertexCount()) * a.vertexSize())) << f;
        EXPECT_EQ(triangles(a), triangles(m)) << f;
        EXPECT_EQ(attributes(a), attributes(m)) << f;
    }
}

TEST(XRead, CubeWithColoursAndTexture) {
    Loaded col = loadPath(fixture("x/cube_colors.x"));
    ASSERT_TRUE(col.ok) << col.error;
    const MeshBuffer& c = *col.data.mesh;
    // Adding a 4-byte colour at offset 32 makes a 36-byte vertex. For the line below, 0.25*255 =
    // 63.75 rounds to 0x40, 0.5*255 = 127.5 to 0x80, 0.875*255 = 223.125 to 0xDF, and alpha 1 to
    // 0xFF, giving 0xFF4080DF.
    EXPECT_EQ(declString(c), "POSITION0:FLOAT3@0 NORMAL0:FLOAT3@12 TEXCOORD0:FLOAT2@24 COLOR0:D3DCOLOR@32");
    // Face 1's first vertex (4): colour (0.25, 0.5, 0.875, 1), packed ARGB by rounding.
    EXPECT_EQ(elementU32(c, 4, UsageColor), 0xFF4080DFu);

    Loaded tex = loadPath(fixture("x/cube_textured.x"));
    ASSERT_TRUE(tex.ok) << tex.error;
    const MeshBuffer& t = *tex.data.mesh;
    // Three FLOAT3 elements of 12 bytes each put NORMAL at 36, and TEXCOORD follows at 48.
    EXPECT_EQ(declString(t),
              "POSITION0:FLOAT3@0 TANGENT0:FLOAT3@12 BINORMAL0:FLOAT3@24 NORMAL0:FLOAT3@36 TEXCOORD0:FLOAT2@48");
    // DeclData's tangents follow the frame like the positions.
    EXPECT_EQ(element(t, 0, UsageTangent), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(element(t, 0, UsageBinormal), (std::vector<float>{0, 0, 1}));
    ASSERT_EQ(tex.data.materials.size(), 1u);
    EXPECT_TRUE(tex.data.materials[0].hasTextureFile);
    // The C++ literal holds one backslash, so the path is kept exactly as stored in the file.
    EXPECT_EQ(tex.data.materials[0].textureFile, ".\\cube_textured.png");
}

// The public samples (when present beside the checkout): the three encodings of
// one cube give the same mesh; the binary and the compressed binary are
// bit-identical.
TEST(XReadSharedSamples, CubeInEveryEncoding) {
    REQUIRE_SHARED_SAMPLES();
    Loaded text = loadPath(sharedData("x/test_cube_text.x"));
    Loaded bin = loadPath(sharedData("x/test_cube_binary.x"));
    Loaded zip = loadPath(sharedData("x/test_cube_compressed.x"));
    ASSERT_TRUE(text.ok) << text.error;
    ASSERT_TRUE(bin.ok) << bin.error;
    ASSERT_TRUE(zip.ok) << zip.error;
    for (const Loaded* l : {&text, &bin, &zip}) {
        const MeshBuffer& m = *l->data.mesh;
        EXPECT_EQ(m.vertexCount(), 24u);
        EXPECT_EQ(m.faceCount(), 12u);
        EXPECT_EQ(declString(m), "POSITION0:FLOAT3@0 NORMAL0:FLOAT3@12 TEXCOORD0:FLOAT2@24");
        // 24 vertices fit in 16-bit indices, so none of these files should be widened.
        EXPECT_FALSE(m.has32BitIndices());
        ASSERT_EQ(l->data.materials.size(), 1u);
        EXPECT_FALSE(l->data.materials[0].hasTextureFile);
        EXPECT_TRUE(l->data.adjacency.empty());
    }
    // Referenced top-level material: faceColor, power, specular, emissive.
    const MaterialColors& c = text.data.materials[0].colors;
    // Decimal colours from the text are not exact in binary, so these use a float tolerance, while
    // the exact values 1 and 0 below use EXPECT_EQ.
    EXPECT_FLOAT_EQ(c.diffuse.r, 0.639216f);
    EXPECT_FLOAT_EQ(c.diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(c.power, 96.078430f);
    EXPECT_FLOAT_EQ(c.specular.g, 0.498039f);
    EXPECT_EQ(c.specular.a, 1.0f);
    EXPECT_EQ(c.ambient.a, 1.0f);
    EXPECT_EQ(c.ambient.r, 0.0f);
    // The root frame swaps y and z: vertex 0 (-1,-1,1) lands at (-1,1,-1).
    EXPECT_EQ(element(*text.data.mesh, 0, UsagePosition), (std::vector<float>{-1, 1, -1}));
    ASSERT_EQ(bin.data.mesh->vertexSize(), zip.data.mesh->vertexSize());
    EXPECT_EQ(0, std::memcmp(bin.data.mesh->vertices(), zip.data.mesh->vertices(),
                             size_t(bin.data.mesh->vertexCount()) * bin.data.mesh->vertexSize()));
    EXPECT_EQ(triangles(*text.data.mesh), triangles(*bin.data.mesh));
    // Positions from the text file are compared with those from the binary file within 1e-5 rather
    // than by bits, since the two encodings need not round to the same float.
    for (uint32_t v = 0; v < 24; ++v) {
        std::vector<float> a = element(*text.data.mesh, v, UsagePosition), b = element(*bin.data.mesh, v, UsagePosition);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-5f);
    }
}

TEST(XReadSharedSamples, ColoursAndTexturedCube) {
    REQUIRE_SHARED_SAMPLES();
    Loaded col = loadPath(sharedData("x/kwxport_test_cubewithvcolors.x"));
    ASSERT_TRUE(col.ok) << col.error;
    // Only the presence of a colour element is required here; its position in the layout is not
    // fixed.
    EXPECT_NE(declString(*col.data.mesh).find("COLOR0:D3DCOLOR"), std::string::npos) << declString(*col.data.mesh);

    Loaded tex = loadPath(sharedData("x/test.x"));
    ASSERT_TRUE(tex.ok) << tex.error;
    EXPECT_EQ(tex.data.mesh->vertexCount(), 24u);
    EXPECT_EQ(tex.data.mesh->faceCount(), 12u);
    // DeclData first (tangent, binormal), then the standard normal and texcoords.
    EXPECT_EQ(declString(*tex.data.mesh),
              "POSITION0:FLOAT3@0 TANGENT0:FLOAT3@12 BINORMAL0:FLOAT3@24 NORMAL0:FLOAT3@36 TEXCOORD0:FLOAT2@48");
    ASSERT_EQ(tex.data.materials.size(), 1u);
    EXPECT_TRUE(tex.data.materials[0].hasTextureFile);
    // Written as ".\\test.png": an escaped backslash is one backslash.
    EXPECT_EQ(tex.data.materials[0].textureFile, ".\\test.png");
}

TEST(XRead, NestedFramesTransformPositionsNormalsAndTangents) {
    Loaded l = loadPath(fixture("x/frames.x"));
    ASSERT_TRUE(l.ok) << l.error;
    const MeshBuffer& m = *l.data.mesh;
    EXPECT_EQ(element(m, 0, UsagePosition), (std::vector<float>{10, 0, 0}));
    EXPECT_EQ(element(m, 1, UsagePosition), (std::vector<float>{12, 0, 0}));
    EXPECT_EQ(element(m, 2, UsagePosition), (std::vector<float>{10, 1, 0}));
    // Normal (1,1,0) under scale x2: inverse transpose gives (0.5,1,0), normalised.
    std::vector<float> n = element(m, 0, UsageNormal);
    // sqrt(1.25) is the length of (0.5,1,0), so the expected normal is about (0.4472, 0.8944, 0).
    // The 1e-6 tolerance allows for float rounding in the normalisation.
    EXPECT_NEAR(n[0], 0.5f / std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(n[1], 1.0f / std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);
    // Tangent (0,1,0) is a direction in the surface: stays (0,1,0).
    EXPECT_EQ(element(m, 0, UsageTangent), (std::vector<float>{0, 1, 0}));
}

TEST(XRead, MeshesMergeWithUnionOfElementsAndOffsetMaterials) {
    Loaded l = loadPath(fixture("x/two_meshes.x"));
    ASSERT_TRUE(l.ok) << l.error;
    const MeshBuffer& m = *l.data.mesh;
    // Seven vertices and three faces come from the merged meshes. In the expected triangles, the
    // later faces address vertices 3..6, after the first face's 0..2.
    EXPECT_EQ(m.vertexCount(), 7u);
    EXPECT_EQ(m.faceCount(), 3u);
    EXPECT_EQ(declString(m), "POSITION0:FLOAT3@0 TEXCOORD0:FLOAT2@12");
    EXPECT_EQ(triangles(m), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    // Attribute values index the merged list of three materials checked below.
    EXPECT_EQ(attributes(m), (std::vector<uint32_t>{1, 2, 2}));
    ASSERT_EQ(l.data.materials.size(), 3u);
    EXPECT_EQ(l.data.materials[1].colors.diffuse.g, 1.0f);
    EXPECT_EQ(l.data.materials[2].textureFile, "blue.png");
    EXPECT_EQ(element(m, 0, UsageTexCoord), (std::vector<float>{0, 0}));
    EXPECT_EQ(element(m, 5, UsageTexCoord), (std::vector<float>{1, 1}));
}

TEST(XRead, ReferencedAndInlineMaterials) {
    Loaded l = loadPath(fixture("x/referenced_materials.x"));
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.data.materials.size(), 3u);
    const XMaterial& shiny = l.data.materials[0];
    EXPECT_TRUE(shiny.hasTextureFile);
    EXPECT_EQ(shiny.textureFile, "textures\\shiny.dds");
    EXPECT_EQ(shiny.colors.power, 32.0f);
    EXPECT_EQ(shiny.colors.emissive.b, 0.3f);
    EXPECT_EQ(shiny.colors.emissive.a, 1.0f);
    EXPECT_FALSE(l.data.materials[1].hasTextureFile);
    EXPECT_EQ(l.data.materials[1].colors.diffuse.a, 0.5f);
    // A single backslash before an ordinary character is kept as written.
    EXPECT_EQ(l.data.materials[2].textureFile, "C:\\dir\\tex.png");
    // Each face's attribute picks one of the three materials above, here in the order 2, 0, 1.
    EXPECT_EQ(attributes(*l.data.mesh), (std::vector<uint32_t>{2, 0, 1}));
}

TEST(XRead, PolygonsBecomeFans) {
    Loaded l = loadPath(fixture("x/polygons.x"));
    ASSERT_TRUE(l.ok) << l.error;
    // Polygon (0,1,2,3) becomes (0,1,2),(0,2,3). The five-corner polygon becomes three triangles
    // that all start at corner 4.
    EXPECT_EQ(triangles(*l.data.mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8}));
    // Each triangle inherits its polygon's material: 1,1 for the quad and 0,0,0 for the pentagon.
    EXPECT_EQ(attributes(*l.data.mesh), (std::vector<uint32_t>{1, 1, 0, 0, 0}));
}

TEST(XRead, NormalsSplitOnlyWhereAPositionCarriesSeveral) {
    Loaded l = loadPath(fixture("x/normals_split.x"));
    ASSERT_TRUE(l.ok) << l.error;
    const MeshBuffer& m = *l.data.mesh;
    ASSERT_EQ(m.vertexCount(), 6u);  // 4 originals, then copies of 0 and 2
    // Face 1 uses positions 0, 2 and 3. Where its normals differ from face 0's at 0 and 2, it is
    // pointed at new copies 4 and 5. Vertex 3, used only by face 1, keeps its index.
    EXPECT_EQ(triangles(m), (std::vector<uint32_t>{0, 1, 2, 4, 5, 3}));
    EXPECT_EQ(element(m, 0, UsageNormal), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(element(m, 4, UsageNormal), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(element(m, 4, UsagePosition), element(m, 0, UsagePosition));
    EXPECT_EQ(element(m, 5, UsagePosition), element(m, 2, UsagePosition));
    EXPECT_EQ(element(m, 3, UsageNormal), (std::vector<float>{1, 0, 0}));

    // One normal per vertex: no split, order kept.
    Loaded cube = loadPath(fixture("x/cube_text.x"));
    ASSERT_TRUE(cube.ok);
    // With one normal per vertex, the 24 vertices stay 24.
    EXPECT_EQ(cube.data.mesh->vertexCount(), 24u);
}

// Declarations hold what the file carries, in the documented order.
TEST(XRead, DeclarationFollowsTheFile) {
    // Offsets accumulate element sizes (FLOAT3 12, FLOAT2 8, D3DCOLOR 4). For decl_tangents:
    // TANGENT at 12, TEXCOORD1 at 24, NORMAL at 24+8 = 32, TEXCOORD0 at 32+12 = 44.
    struct Case {
        const char* file;
        const char* decl;
    } cases[] = {
        {"x/decl_tangents.x", "POSITION0:FLOAT3@0 TANGENT0:FLOAT3@12 TEXCOORD1:FLOAT2@24 NORMAL0:FLOAT3@32 TEXCOORD0:FLOAT2@44"},
        {"x/fvfdata.x", "POSITION0:FLOAT3@0 NORMAL0:FLOAT3@12 TEXCOORD0:FLOAT2@24 COLOR0:D3DCOLOR@32 TEXCOORD1:FLOAT3@36"},
        {"x/colors.x", "POSITION0:FLOAT3@0 COLOR0:D3DCOLOR@12"},
        {"x/v0302_comments.x", "POSITION0:FLOAT3@0"},
        {"x/skinning.x", "POSITION0:FLOAT3@0"},
        {"x/binary64.x", "POSITION0:FLOAT3@0 NORMAL0:FLOAT3@12 TEXCOORD0:FLOAT2@24"},
        {"x/binary_tokens.x", "POSITION0:FLOAT3@0 COLOR0:D3DCOLOR@12"},
        {"x/tzip_blocks.x", "POSITION0:FLOAT3@0"},
    };
    for (const Case& c : cases) {
        Loaded l = loadPath(fixture(c.file));
        ASSERT_TRUE(l.ok) << c.file << ": " << l.error;
        EXPECT_EQ(declString(*l.data.mesh), c.decl) << c.file;
        // Even a file without a material list yields at least one material, the white default
        // checked in ElementValues.
        EXPECT_EQ(l.data.materials.size() >= 1, true) << c.file;
    }
}

TEST(XRead, ElementValues) {
    Loaded decl = loadPath(fixture("x/decl_tangents.x"));
    ASSERT_TRUE(decl.ok) << decl.error;
    EXPECT_EQ(element(*decl.data.mesh, 2, UsageTangent), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(element(*decl.data.mesh, 2, UsageTexCoord, 1), (std::vector<float>{0, 1}));
    EXPECT_EQ(element(*decl.data.mesh, 1, UsageTexCoord, 0), (std::vector<float>{1, 0}));

    Loaded fvf = loadPath(fixture("x/fvfdata.x"));
    ASSERT_TRUE(fvf.ok) << fvf.error;
    EXPECT_EQ(elementU32(*fvf.data.mesh, 0, UsageColor), 0xFFFF0000u);
    EXPECT_EQ(element(*fvf.data.mesh, 1, UsageTexCoord, 0), (std::vector<float>{1, 0}));
    EXPECT_EQ(element(*fvf.data.mesh, 2, UsageTexCoord, 1), (std::vector<float>{0, 0, 1}));

    Loaded col = loadPath(fixture("x/colors.x"));
    ASSERT_TRUE(col.ok) << col.error;
    EXPECT_EQ(elementU32(*col.data.mesh, 0, UsageColor), 0xFFFF8000u);  // ARGB, 0.5 rounds to 128
    // Alpha 0.5 rounds to 0x80 and green 1 to 0xFF, with red and blue zero.
    EXPECT_EQ(elementU32(*col.data.mesh, 1, UsageColor), 0x8000FF00u);
    // A colour of all zero components, alpha included, packs to 0.
    EXPECT_EQ(elementU32(*col.data.mesh, 2, UsageColor), 0u);

    Loaded v2 = loadPath(fixture("x/v0302_comments.x"));
    ASSERT_TRUE(v2.ok) << v2.error;
    EXPECT_EQ(element(*v2.data.mesh, 0, UsagePosition), (std::vector<float>{0.5f, 0.25f, -1e-3f}));
    ASSERT_EQ(v2.data.materials.size(), 1u);  // no list: one white default material
    EXPECT_EQ(v2.data.materials[0].colors.diffuse.r, 1.0f);
    EXPECT_EQ(v2.data.materials[0].colors.diffuse.a, 1.0f);
    EXPECT_FALSE(v2.data.materials[0].hasTextureFile);

    Loaded b64 = loadPath(fixture("x/binary64.x"));
    ASSERT_TRUE(b64.ok) << b64.error;
    EXPECT_EQ(b64.data.mesh->faceCount(), 2u);
    // Coordinates here come back as floats; 0.1 must equal the float literal 0.1f exactly.
    EXPECT_EQ(element(*b64.data.mesh, 3, UsagePosition), (std::vector<float>{0.1f, 1, 0}));
    EXPECT_EQ(b64.data.materials[0].textureFile, "tex\\quad.png");
    EXPECT_EQ(b64.data.materials[0].colors.diffuse.b, 0.75f);

    Loaded tok = loadPath(fixture("x/binary_tokens.x"));
    ASSERT_TRUE(tok.ok) << tok.error;
    EXPECT_EQ(elementU32(*tok.data.mesh, 2, UsageColor), 0xFF0000FFu);
    EXPECT_EQ(tok.data.materials[0].colors.diffuse.g, 0.5f);

    Loaded zip = loadPath(fixture("x/tzip_blocks.x"));
    ASSERT_TRUE(zip.ok) << zip.error;
    EXPECT_EQ(zip.data.mesh->vertexCount(), 2400u);
    // Reading the last of the 2400 vertices shows the whole stream was decoded, not only its
    // start.
    EXPECT_EQ(element(*zip.data.mesh, 2399, UsagePosition), (std::vector<float>{1199.5f, 1, 0}));
}

// A file of more than 65535 vertices gets 32-bit indices.
TEST(XRead, LargeMeshUses32BitIndices) {
    const uint32_t n = 70000;
    std::string s = "xof 0303txt 0032\nMesh {\n" + std::to_string(n) + ";\n";
    // Vertex i is (i,0,0). Entries end with ',', and the last with ';' to close the list, so the
    // final line reads "69999;0;0;;".
    for (uint32_t i = 0; i < n; ++i) s += std::to_string(i) + ";0;0;" + (i + 1 < n ? ",\n" : ";\n");
    // The single face uses indices 69998 and 69999, which do not fit in 16 bits.
    s += "1;\n3;0,69998,69999;;\n}\n";
    Loaded l = loadText(s);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_TRUE(l.data.mesh->has32BitIndices());
    EXPECT_EQ(l.data.mesh->index(0, 2), 69999u);
}

// Broken and hostile input: a clear one-line message, never a crash.
TEST(XRead, BadInputFailsWithAReason) {
    // h is a valid text header, and each case appends a malformed body. Binary cases are built
    // with an explicit length so their embedded zero bytes are kept.
    const std::string h = "xof 0303txt 0032\n";
    struct Case {
        std::string text;
        const char* error;  // expected part of the message
    } cases[] = {
        {"", "too short"},
        {"xof 0303txt 0016\nMesh{}", "float size"},
        {"xof 0401txt 0032\n", "version"},
        {"abc 0303txt 0032\n", "not a .x file"},
        {h, "no Mesh"},
        {h + "Mesh { 0; 0; }", "no vertices"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 0; }", "no faces"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,3;; }", "face 0 uses vertex 3"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 2; 3;0,1,2;, 2;0,1;; }", "face 1 has 2 corners"},
        {h + "Mesh { 4294967295; 0;0;0;; }", "larger than the rest of the file"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 3000000000; 3;0,1,2;; }", "larger than the rest"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; Material {1;1;1;1;;0;0;0;0;;0;0;0;;} } }",
         "face 0 uses material 1"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 1;; Material {1;1;1;1;;0;0;0;0;;0;0;0;;} } }",
         "names 1 materials"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Nowhere } } }",
         "\"Nowhere\""},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }", "uses normal 1"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         "MeshNormals has 2 faces"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;,0;0;; } }", "2 coordinates"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshVertexColors { 1; 7;1;1;1;1;;; } }", "names vertex 7"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; DeclData { 1; 2;0;6;0;; 8; 0,0,0,0,0,0,0,0; } }",
         "DeclData holds 8 DWORDs"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; DeclData { 1; 40;0;6;0;; 0; } }", "unknown type"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; FVFData { 16; 5; 0,0,0,0,0; } }", "FVFData holds 5"},
        {h + "Mesh { 3; 0;0;0;,1;x;0;,0;1;0;; 1; 3;0,1,2;; }", "expected a number"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; ", "end of file inside Mesh"},
        {h + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,99999999999;; }", "out of range"},
        {h + "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"abc; } }", "unterminated string"},
        {h + "}", "unexpected '}'"},
        {std::string("xof 0303bzip0032\x08\x00\x00\x00", 20), "size smaller"},
        {std::string("xof 0303bzip0032\xff\xff\xff\x7f\x10\x00\x10\x00" "CKabcdefghijklmn", 40), "implausible size"},
        {std::string("xof 0303bzip0032\x30\x00\x00\x00\x20\x00\x08\x00" "CKabcdef", 32), "does not decompress"},
        {std::string("xof 0303bin 0032\x01\x00\xff\xff\xff\xff", 22), "longer than the file"},
        {std::string("xof 0303bin 0032\x01\x00\x04\x00\x00\x00Mesh\x0a\x00\x06\x00\xff\xff\xff\x0f", 34),
         "longer than the file"},
    };
    // Every failure must give ok false, a message containing the fragment on a single line, no
    // mesh and no materials.
    for (const Case& c : cases) {
        Loaded l = loadText(c.text);
        EXPECT_FALSE(l.ok) << c.text;
        EXPECT_NE(l.error.find(c.error), std::string::npos) << "got: " << l.error << "\nfor: " << c.text;
        EXPECT_EQ(l.error.find('\n'), std::string::npos) << l.error;
        EXPECT_FALSE(l.data.mesh);
        EXPECT_TRUE(l.data.materials.empty());
    }
}

TEST(XRead, DeepNestingIsBounded) {
    std::string s = "xof 0303txt 0032\n";
    // 100000 unclosed frames must hit the nesting limit and report it instead of recursing.
    for (int i = 0; i < 100000; ++i) s += "Frame {";
    Loaded l = loadText(s);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error.find("nested deeper"), std::string::npos) << l.error;
    // Unknown objects are skipped without recursion, however deep.
    std::string u = "xof 0303txt 0032\nMesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; ";
    // Balanced unknown objects inside the mesh, followed by the mesh's own '}', leave a complete
    // valid file.
    for (int i = 0; i < 100000; ++i) u += "Junk {";
    for (int i = 0; i < 100000; ++i) u += "}";
    u += "}";
    Loaded ok = loadText(u);
    EXPECT_TRUE(ok.ok) << ok.error;
}

// Every prefix of a valid file fails cleanly. Text files are complete once their
// last '}' is in; files whose later top-level objects follow a complete mesh
// (two_meshes.x, skinning.x) would read as shorter valid files, so they are left
// out here.
void expectEveryPrefixFails(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        std::vector<uint8_t> bytes = readFile(path);
        ASSERT_GT(bytes.size(), 16u) << path;
        size_t complete = bytes.size();
        // Offset 8 of the header holds the format field ("txt " in "xof 0303txt 0032"). Trailing
        // bytes after the last '}' of a text file would still load, so the scan stops there.
        if (std::memcmp(bytes.data() + 8, "txt ", 4) == 0)
            while (complete > 0 && bytes[complete - 1] != '}') --complete;
        XMeshData full;
        std::string error;
        // The full file must load first, so a failing prefix is not blamed on a broken fixture.
        ASSERT_TRUE(loadXMemory(bytes.data(), bytes.size(), 0, full, error)) << path << ": " << error;
        // Every prefix for small files; a stride for big ones keeps this quick.
        size_t step = complete > 20000 ? 7 : 1;
        // The first and last 64 prefixes are always tried byte by byte, and the middle uses a
        // stride of 7 above 20000 bytes. For complete = 30000 that tests 0..63, then 64, 71, 78
        // and so on, then each of the last 64.
        for (size_t n = 0; n < complete; n += (n < 64 || complete - n < 64) ? 1 : step) {
            // The iterator offset is cast to a signed type for the iterator arithmetic.
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(n));
            XMeshData out;
            std::string err;
            bool ok = loadXMemory(prefix.data(), prefix.size(), 0, out, err);
            ASSERT_FALSE(ok) << path << " accepted a prefix of " << n << " bytes";
            ASSERT_FALSE(err.empty());
        }
    }
}

TEST(XRead, EveryTruncatedPrefixFails) {
    std::vector<std::string> files;
    for (const char* f : {"x/cube_text.x", "x/cube_binary.x", "x/cube_binary64.x", "x/cube_bzip.x", "x/cube_colors.x",
                          "x/cube_textured.x", "x/frames.x", "x/referenced_materials.x", "x/polygons.x",
                          "x/normals_split.x", "x/decl_tangents.x", "x/fvfdata.x", "x/v0302_comments.x", "x/colors.x",
                          "x/binary64.x", "x/binary_tokens.x", "x/tzip_blocks.x"})
        files.push_back(fixture(f));
    expectEveryPrefixFails(files);
}

TEST(XReadSharedSamples, EveryTruncatedPrefixFails) {
    REQUIRE_SHARED_SAMPLES();
    expectEveryPrefixFails({sharedData("x/test_cube_text.x"), sharedData("x/test_cube_binary.x"),
                            sharedData("x/test_cube_compressed.x"), sharedData("x/kwxport_test_cubewithvcolors.x"),
                            sharedData("x/test.x")});
}

// Text numbers read exactly as strtof would, including the cases the fast path
// hands over (midpoints, subnormals, long mantissas, large exponents).
TEST(XRead, TextFloatsAreExact) {
    const char* numbers[] = {"0.1", "-0", "3.4028235e38", "3.4028236e38", "1e-45", "1.17549435e-38", "16777217",
                             "16777219", "0.30000001192092896", "123456789012345678901", "7.038531e-26",
                             "2.5000000000000000000001", "1e22", "1e23", "-1.5E+3", "+2.75", ".5", "5.",
                             "0.00000000000000000000000000000000000001", "33554435", "9007199254740993",
                             "0.999999970197677612304687501"};
    const size_t n = sizeof numbers / sizeof numbers[0];
    std::string s = "xof 0303txt 0032\nMesh {\n" + std::to_string(n) + ";\n";
    // Each number becomes the x of its own vertex, with y and z zero, so the order of numbers
    // matches the order of vertices.
    for (size_t i = 0; i < n; ++i) s += std::string(numbers[i]) + ";0;0;" + (i + 1 < n ? ",\n" : ";\n");
    s += "1; 3;0,1,2;;\n}\n";
    Loaded l = loadText(s);
    ASSERT_TRUE(l.ok) << l.error;
    for (size_t i = 0; i < n; ++i) {
        float want = std::strtof(numbers[i], nullptr);
        float got = element(*l.data.mesh, uint32_t(i), UsagePosition)[0];
        // Bitwise comparison is needed because "-0" must keep its sign, which == would ignore.
        EXPECT_EQ(0, std::memcmp(&want, &got, 4)) << numbers[i] << ": " << got << " vs " << want;
    }
}

// The reader's fast decimal path multiplies by rounded reciprocals; random
// decimals of every length it takes (and some near float midpoints) must still
// give strtof's float bit for bit.
TEST(XRead, RandomDecimalsMatchStrtof) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    // A fixed-seed xorshift step, so the same 60000 numbers are generated on every run.
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    const size_t n = 60000;
    std::vector<std::string> numbers;
    numbers.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Numbers have 0..7 integer digits, with a nonzero leading digit, and 1..12 fraction
        // digits. No integer digits gives a leading "0".
        int intDigits = int(next() % 8), fracDigits = 1 + int(next() % 12);
        std::string s = (next() & 1) ? "-" : "";
        for (int d = 0; d < intDigits; ++d) s += char('0' + (d == 0 ? 1 + next() % 9 : next() % 10));
        if (intDigits == 0) s += '0';
        s += '.';
        for (int d = 0; d < fracDigits; ++d) s += char('0' + next() % 10);
        if (i % 7 == 0) {
            // A float midpoint written out exactly (up to 17 significant digits).
            float f = float(double(next() % 100000) / 997.0);
            // The midpoint of a float and its upward neighbour is exactly representable in double.
            // %.17g prints it, so the reader must resolve a tie or near-tie the way strtof does.
            double mid = (double(f) + double(std::nextafter(f, 1e9f))) / 2;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", mid);
            s = buf;
        }
        numbers.push_back(s);
    }
    std::string text = "xof 0303txt 0032\nMesh {\n" + std::to_string(n / 3) + ";\n";
    for (size_t i = 0; i + 2 < n; i += 3)
        text += numbers[i] + ";" + numbers[i + 1] + ";" + numbers[i + 2] + ";" + (i + 5 < n ? ",\n" : ";\n");
    text += "1; 3;0,1,2;;\n}\n";
    Loaded l = loadText(text);
    ASSERT_TRUE(l.ok) << l.error;
    const float* p = elementPtr(*l.data.mesh, 0, UsagePosition);
    size_t mismatches = 0;
    for (size_t i = 0; i < (n / 3) * 3; ++i) {
        float want = std::strtof(numbers[i].c_str(), nullptr), got;
        // Component i%3 of vertex i/3 is read at the vertex stride from vertex 0's position, since
        // the vertex layout may interleave other data.
        std::memcpy(&got, reinterpret_cast<const uint8_t*>(p) + (i / 3) * l.data.mesh->vertexSize() + (i % 3) * 4, 4);
        // Every mismatch is counted, but only the first five are printed, which keeps a bad run
        // readable.
        if (std::memcmp(&want, &got, 4) != 0 && mismatches++ < 5) ADD_FAILURE() << numbers[i] << ": " << got << " vs " << want;
    }
    EXPECT_EQ(mismatches, 0u);
}
