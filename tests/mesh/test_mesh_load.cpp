/*
 * Tests the two-step load: loadMeshFile reads a fixture and resolves its texture or material names
 * through the injected loader callbacks, collecting non-fatal messages. prepareLoadedMesh then
 * works on the loaded object, fills the cache and flags, and reports what it changed or refused
 * through a message-box callback. Textures are decoded from the real image files, and only the
 * device texture is faked. The vertex-limit test writes its own meshes with saveXFile before
 * loading them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mesh/mesh_load.h"
#include "mesh/vertex_access.h"
#include "platform/image/image.h"
#include "platform/mesh/x_file.h"
#include "test_support.h"

using namespace plat;

namespace {

// A 1x1 texture that needs no device, returned whenever the image decodes.
struct FakeTexture : Texture {
    unsigned width() const override { return 1; }
    unsigned height() const override { return 1; }
};

// Loads image files for real (decoding), standing in only for the device upload.
struct Loader {
    std::vector<std::string> opened;
    // The lambda captures this, so the Loader must outlive the function it returns. Every path
    // asked is recorded, even when decoding fails and nullptr is returned.
    TextureFileLoader fn() {
        return [this](const std::string& path) -> Texture* {
            opened.push_back(path);
            Image img;
            std::string err;
            return loadImageFile(path.c_str(), img, err) ? new FakeTexture() : nullptr;
        };
    }
};

struct Boxes {
    std::vector<std::pair<std::string, std::string>> shown;
    // Records each (text, caption) pair in the order shown, so tests can check both the order and
    // the wording.
    MessageBoxFn fn() {
        return [this](const char* text, const char* caption) { shown.emplace_back(text, caption); };
    }
};

// Fixture names are relative to the "load/" fixture folder.
std::string fixture(const char* name) { return testsupport::fixture(std::string("load/") + name); }

}  // namespace

TEST(MeshLoad, PositionsOnlyGetsNormalsThenTexCoords) {
    PmMeshObj obj;
    Loader textures;
    std::vector<std::string> messages;
    ASSERT_TRUE(loadMeshFile(obj, fixture("positions_only.x").c_str(), textures.fn(), nullptr, &messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(obj.materialCount, 1u);  // a default material so it can be seen
    EXPECT_FALSE(obj.xMaterials[0].hasTextureFile);
    // The object's directory is the folder of the loaded file, in the same form as
    // fixture("load/").
    EXPECT_EQ(obj.directory, testsupport::fixture("load/"));

    MeshCache cache;
    LoadedMeshFlags flags;
    Boxes boxes;
    ASSERT_TRUE(prepareLoadedMesh(obj, cache, flags, boxes.fn()));
    // Normals are added before texture coordinates, and each addition gets its own Info box.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("Added normal vectors to mesh"), std::string("Info")));
    EXPECT_EQ(boxes.shown[1], std::make_pair(std::string("Added texture coordinates to mesh"), std::string("Info")));
    // 32 bytes is position, normal and one float2 texcoord: 12 + 12 + 8. This matches
    // standardLayout(false, false), whose stride is 32.
    EXPECT_EQ(obj.mesh->vertexSize(), 32u);  // layout 1
    for (const CachedVertex& v : cache.vertexCache) {
        EXPECT_FLOAT_EQ(v.normal[2], -1.0f);  // clockwise quad facing -z
    }
    EXPECT_EQ(cache.faceCount, 2);
}

TEST(MeshLoad, ColourElementKeepsLayoutAndMissingTextureIsReported) {
    PmMeshObj obj;
    Loader textures;
    std::vector<std::string> messages;
    ASSERT_TRUE(loadMeshFile(obj, fixture("color_element.x").c_str(), textures.fn(), nullptr, &messages));
    ASSERT_EQ(messages.size(), 1u);
    // The message is the texture name exactly as stored in the material, followed by the fixed
    // suffix.
    EXPECT_EQ(messages[0], obj.xMaterials[0].textureFile + ": Failed to load texture file");
    EXPECT_EQ(obj.textures[0], nullptr);
    EXPECT_NE(obj.textures[1], nullptr);  // found under another letter case and separator
    EXPECT_FALSE(obj.usesMaterialFiles);

    MeshCache cache;
    LoadedMeshFlags flags;
    Boxes boxes;
    ASSERT_TRUE(prepareLoadedMesh(obj, cache, flags, boxes.fn()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, "Mesh vertices including unsupported usage data");
    // declFind returns a non-negative element index when the usage is present, so the colour
    // element is still in the declaration.
    EXPECT_GE(declFind(obj.mesh->declaration(), UsageColor, 0), 0);  // not cloned away
}

TEST(MeshLoad, FirstNamedFileDecidesMaterialDefinitions) {
    PmMeshObj obj;
    Loader textures;
    std::vector<std::string> asked;
    // This loader refuses every request, yet the load still succeeds and still marks the object as
    // using material files.
    MaterialFileLoader materials = [&](const std::string& path, std::vector<std::string>*) -> MaterialData* {
        asked.push_back(path);
        return nullptr;
    };
    ASSERT_TRUE(loadMeshFile(obj, fixture("udt_first.x").c_str(), textures.fn(), materials, nullptr));
    EXPECT_TRUE(obj.usesMaterialFiles);
    // Once the first named file makes the mesh use material definitions, every later name goes to
    // the material loader as well, and the texture loader is never called.
    EXPECT_EQ(asked.size(), 2u);  // wood.png is read as a material definition too
    EXPECT_TRUE(textures.opened.empty());
}

TEST(MeshLoad, VertexLimitAndUnreadableFiles) {
    // 65535 vertices load; 65536 are refused with "too many vertices".
    for (uint32_t count : {65535u, 65536u}) {
        // Each vertex is 32 bytes: position at 0, normal at 12, texcoord at 24.
        const VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0},
                                      {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                      {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
                                      kDeclEnd};
        // Both counts give 21845 faces: 65535 / 3 uses every vertex, and 65536 / 3 leaves the last
        // vertex unreferenced.
        uint32_t faces = count / 3;
        // The larger mesh is created with 32-bit indices. The fill loop below checks
        // has32BitIndices so it writes the matching width.
        auto mesh = MeshBuffer::create(faces, count, count > 65535 ? uint32_t(kMeshIndex32) : 0u, decl);
        ASSERT_TRUE(mesh);
        uint8_t* v = mesh->lockVertices();
        for (uint32_t i = 0; i < count; ++i) {
            // Each vertex has a distinct position, for example i = 300 gives (44, 1, 0). The
            // normal is (0, 0, -1) and the texcoord is (0, 0).
            float p[8] = {float(i % 256), float(i / 256), float(i % 3), 0, 0, -1, 0, 0};
            std::memcpy(v + size_t(i) * 32, p, sizeof p);
        }
        mesh->unlockVertices();
        void* idx = mesh->lockIndices();
        for (uint32_t i = 0; i < faces * 3; ++i) {
            if (mesh->has32BitIndices()) static_cast<uint32_t*>(idx)[i] = i;
            else static_cast<uint16_t*>(idx)[i] = uint16_t(i);
        }
        mesh->unlockIndices();
        XMaterial mat;
        mat.colors.diffuse = {1, 1, 1, 1};
        std::string path = testsupport::tempDir() + "/big.x", err;
        ASSERT_TRUE(saveXFile(path.c_str(), *mesh, nullptr, &mat, 1, XFormat::Binary, err)) << err;

        PmMeshObj obj;
        ASSERT_TRUE(loadMeshFile(obj, path.c_str(), nullptr, nullptr, nullptr, &err)) << err;
        MeshCache cache;
        LoadedMeshFlags flags;
        Boxes boxes;
        // The vertex limit is enforced by prepareLoadedMesh, not by loadMeshFile, which succeeded
        // above for both counts.
        bool ok = prepareLoadedMesh(obj, cache, flags, boxes.fn());
        EXPECT_EQ(ok, count == 65535u);
        if (!ok) {
            ASSERT_FALSE(boxes.shown.empty());
            EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("too many vertices"), std::string("Error")));
            // A refused mesh is released from the object, not left half prepared.
            EXPECT_EQ(obj.mesh, nullptr);
        } else {
            EXPECT_EQ(cache.vertexCount, 65535);
        }
    }

    PmMeshObj obj;
    std::string err;
    EXPECT_FALSE(loadMeshFile(obj, "/nonexistent/a.x", nullptr, nullptr, nullptr, &err));
    EXPECT_FALSE(err.empty());
    // An empty path fails as well, and the object is left without a mesh.
    EXPECT_FALSE(loadMeshFile(obj, "", nullptr, nullptr, nullptr, &err));
    EXPECT_EQ(obj.mesh, nullptr);
}
