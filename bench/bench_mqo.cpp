// The Metasequoia export of a 65535-vertex mesh (a UV sphere with a seam column
// and split poles, three materials): the document in memory, the whole command
// writing a file (temporary file and rename), and the same document made with
// snprintf of the very formats the writer must match, which is also checked byte
// for byte after timing. As a peer from another code base in the same run,
// Assimp's Wavefront OBJ text exporter on the same arrays (a text mesh format of
// about the same size: one line per vertex position, texture coordinate and face).
// Also the texture-coordinate merge's face matching on that mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../tests/platform/mesh/mesh_fixtures.h"
#include "edit/merge_texcoords.h"
#include "mesh/mqo_export.h"
#include "mesh/vertex_access.h"

#ifdef POLYMEND_HAVE_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>
#endif

namespace {

struct BigMesh {
    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    fixtures::TestMesh sphere = fixtures::seamSphere(254, 256, 10.0f);  // 65535 vertices, 129540 faces

    BigMesh() {
        obj.mesh = sphere.toBuffer();
        // Texture coordinates as a sphere map: 255 columns by 257 rows.
        uint8_t* v = obj.mesh->lockVertices();
        for (uint32_t i = 0; i < sphere.vertexCount(); ++i) {
            const float uv[2] = {float(i % 255) / 254.0f, float(i / 255) / 256.0f};
            std::memcpy(v + size_t(i) * 32 + 24, uv, sizeof uv);
        }
        obj.mesh->unlockVertices();
        obj.materialCount = 3;
        obj.xMaterials.resize(3);
        for (int m = 0; m < 3; ++m) {
            obj.xMaterials[m].colors.diffuse = {0.8f, 0.6f - 0.2f * float(m), 0.1f, 1};
            obj.xMaterials[m].colors.power = 16;
            obj.xMaterials[m].hasTextureFile = m != 2;
            obj.xMaterials[m].textureFile = "maps/sphere" + std::to_string(m) + ".png";
        }
        obj.materials.resize(3);
        obj.textures.assign(3, nullptr);
        obj.materialDefs.assign(3, nullptr);
        rebuildVertexCache(obj, cache, true);
    }
};

const BigMesh& big() {
    static const BigMesh m;
    return m;
}

// The table's formats through snprintf, line by line.
std::string printfDocument(const BigMesh& b, const MqoExportOptions& o) {
    std::string out;
    char line[2048];
    auto put = [&](int n) { out.append(line, size_t(n)); };
    auto avg = [](const plat::ColorValue& c) { return (c.r + c.g + c.b) * 0.33333334f; };
    out += "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
    put(std::snprintf(line, sizeof line, "Material %u {\r\n", b.obj.materialCount));
    for (uint32_t i = 0; i < b.obj.materialCount; ++i) {
        const plat::XMaterial& m = b.obj.xMaterials[i];
        const plat::ColorValue& d = m.colors.diffuse;
        float top = std::fmax(std::fmax(d.r, d.g), d.b), r = d.r, g = d.g, bl = d.b;
        if (std::fabs(top) >= 2.38418579e-7f) r = d.r * (1.0f / top), g = d.g * (1.0f / top), bl = d.b * (1.0f / top);
        float a = (r + g + bl) * 0.33333334f, k = std::fabs(a) >= 2.38418579e-7f ? 1.0f / a : 0.0f;
        put(std::snprintf(line, sizeof line,
                          "\t\"mat%u\" shader(3) col(%.3f %.3f %.3f %.3f) dif(%.3f) amb(%.3f) emi(%.3f) spc(%.3f) "
                          "power(%.2f) tex(\"%s\")\r\n",
                          i, r, g, bl, d.a, avg(d) * k, avg(m.colors.ambient), avg(m.colors.emissive) * k,
                          avg(m.colors.specular), m.colors.power, m.hasTextureFile ? m.textureFile.c_str() : ""));
    }
    out += "}\r\nObject \"obj0\" {\r\n\tvisible 15\r\n\tlocking 0\r\n\tshading 1\r\n\tfacet 89.0\r\n"
           "\tcolor 0.898 0.498 0.698\r\n\tcolor_type 0\r\n";
    put(std::snprintf(line, sizeof line, "\tvertex %d {\r\n", b.cache.vertexCount));
    const float z = o.mirrorZ ? -o.scale : o.scale;
    for (const CachedVertex& v : b.cache.vertexCache)
        put(std::snprintf(line, sizeof line, "\t\t%.4f %.4f %.4f\r\n", v.position[0] * o.scale, v.position[1] * o.scale,
                          v.position[2] * z));
    out += "\t}\r\n";
    put(std::snprintf(line, sizeof line, "\tface %d {\r\n", b.cache.faceCount));
    const uint8_t* vb = b.obj.mesh->vertices();
    for (int32_t f = 0; f < b.cache.faceCount; ++f) {
        const uint16_t* c = &b.cache.faceIndices[size_t(f) * 3];
        float uv[6];
        for (int k = 0; k < 3; ++k) std::memcpy(uv + 2 * k, vb + size_t(c[k]) * 32 + 24, 8);
        put(std::snprintf(line, sizeof line, "\t\t3 V(%u %u %u) M(%u) UV(%.5f %.5f %.5f %.5f %.5f %.5f)\r\n", c[0], c[1],
                          c[2], b.obj.mesh->attributes()[f], uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]));
    }
    out += "\t}\r\n}\r\nEof\r\n";
    return out;
}

void setCounters(benchmark::State& state, size_t bytes) {
    state.counters["vertices"] = big().cache.vertexCount;
    state.counters["faces"] = big().cache.faceCount;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_MqoDocument(benchmark::State& state) {
    const BigMesh& b = big();
    std::string doc, reason, reference = printfDocument(b, MqoExportOptions{});
    for (auto _ : state) {
        writeMetasequoia(b.obj, b.cache, false, MqoExportOptions{}, doc, &reason);
        benchmark::DoNotOptimize(doc.data());
    }
    if (doc != reference) state.SkipWithError("the document differs from what snprintf gives");
    setCounters(state, doc.size());
}
BENCHMARK(BM_MqoDocument)->Unit(benchmark::kMillisecond);

void BM_MqoExportFile(benchmark::State& state) {
    BigMesh& b = const_cast<BigMesh&>(big());
    EditContext ctx{b.obj, b.cache, b.flags, [](const char*, const char*) {}};
    char dir[] = "/tmp/bench-mqo-XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
    const std::string path = std::string(dir) + "/sphere.mqo";
    bool ok = true;
    for (auto _ : state) ok &= exportMetasequoia(ctx, path.c_str(), MqoExportOptions{});
    if (!ok) state.SkipWithError("export failed");
    std::string doc;
    writeMetasequoia(b.obj, b.cache, false, MqoExportOptions{}, doc);
    setCounters(state, doc.size());
    std::remove(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_MqoExportFile)->Unit(benchmark::kMillisecond);

// The same document with snprintf: what writing the formats directly costs.
void BM_MqoSnprintf(benchmark::State& state) {
    std::string doc;
    for (auto _ : state) {
        doc = printfDocument(big(), MqoExportOptions{});
        benchmark::DoNotOptimize(doc.data());
    }
    setCounters(state, doc.size());
}
BENCHMARK(BM_MqoSnprintf)->Unit(benchmark::kMillisecond);

// The texture-coordinate merge's matching step with the same sphere as the
// second model, faces in reverse order (every face is found, none by chance
// first), one coordinate per vertex (no split).
void BM_MergeTexCoordsPlan(benchmark::State& state) {
    const BigMesh& b = big();
    const uint32_t nf = uint32_t(b.cache.faceCount);
    std::vector<uint32_t> indices(size_t(nf) * 3);
    for (uint32_t g = 0; g < nf; ++g)
        for (int c = 0; c < 3; ++c) indices[size_t(g) * 3 + c] = b.cache.faceIndices[size_t(nf - 1 - g) * 3 + c];
    const float* base = reinterpret_cast<const float*>(b.obj.mesh->vertices());
    MergeSource second{indices.data(), nf, base, base + 6, 32, uint32_t(b.cache.vertexCount)};
    std::vector<MergeRecord> records;
    std::vector<uint16_t> faces;
    for (auto _ : state) {
        planTexCoordMerge(b.cache, second, records, faces);
        benchmark::DoNotOptimize(records.data());
    }
    if (records.size() != size_t(b.cache.vertexCount)) state.SkipWithError("unexpected splits");
    setCounters(state, 0);
}
BENCHMARK(BM_MergeTexCoordsPlan)->Unit(benchmark::kMillisecond);

#ifdef POLYMEND_HAVE_ASSIMP
// Assimp's OBJ exporter to memory on the same positions, texture coordinates and
// faces (one mesh, one material; the exporter copies the scene itself).
void BM_AssimpObjExport(benchmark::State& state) {
    const BigMesh& b = big();
    aiScene scene;
    scene.mRootNode = new aiNode();
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1]{new aiMesh()};
    aiMesh& mesh = *scene.mMeshes[0];
    const uint32_t nv = uint32_t(b.cache.vertexCount), nf = uint32_t(b.cache.faceCount);
    mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh.mNumVertices = nv;
    mesh.mVertices = new aiVector3D[nv];
    mesh.mTextureCoords[0] = new aiVector3D[nv];
    mesh.mNumUVComponents[0] = 2;
    for (uint32_t i = 0; i < nv; ++i) {
        const float* p = b.cache.vertexCache[i].position;
        mesh.mVertices[i] = aiVector3D(p[0] * 100, p[1] * 100, p[2] * -100);
        float uv[2];
        std::memcpy(uv, b.obj.mesh->vertices() + size_t(i) * 32 + 24, 8);
        mesh.mTextureCoords[0][i] = aiVector3D(uv[0], uv[1], 0);
    }
    mesh.mNumFaces = nf;
    mesh.mFaces = new aiFace[nf];
    for (uint32_t f = 0; f < nf; ++f) {
        mesh.mFaces[f].mNumIndices = 3;
        mesh.mFaces[f].mIndices = new unsigned[3];
        for (int c = 0; c < 3; ++c) mesh.mFaces[f].mIndices[c] = b.cache.faceIndices[size_t(f) * 3 + c];
    }
    Assimp::Exporter exporter;
    size_t bytes = 0;
    for (auto _ : state) {
        const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, "obj", 0);
        if (!blob) return state.SkipWithError(exporter.GetErrorString());
        bytes = blob->size;
        benchmark::DoNotOptimize(blob->data);
    }
    setCounters(state, bytes);
}
BENCHMARK(BM_AssimpObjExport)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
