/*
 * Tests saveMesh through an EditSession, using two side-by-side quads with two materials. Each
 * file is saved, read back with loadXFile and compared with the source: layout, vertex bytes,
 * indices, attributes, the cache's adjacency and material names. Other cases check that texture
 * names are written as loaded, not as joined paths, and that the preview plate's empty name
 * survives. When a save fails, exactly one message is shown and the target folder is left
 * untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh_load.h"
#include "mesh/mesh_save.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/adjacency.h"
#include "test_support.h"
#include "../edit/edit_state.h"

using namespace plat;

namespace {

// A named type over EditSession that supplies obj, cache, flags, ctx and messages.
struct Session : EditSession {};

// Two quads side by side in layout 4, one material each; the three kinds of name.
void fillTwoQuads(Session& s) {
    // 4 faces and 6 vertices in layout 4, which is 52 bytes, or 13 floats, per vertex.
    s.obj.mesh = MeshBuffer::create(4, 6, kMeshManaged, standardLayout(true, true));
    float* v = reinterpret_cast<float*>(s.obj.mesh->lockVertices());
    for (int i = 0; i < 6; ++i) {
        // Positions (i/2, i%2, 0) put vertices 0..5 on a 3 by 2 grid. The remaining floats are
        // fixed, apart from 0.5*i, which makes each row differ.
        const float row[13] = {float(i / 2), float(i % 2), 0, 0, 0, -1, 1, 0, 0, 0.5f * float(i), 1, -0.25f, 3};
        std::memcpy(v + i * 13, row, sizeof row);
    }
    s.obj.mesh->unlockVertices();
    // Faces 0 and 1 form the left quad and faces 2 and 3 the right one. The two quads share edge
    // 2-3.
    const uint16_t idx[12] = {0, 2, 3, 3, 1, 0, 2, 4, 5, 5, 3, 2};
    std::memcpy(s.obj.mesh->lockIndices(), idx, sizeof idx);
    s.obj.mesh->unlockIndices();
    uint32_t* attr = s.obj.mesh->lockAttributes();
    attr[0] = attr[1] = 0, attr[2] = attr[3] = 1;
    s.obj.mesh->unlockAttributes();
    XMaterial named, empty;
    named.colors.diffuse = {0.5f, 0.25f, 1, 1};
    named.colors.power = 8;
    named.hasTextureFile = true;
    // The backslash is kept verbatim, to check that the name round-trips unchanged.
    named.textureFile = "maps\\skin.udt";
    empty.hasTextureFile = false;
    s.obj.materialCount = 2;
    s.obj.xMaterials = {named, empty};
    s.obj.materials = {named.colors, empty.colors};
    s.obj.textures.assign(2, nullptr);
    s.obj.materialDefs.assign(2, nullptr);
    s.flags.hasTangent = s.flags.hasSecondTexCoord = true;
    // The rebuild fills s.cache.adjacency, which the round trip compares with the adjacency read
    // back.
    ASSERT_TRUE(rebuildVertexCache(s.obj, s.cache, true));
}

// Returns the first n bytes, or the whole file if it is shorter.
std::string head(const std::string& path, size_t n) {
    auto bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

size_t filesIn(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

}  // namespace

TEST(MeshSave, WritesLayoutFacesAdjacencyAndMaterialNamesInBothEncodings) {
    Session s;
    fillTwoQuads(s);
    const std::string dir = testsupport::tempDir();
    for (XFormat format : {XFormat::Text, XFormat::Binary}) {
        SCOPED_TRACE(format == XFormat::Text ? "text" : "binary");
        const std::string path = dir + (format == XFormat::Text ? "/t.x" : "/b.x");
        std::string reason;
        ASSERT_TRUE(saveMesh(s.ctx, path.c_str(), format, &reason)) << reason;
        // The first 12 bytes hold the magic, the version and the encoding.
        EXPECT_EQ(head(path, 12), format == XFormat::Text ? "xof 0303txt " : "xof 0303bin ");

        XMeshData back;
        std::string error;
        ASSERT_TRUE(loadXFile(path.c_str(), kMeshManaged, back, error)) << error;
        const MeshBuffer& m = *back.mesh;
        ASSERT_EQ(m.vertexCount(), 6u);
        ASSERT_EQ(m.faceCount(), 4u);
        const VertexElement* want = standardLayout(true, true);
        for (int e = 0; !isDeclEnd(want[e]); ++e) EXPECT_EQ(m.declaration()[e], want[e]);
        // 6 * 52 covers every vertex byte, including the tangent and both texcoords.
        EXPECT_EQ(std::memcmp(m.vertices(), s.obj.mesh->vertices(), 6 * 52), 0);
        for (uint32_t f = 0; f < 4; ++f) {
            EXPECT_EQ(m.attributes()[f], s.obj.mesh->attributes()[f]);
            for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(m.index(f, c), s.obj.mesh->index(f, c));
        }
        EXPECT_EQ(back.adjacency, s.cache.adjacency);
        ASSERT_EQ(back.materials.size(), 2u);
        EXPECT_TRUE(back.materials[0].hasTextureFile);
        EXPECT_EQ(back.materials[0].textureFile, "maps\\skin.udt");
        EXPECT_EQ(back.materials[0].colors.diffuse.g, 0.25f);
        EXPECT_FALSE(back.materials[1].hasTextureFile);
    }
    EXPECT_TRUE(s.messages.empty());
}

TEST(MeshSave, NamesAsLoadedAndThePreviewPlatesEmptyName) {
    const std::string dir = testsupport::tempDir();
    {
        // A file in a folder naming a texture relative to it: the loader joins the
        // folder to find the texture, the save writes the name as it was.
        Session s;
        fillTwoQuads(s);
        s.obj.xMaterials[0].textureFile = "maps/skin.png";
        std::filesystem::create_directories(dir + "/model");
        ASSERT_TRUE(saveMesh(s.ctx, (dir + "/model/in.x").c_str(), XFormat::Text));
        Session loaded;
        std::vector<std::string> asked;
        TextureFileLoader textures = [&](const std::string& full) -> Texture* {
            asked.push_back(full);
            return nullptr;
        };
        ASSERT_TRUE(loadMeshFile(loaded.obj, (dir + "/model/in.x").c_str(), textures, nullptr, nullptr));
        ASSERT_TRUE(prepareLoadedMesh(loaded.obj, loaded.cache, loaded.flags, loaded.ctx.show));
        ASSERT_EQ(asked.size(), 1u);
        // The loader asks for the texture under the model's folder joined to the stored name.
        EXPECT_NE(asked[0].find("/model/maps/skin.png"), std::string::npos) << asked[0];
        ASSERT_TRUE(saveMesh(loaded.ctx, (dir + "/out.x").c_str(), XFormat::Binary));
        XMeshData back;
        std::string error;
        ASSERT_TRUE(loadXFile((dir + "/out.x").c_str(), kMeshManaged, back, error)) << error;
        // The name is saved as it was stored, not as the joined path used for loading.
        EXPECT_EQ(back.materials[0].textureFile, "maps/skin.png");
    }
    {
        Session s;
        ASSERT_TRUE(fillPreviewPlate(s.obj));
        ASSERT_TRUE(rebuildVertexCache(s.obj, s.cache, true));
        ASSERT_TRUE(saveMesh(s.ctx, (dir + "/plate.x").c_str(), XFormat::Text));
        XMeshData back;
        std::string error;
        ASSERT_TRUE(loadXFile((dir + "/plate.x").c_str(), kMeshManaged, back, error)) << error;
        EXPECT_EQ(back.mesh->vertexCount(), 8u);
        EXPECT_EQ(back.mesh->faceCount(), 4u);
        ASSERT_EQ(back.materials.size(), 1u);
        EXPECT_TRUE(back.materials[0].hasTextureFile);
        EXPECT_EQ(back.materials[0].textureFile, "");
        // The preview plate's material keeps hasTextureFile with an empty name, and its power is
        // 32.
        EXPECT_EQ(back.materials[0].colors.power, 32.0f);
    }
}

TEST(MeshSave, FailureShowsTheMessageAndLeavesFilesAlone) {
    const std::string dir = testsupport::tempDir();
    const std::string existing = dir + "/existing.x";
    testsupport::writeFile(existing, std::string("keep me"));
    struct Case {
        const char* what;
        std::string path;
        bool spoil;  // a face index past the vertex count, which the writer refuses
        bool noMesh;
    };
    const Case cases[] = {
        {"face past the vertices, new file", dir + "/new.x", true, false},
        {"face past the vertices, existing file", existing, true, false},
        {"folder that does not exist", dir + "/none/out.x", false, false},
        {"no mesh", dir + "/empty.x", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        if (!c.noMesh) fillTwoQuads(s);
        if (c.spoil) {
            // Index 4 is corner 1 of face 1. Setting it to 6 points one past the last vertex, 5.
            static_cast<uint16_t*>(s.obj.mesh->lockIndices())[4] = 6;
            s.obj.mesh->unlockIndices();
        }
        std::string reason;
        EXPECT_FALSE(saveMesh(s.ctx, c.path.c_str(), XFormat::Binary, &reason));
        EXPECT_FALSE(reason.empty());
        // Every failure reason produces the same single message. The detail goes only to the
        // reason string.
        EXPECT_EQ(s.messages, std::vector<std::string>{"Failed: Failed to Save mesh to X"});
    }
    auto kept = testsupport::readFile(existing);
    // The failed save aimed at this file left its previous bytes intact.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
    EXPECT_EQ(filesIn(dir), 1u);  // nothing new, no temporary file left
}
