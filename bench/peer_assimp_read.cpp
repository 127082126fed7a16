// peer_assimp_read FILE.x: Assimp's ReadFile without post-processing, as a
// process of its own, printing what it read (so the work cannot be skipped).
#include <cstdio>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(argv[1], 0);
    if (!scene) {
        std::fprintf(stderr, "peer_assimp_read: %s\n", importer.GetErrorString());
        return 1;
    }
    unsigned vertices = 0, faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        vertices += scene->mMeshes[m]->mNumVertices;
        faces += scene->mMeshes[m]->mNumFaces;
    }
    std::printf("vertices: %u\nfaces: %u\n", vertices, faces);
    return 0;
}
