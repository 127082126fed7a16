// Our arrays inside an Assimp scene, so that its post-processing steps run on
// exactly the data ours do: a one-triangle scene is read from memory and its
// mesh is swapped for one built from the arrays (Assimp has no public way to
// make an empty scene it will post-process).
#pragma once

#ifdef POLYMEND_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <cstdint>
#include <cstring>

struct AssimpArrays {
    const float* positions = nullptr;  // 3 per vertex
    const float* normals = nullptr;    // 3 per vertex, or null
    const float* texCoords = nullptr;  // 2 per vertex, or null
    uint32_t vertexCount = 0;
    const uint32_t* indices = nullptr;  // 3 per face
    uint32_t faceCount = 0;
};

// The importer's scene mesh, now holding the arrays; null when Assimp could not
// build the scene to hold it.
inline aiMesh* loadArraysIntoAssimp(Assimp::Importer& importer, const AssimpArrays& a) {
    static const char kObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const aiScene* loaded = importer.ReadFileFromMemory(kObj, sizeof kObj - 1, 0, "obj");
    if (!loaded || loaded->mNumMeshes != 1) return nullptr;
    aiScene* scene = const_cast<aiScene*>(loaded);
    aiMesh* mesh = new aiMesh();
    const uint32_t n = a.vertexCount;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = n;
    mesh->mVertices = new aiVector3D[n];
    std::memcpy(static_cast<void*>(mesh->mVertices), a.positions, size_t(n) * 3 * sizeof(float));
    if (a.normals) {
        mesh->mNormals = new aiVector3D[n];
        std::memcpy(static_cast<void*>(mesh->mNormals), a.normals, size_t(n) * 3 * sizeof(float));
    }
    if (a.texCoords) {
        mesh->mTextureCoords[0] = new aiVector3D[n];
        mesh->mNumUVComponents[0] = 2;
        for (uint32_t v = 0; v < n; ++v)
            mesh->mTextureCoords[0][v] = aiVector3D(a.texCoords[v * 2], a.texCoords[v * 2 + 1], 0);
    }
    mesh->mNumFaces = a.faceCount;
    mesh->mFaces = new aiFace[a.faceCount];
    for (uint32_t f = 0; f < a.faceCount; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned int[3]{a.indices[f * 3], a.indices[f * 3 + 1], a.indices[f * 3 + 2]};
    }
    mesh->mMaterialIndex = scene->mMeshes[0]->mMaterialIndex;
    delete scene->mMeshes[0];
    scene->mMeshes[0] = mesh;
    return mesh;
}
#endif
