/*
 * Reads a .x file into a PmMeshObj, then brings it into the form the editor works on. loadMeshFile
 * fills the mesh and one colour, texture and definition slot per material. prepareLoadedMesh runs
 * afterwards: it checks the limit and the declaration, converts the layout when needed, rebuilds
 * the MeshCache and reports through the message callback.
 */
#include "mesh_load.h"

#include "platform/mesh/normals.h"
#include "platform/mesh/validate.h"
#include "platform/mesh/x_file.h"
#include "vertex_access.h"
#include "winutil/path.h"

using namespace plat;

bool loadMeshFile(PmMeshObj& obj, const char* path, const TextureFileLoader& textures,
                  const MaterialFileLoader& materials, std::vector<std::string>* messages, std::string* error) {
    // Clearing first releases the previous mesh's textures and definitions before anything is
    // read.
    obj.clear();
    auto chain = WinUtil::parsePath(path);
    if (!chain) {
        if (error) *error = "empty path";
        return false;
    }
    obj.directory = WinUtil::directoryOf(path);

    XMeshData data;
    std::string why;
    if (!loadXFile(path, kMeshManaged, data, why)) {
        if (error) *error = why;
        return false;
    }
    if (data.materials.empty()) {
        obj.clear();
        if (error) *error = "no materials";
        return false;
    }
    const uint32_t count = uint32_t(data.materials.size());
    obj.mesh = std::move(data.mesh);
    obj.materialCount = count;
    obj.materials.resize(count);
    obj.textures.assign(count, nullptr);
    obj.materialDefs.assign(count, nullptr);
    obj.xMaterials = std::move(data.materials);
    obj.fileFormat = data.format;

    bool decided = false;
    for (uint32_t i = 0; i < count; ++i) {
        const XMaterial& xm = obj.xMaterials[i];
        obj.materials[i] = xm.colors;
        // Materials without a file name keep a null texture and definition.
        if (!xm.hasTextureFile || xm.textureFile.empty()) continue;
        // The first named file decides for the whole mesh whether names are
        // material definitions or textures.
        if (!decided) {
            // Example: if the first name is "wood.udt", every later name, even "a.png", goes to
            // the material loader.
            obj.usesMaterialFiles = WinUtil::hasExtension(xm.textureFile.c_str(), "udt");
            decided = true;
        }
        std::string full = WinUtil::findFileIgnoringCase(obj.directory + xm.textureFile);
        if (obj.usesMaterialFiles) {
            // With no material loader the slot stays null, and unlike a failed texture, no message
            // is added.
            if (materials) obj.materialDefs[i] = materials(full, messages);
        } else {
            obj.textures[i] = textures ? textures(full) : nullptr;
            if (!obj.textures[i] && messages) messages->push_back(xm.textureFile + ": Failed to load texture file");
        }
    }
    obj.computeBoundingRadius();
    return true;
}

bool prepareLoadedMesh(PmMeshObj& obj, MeshCache& cache, LoadedMeshFlags& flags, const MessageBoxFn& show) {
    if (!obj.mesh) return false;
    // Example: 65536 vertices are rejected and the object emptied; 65535 pass.
    if (obj.mesh->vertexCount() > 65535) {
        show("too many vertices", "Error");
        obj.clear();
        return false;
    }
    DeclarationScan scan = scanDeclaration(obj.mesh->declaration());
    flags.hasTangent = scan.hasTangent;
    flags.hasSecondTexCoord = scan.hasSecondTexCoord;
    if (scan.hasUnsupported) show("Mesh vertices including unsupported usage data", "Info");

    // Either gap clones the whole mesh into the standard layout, keeping the tangent and second
    // texture set as scanned; if the clone fails, the original mesh stays and no message is shown.
    if (!scan.hasNormal || !scan.hasTexCoord) {
        std::unique_ptr<MeshBuffer> copy =
            obj.mesh->clone(obj.mesh->options(), standardLayout(flags.hasTangent, flags.hasSecondTexCoord));
        if (copy) {
            if (!scan.hasNormal) {
                computeNormals(*copy);
                show("Added normal vectors to mesh", "Info");
            }
            // Texture coordinates get no computation here, only this message.
            if (!scan.hasTexCoord) show("Added texture coordinates to mesh", "Info");
            obj.mesh = std::move(copy);
        }
    }

    // A failed rebuild is reported but does not stop the load; the function still returns true.
    if (!rebuildVertexCache(obj, cache, true)) show("Error", "Error");

    // Validation never rejects the mesh; a mesh it cannot check at all shows
    // nothing here (its problems are in its indices, reported when drawn or saved).
    ValidationResult v = validateMesh(*obj.mesh, cache.adjacency.empty() ? nullptr : cache.adjacency.data());
    if (v.usable && !v.report.empty()) show(v.report.c_str(), "Mesh errors and warnings");
    return true;
}
