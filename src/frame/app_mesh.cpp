// The application's mesh operations: loading from files and drops, the texture
// override and its preview plate, unloading, the working copy and cleaning. The
// mesh work itself is in mesh/ and platform/mesh/; this file adds the order of
// the steps, the messages and the application state around them.
#include <cstring>

#include "frame/app_main.h"
#include "mesh/mesh_load.h"
#include "platform/mesh/clean.h"
#include "render/material_file.h"
#include "render/texture_file.h"

namespace {

// Copies at most kPathBufferSize - 1 bytes; longer names are refused, since a
// cut name would name another file.
bool copyPath(char* dst, const char* src) {
    size_t n = std::strlen(src);
    if (n >= size_t(WinUtil::kPathBufferSize)) return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

}  // namespace

void AppMain::openDroppedFile(const char* path) {
    char name[WinUtil::kPathBufferSize];
    if (!copyPath(name, path)) {
        // Too long for any path buffer: nothing can be opened, but the message
        // names what the user dropped (a mesh, or anything else as a texture).
        std::string whole = path;
        if (!whole.empty() && whole.front() == '"') whole.erase(0, 1);
        if (!whole.empty() && whole.back() == '"') whole.pop_back();
        bool isMesh = WinUtil::hasExtension(whole.c_str(), "x");
        showMessage(isMesh ? "Failed to Load mesh from X" : "Failed to Load texture", "Failed");
        return;
    }
    char* p = name;
    if (*p == '"') {
        ++p;
        size_t n = std::strlen(p);
        if (n && p[n - 1] == '"') p[n - 1] = '\0';
    }
    if (WinUtil::hasExtension(p, "x")) {
        if (!confirmDiscard()) return;
        std::memmove(currentFileName, p, std::strlen(p) + 1);
        loadCurrentFile();
    } else {
        loadOverride(p);
    }
}

bool AppMain::loadCurrentFile() {
    if (!currentFileName[0]) return true;
    char path[WinUtil::kPathBufferSize];
    std::memcpy(path, currentFileName, sizeof path);
    if (!loadMesh(path)) {
        useStandardPipeline = true;
        applyEnvironment();
        showMessage("Failed to Load mesh from X", "Failed");
        currentFileName[0] = '\0';
        return false;
    }
    useStandardPipeline = !mesh.usesMaterialFiles;
    applyEnvironment();
    return true;
}

bool AppMain::loadMesh(const char* path) {
    clearMesh();
    MsgContainer messages;
    plat::GfxDevice* dev = device.get();
    TextureFileLoader textures = [dev](const std::string& full) -> plat::Texture* {
        return dev ? createTextureFromFile(*dev, full) : nullptr;
    };
    // Material definition files are read through the material renderer.
    MaterialFileLoader materials;
    if (renderSystem.initialized()) materials = materialFileLoaderFor(renderSystem);
    if (!loadMeshFile(mesh, path, textures, materials, &messages.lines)) {
        messages.lines.clear();
        return false;
    }
    showMessages(messages, "Load mesh error");

    LoadedMeshFlags flags;
    auto show = [](const char* text, const char* caption) { showMessage("%s", caption, text); };
    if (!prepareLoadedMesh(mesh, meshCache, flags, show)) {
        meshCache.clear();
        return false;
    }
    hasTangent = flags.hasTangent;
    hasSecondTexCoord = flags.hasSecondTexCoord;
    meshLoaded = true;
    updateVertexColors(meshCache);
    return true;
}

void AppMain::loadOverride(const char* path) {
    if (!meshLoaded && !createPreviewPlate()) return;
    plat::safeRelease(overrideTexture);
    if (overrideMaterial) renderSystem.giveBack(overrideMaterial);
    overrideMaterial = nullptr;
    if (WinUtil::hasExtension(path, "udt")) {
        MsgContainer messages;
        if (renderSystem.initialized() && loadMaterialFile(&messages, overrideMaterial, renderSystem, path)) {
            overrideActive = true;
            useStandardPipeline = false;
        } else {
            overrideActive = false;
            useStandardPipeline = !mesh.usesMaterialFiles;
        }
        showMessages(messages, "Load material data error");
    } else {
        overrideTexture = device ? createTextureFromFile(*device, path) : nullptr;
        if (overrideTexture) {
            overrideActive = true;
            useStandardPipeline = true;
        } else {
            overrideActive = false;
            useStandardPipeline = !mesh.usesMaterialFiles;
            showMessage("Failed to Load texture", "Failed");
        }
    }
    applyEnvironment();
}

bool AppMain::createPreviewPlate() {
    if (device && mesh.mesh) device->forgetMesh(mesh.mesh.get());
    if (!fillPreviewPlate(mesh)) return false;
    hasSecondTexCoord = hasTangent = true;
    meshLoaded = true;
    rebuildVertexCache(true);
    updateVertexColors(meshCache);
    currentFileName[0] = '\0';
    return true;
}

void AppMain::clearMesh() {
    // Nothing to undo into and nothing unsaved once the mesh is gone.
    history.clear();
    unsavedChanges = false;
    if (!meshLoaded) return;
    plat::safeRelease(overrideTexture);
    if (overrideMaterial) renderSystem.giveBack(overrideMaterial);
    overrideMaterial = nullptr;
    overrideActive = false;
    plat::safeRelease(extraTexture);
    meshCache.clear();
    if (device && mesh.mesh) device->forgetMesh(mesh.mesh.get());
    mesh.clear();
    meshLoaded = false;
    useStandardPipeline = true;
    applyEnvironment();
}

void AppMain::rebuildVertexCache(bool resetScale) {
    if (!::rebuildVertexCache(mesh, meshCache, resetScale)) showMessage("Error", "Error");
}

bool AppMain::cleanMesh(uint32_t cleanType) {
    if (!mesh.mesh) return false;
    const uint32_t* adjacency = meshCache.adjacency.empty() ? nullptr : meshCache.adjacency.data();
    plat::CleanResult cleaned = plat::cleanMesh(*mesh.mesh, adjacency, cleanType);
    if (!cleaned.ok || !cleaned.mesh) return false;
    if (!cleaned.report.empty()) showMessage("%s", "Mesh errors and warnings", cleaned.report.c_str());
    if (device) device->forgetMesh(mesh.mesh.get());
    mesh.mesh = std::move(cleaned.mesh);
    meshCache.adjacency = std::move(cleaned.adjacency);
    return true;
}
