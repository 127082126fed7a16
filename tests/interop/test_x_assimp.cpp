// Files we write read in another .x reader: Assimp's importer (no
// post-processing) sees the same triangles, positions, normals, texture
// coordinates, material count and texture names, in text and binary.
//
// Assimp gives every face its own corners and one mesh per material, so the
// comparison walks our faces of each material in order against that mesh's
// faces, corner by corner. Its importer also turns the left-handed file into its
// right-handed convention: z negated (positions and normals), winding reversed
// and v flipped to 1 - v; the expectations apply the same change.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mesh/x_file.h"
#include "test_support.h"

using namespace plat;

namespace {

const VertexElement kLayout[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                 {0, 24, DeclFloat2, 0, UsageTexCoord, 0}, {0, 32, DeclFloat3, 0, UsageTangent, 0},
                                 kDeclEnd};

struct V {
    float p[3], n[3], t[2], tan[3];
};

// A small sphere-like strip with two materials.
std::unique_ptr<MeshBuffer> makeMesh() {
    const uint32_t rings = 6, segs = 8, nv = rings * segs, nf = (rings - 1) * segs * 2;
    auto m = MeshBuffer::create(nf, nv, 0, kLayout);
    V* v = reinterpret_cast<V*>(m->lockVertices());
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segs; ++s) {
            float th = 3.14159f * (float(r) + 0.5f) / rings, ph = 6.28318f * float(s) / segs;
            V& x = v[r * segs + s];
            x.n[0] = std::sin(th) * std::cos(ph), x.n[1] = std::cos(th), x.n[2] = std::sin(th) * std::sin(ph);
            for (int k = 0; k < 3; ++k) x.p[k] = 2.5f * x.n[k];
            x.t[0] = float(s) / segs, x.t[1] = float(r) / rings;
            x.tan[0] = 1, x.tan[1] = 0, x.tan[2] = 0;
        }
    m->unlockVertices();
    uint16_t* ib = static_cast<uint16_t*>(m->lockIndices());
    uint32_t* ab = m->lockAttributes();
    uint32_t f = 0;
    for (uint32_t r = 0; r + 1 < rings; ++r)
        for (uint32_t s = 0; s < segs; ++s) {
            uint16_t a = uint16_t(r * segs + s), b = uint16_t(r * segs + (s + 1) % segs);
            uint16_t c = uint16_t(a + segs), d = uint16_t(b + segs);
            uint16_t tri[6] = {a, b, c, b, d, c};
            std::memcpy(ib + f * 3, tri, sizeof tri);
            ab[f] = ab[f + 1] = r % 2;
            f += 2;
        }
    m->unlockAttributes();
    m->unlockIndices();
    return m;
}

}  // namespace

TEST(XInterop, AssimpReadsWhatWeWrite) {
    auto mesh = makeMesh();
    std::vector<XMaterial> mats(2);
    mats[0].colors.diffuse = {1, 0.5f, 0.25f, 1};
    mats[0].hasTextureFile = true;
    mats[0].textureFile = "textures/wood.png";
    mats[1].colors.diffuse = {0.2f, 0.2f, 0.2f, 1};
    mats[1].hasTextureFile = true;
    mats[1].textureFile = "C:\\maps\\stone.dds";
    const V* verts = reinterpret_cast<const V*>(mesh->vertices());
    std::string dir = testsupport::tempDir();
    for (XFormat format : {XFormat::Text, XFormat::Binary}) {
        SCOPED_TRACE(format == XFormat::Text ? "text" : "binary");
        std::string path = dir + (format == XFormat::Text ? "/t.x" : "/b.x");
        std::string error;
        ASSERT_TRUE(saveXFile(path.c_str(), *mesh, nullptr, mats.data(), 2, format, error)) << error;
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_TRUE(scene) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMaterials, 2u);
        for (unsigned i = 0; i < 2; ++i) {
            aiString tex;
            ASSERT_EQ(scene->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &tex), aiReturn_SUCCESS);
            EXPECT_EQ(std::string(tex.C_Str()), mats[i].textureFile);
        }
        uint32_t faces = 0;
        for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
            const aiMesh* am = scene->mMeshes[k];
            ASSERT_TRUE(am->HasNormals());
            ASSERT_TRUE(am->HasTextureCoords(0));
            uint32_t ours = 0;
            for (unsigned af = 0; af < am->mNumFaces; ++af, ++ours) {
                while (ours < mesh->faceCount() && mesh->attributes()[ours] != am->mMaterialIndex) ++ours;
                ASSERT_LT(ours, mesh->faceCount());
                ASSERT_EQ(am->mFaces[af].mNumIndices, 3u);
                for (uint32_t c = 0; c < 3; ++c) {
                    const V& want = verts[mesh->index(ours, 2 - c)];
                    unsigned ai = am->mFaces[af].mIndices[c];
                    for (int j = 0; j < 3; ++j) {
                        float flip = j == 2 ? -1.0f : 1.0f;
                        EXPECT_FLOAT_EQ(am->mVertices[ai][j], flip * want.p[j]);
                        EXPECT_FLOAT_EQ(am->mNormals[ai][j], flip * want.n[j]);
                    }
                    EXPECT_FLOAT_EQ(am->mTextureCoords[0][ai].x, want.t[0]);
                    EXPECT_FLOAT_EQ(am->mTextureCoords[0][ai].y, 1.0f - want.t[1]);
                }
            }
            faces += am->mNumFaces;
        }
        EXPECT_EQ(faces, mesh->faceCount());
    }
}
