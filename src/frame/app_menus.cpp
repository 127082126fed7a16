// The menu bar's commands: the per-frame dispatch, the File, Edit and Info
// commands with their dialogs and messages, the undo history around every
// command that changes the mesh, and the unsaved-changes question.
//
// Commands that need a mesh do nothing without one, silently. Every command
// that changes the mesh, its materials or the vertex data runs through
// runRecorded, which keeps the state from before it for undo and marks the
// file as changed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit/edit_commands.h"
#include "edit/merge_texcoords.h"
#include "frame/app_main.h"
#include "render/material_file.h"
#include "viewer/material_info.h"
#include "frame/input_state.h"
#include "mesh/mesh_save.h"
#include "mesh/mqo_export.h"
#include "platform/gfx/device.h"
#include "platform/ui/ui_host.h"
#include "render/environment_presets.h"
#include "render/texture_file.h"
#include "winutil/file_dialogs.h"
#include "winutil/run_dialogs.h"

#ifndef POLYMEND_VERSION
#define POLYMEND_VERSION "unknown"
#endif

namespace {

void showBox(const char* text, const char* caption) { AppMain::showMessage("%s", caption, text); }

// Opaque mid grey (127, 127, 127), the extra texture that changes nothing
// visible beyond halving and doubling.
plat::Texture* createGreyTexture(plat::GfxDevice& device) {
    const uint8_t bgra[4] = {127, 127, 127, 255};
    return device.createTextureFromPixels(1, 1, bgra, 4);
}

}  // namespace

LiveMeshState AppMain::liveState() { return {mesh, meshCache, hasTangent, hasSecondTexCoord, extraTexture}; }

void AppMain::dispatchMenus() {
    GuiInput in;
    in.mouseX = float(gInput.mouseX);
    in.mouseY = float(gInput.mouseY);
    in.leftDown = gInput.isKeyDown(plat::VK_LBUTTON);
    in.leftPressed = gInput.isKeyPressed(plat::VK_LBUTTON);
    ::dispatchMenus(
        menus, in, [this](int i) { runFileCommand(i); }, [this] { runEditCommands(); },
        [this](int i) { runInfoCommand(i); });
}

bool AppMain::confirmDiscard() {
    if (!unsavedChanges) return true;
    return plat::uiHost().askYesNo("Discard unsaved changes?", "Confirm");
}

bool AppMain::canExit() { return confirmDiscard(); }

bool AppMain::runRecorded(const char* label, const std::function<bool()>& command, bool verticesOnly) {
    MeshState before;
    bool captured = verticesOnly ? captureVertexState(liveState(), before) : captureMeshState(liveState(), before);
    const plat::MeshBuffer* shown = mesh.mesh.get();
    const uint32_t vertices = shown ? shown->vertexCount() : 0;
    const size_t faces = meshCache.faceIndices.size();
    const bool tangent = hasTangent, second = hasSecondTexCoord;
    const bool changed = command();
    // A command that replaced the mesh destroyed the one the device copied.
    if (device && mesh.mesh.get() != shown) device->forgetMesh(shown);
    if (!changed) return false;
    if (verticesOnly && (mesh.mesh.get() != shown || !shown || shown->vertexCount() != vertices ||
                         meshCache.faceIndices.size() != faces || hasTangent != tangent ||
                         hasSecondTexCoord != second))
        captured = false;  // it did more than its kind says: no way back
    if (captured) {
        before.label = label;
        history.recordChange(std::move(before));
    } else {
        history.clear();  // no way back to a state that could not be copied
    }
    unsavedChanges = true;
    return true;
}

void AppMain::undo() {
    const plat::MeshBuffer* shown = mesh.mesh.get();
    if (!history.undo(liveState())) return;
    if (device) device->forgetMesh(shown);
    meshCache.touch();  // views rebuild what they drew from the working copy
    // The file now differs from the saved one unless this undid the last change
    // since it was saved; the mark stays on rather than guess.
    unsavedChanges = true;
}

void AppMain::redo() {
    const plat::MeshBuffer* shown = mesh.mesh.get();
    if (!history.redo(liveState())) return;
    if (device) device->forgetMesh(shown);
    meshCache.touch();
    unsavedChanges = true;
}

void AppMain::runFileCommand(int item) {
    char path[WinUtil::kPathBufferSize] = {};
    LoadedMeshFlags flags{hasTangent, hasSecondTexCoord};
    EditContext ctx{mesh, meshCache, flags, showBox};
    switch (item) {
    case FileNew:
        if (!confirmDiscard()) return;
        if (plat::uiHost().askYesNo("Are you sure?", "Confirm")) clearMesh();
        return;
    case FileLoad:
        if (!confirmDiscard()) return;
        if (!WinUtil::chooseOpenFile("Load Model", WinUtil::FileFilter::XFile, path)) return;
        std::memcpy(currentFileName, path, sizeof path);
        loadCurrentFile();
        return;
    case FileSave: {
        if (!meshLoaded) return;
        if (!WinUtil::chooseSaveFile("Save Model", WinUtil::FileFilter::XFile, path)) return;
        WinUtil::setExtension(path, "x");
        // Text while Shift is held in the frame "Save" was chosen, else binary.
        const plat::XFormat format = gInput.isKeyDown(plat::VK_SHIFT) ? plat::XFormat::Text : plat::XFormat::Binary;
        if (saveMesh(ctx, path, format)) {
            std::memcpy(currentFileName, path, sizeof path);
            unsavedChanges = false;
        }
        return;
    }
    case FileExportMqo: {
        if (!meshLoaded) return;
        if (!WinUtil::chooseSaveFile("Export Model", WinUtil::FileFilter::Metasequoia, path)) return;
        WinUtil::setExtension(path, "mqo");
        std::vector<std::string> t;
        if (!WinUtil::runParameterDialog(window, "Export options", 400, 0.6f,
                                         {"Scale", "inverse Z (0|1)", "TextureCoord Index"}, {"100.0", "1", "0"}, 127,
                                         t))
            return;  // closed: nothing written, nothing reported
        exportMetasequoia(ctx, path, mqoOptionsFromText(t[0].c_str(), t[1].c_str(), t[2].c_str()));
        return;
    }
    case FileMergeTexCoord:
        if (!meshLoaded) return;
        if (!WinUtil::chooseOpenFile("Merge Model", WinUtil::FileFilter::XFile, path)) return;
        runRecorded("Merge TexCoord", [&] {
            bool ok = mergeTexCoords(ctx, path);  // shows "Failed to Merge" itself
            hasTangent = flags.hasTangent;
            hasSecondTexCoord = flags.hasSecondTexCoord;
            return ok;
        });
        return;
    case FileEditMaterialList: {
        if (!meshLoaded || mesh.materialCount == 0) return;
        std::vector<std::string> rows;
        for (uint32_t i = 0; i < mesh.materialCount; ++i)
            rows.push_back(i < mesh.xMaterials.size() && mesh.xMaterials[i].hasTextureFile ? mesh.xMaterials[i].textureFile
                                                                                            : std::string());
        const int k = WinUtil::runListDialog(window, "Material File List", 450, 300, rows);
        if (k < 0 || uint32_t(k) >= mesh.materialCount) return;
        std::string name;
        if (!WinUtil::runSingleTextDialog(window, "New FilePathname", 450, 76, rows[size_t(k)].c_str(),
                                          WinUtil::kPathBufferSize - 1, name))
            return;
        runRecorded("Edit MaterialList", [&] {
            // The old texture and material definition go (the undo history
            // holds references of its own to bring them back).
            plat::safeRelease(mesh.textures[size_t(k)]);
            if (mesh.usesMaterialFiles) renderSystem.applyMaterial(nullptr);
            if (size_t(k) < mesh.materialDefs.size() && mesh.materialDefs[size_t(k)]) {
                renderSystem.giveBack(mesh.materialDefs[size_t(k)]);
                mesh.materialDefs[size_t(k)] = nullptr;
            }
            if (size_t(k) < mesh.xMaterials.size()) {
                mesh.xMaterials[size_t(k)].textureFile = name;
                mesh.xMaterials[size_t(k)].hasTextureFile = !name.empty();
            }
            if (mesh.usesMaterialFiles && renderSystem.initialized() && !name.empty() &&
                size_t(k) < mesh.materialDefs.size())
                loadMaterialFile(nullptr, mesh.materialDefs[size_t(k)], renderSystem, (mesh.directory + name).c_str());
            else if (!mesh.usesMaterialFiles && device && !name.empty())
                mesh.textures[size_t(k)] = createTextureFromFile(*device, mesh.directory + name);
            return true;  // a failed load leaves the slot empty, without a message
        });
        return;
    }
    case FileLoadExtraTexture: {
        if (!meshLoaded) return;
        if (!WinUtil::chooseOpenFile("Load ExtraTexture", WinUtil::FileFilter::Texture, path)) return;
        runRecorded("Load ExtraTexture", [&] {
            plat::safeRelease(extraTexture);
            if (device) extraTexture = createTextureFromFile(*device, path);
            if (!extraTexture) showMessage("Failed to Load texture", "Failed");
            return true;  // the old texture is gone either way
        });
        return;
    }
    case FileSetGrayExtraTexture:
        if (!meshLoaded) return;
        runRecorded("Set Gray ExtraTexture", [&] {
            plat::safeRelease(extraTexture);
            if (device) extraTexture = createGreyTexture(*device);
            return true;
        });
        return;
    default:
        return;
    }
}

void AppMain::runEditCommands() {
    EditUi ui;
    ui.askParams = [this](const ParamDialogLayout& layout, std::vector<std::string>& texts) {
        return WinUtil::runParameterDialog(window, layout.caption, layout.width, layout.labelRatio, layout.labels,
                                           layout.defaults, size_t(layout.maxChars > 0 ? layout.maxChars : 0), texts);
    };
    ui.askYesNo = [](const char* text, const char* caption) { return plat::uiHost().askYesNo(text, caption); };
    for (int i = 0; i < kEditMenuItemCount; ++i) {
        // Without a mesh the item is only cleared.
        if (!takeCommand(menus.edit, i) || !meshLoaded) continue;
        LoadedMeshFlags flags{hasTangent, hasSecondTexCoord};
        EditContext ctx{mesh, meshCache, flags, showBox};
        // The [N] and [T] commands rewrite normals or tangents in place.
        const bool perVertex = i >= int(EditItem::SmoothNormal);
        runRecorded(
            kEditItemTexts[i],
            [&] {
                const bool changed = runEditCommand(EditItem(i), ctx, ui);
                hasTangent = flags.hasTangent;
                hasSecondTexCoord = flags.hasSecondTexCoord;
                return changed;
            },
            perVertex);
    }
}

const char* AppMain::helpText() {
    return "<Basic operation>\n\nMouseLeftDrag: Rotate Camera\nMouseRightDrag: Move Camera FBLR\nMouseLeft+RightDrag: "
           "Move Camera UDLR\nMouseMiddleDrag: ArcRotateMove Camera\nMouseWheel: Dolly Camera\nHoldingSpace-LeftDrag: "
           "NewSelect Vertices\nHoldingShift-LeftDrag: AddSelect Vertices\nHoldingControl-LeftDrag: NarrowDownSelect "
           "Vertices\nHoldingBackSpace-LeftDrag: TurnOffSelect Vertices\nArrowKeys: Rotate Model\n+/-: "
           "ScaleUp/ScaleDown Model\nA: Toggle AllMenus\nEsc: Exit\n\n See documentation for more information"
           "\n\n<Undo>\n\nControl+Z: Undo the last change to the mesh\nControl+Y or Control+Shift+Z: Redo";
}

std::string AppMain::materialInfoText() const {
    std::string text;
    char line[1024];
    auto append = [&](int n) {
        // snprintf cuts a longer line at 1023 characters.
        if (n < 0) return;
        text += line;
    };
    if (useStandardPipeline) {
        text = "<Standard D3D Material>\n";
        if (overrideActive) return text + "\nOverriding texture\n";
        for (uint32_t i = 0; i < mesh.materialCount; ++i) {
            const plat::MaterialColors& m = mesh.materials[i];
            const bool named = i < mesh.xMaterials.size() && mesh.xMaterials[i].hasTextureFile;
            const char* name = named ? mesh.xMaterials[i].textureFile.c_str() : "(null)";
            append(std::snprintf(line, sizeof line,
                                 "\n%u Texture(%s) Diffuse(%.3f,%.3f,%.3f) Specular(%.3f,%.3f,%.3f)+Pow(%.1f) "
                                 "Ambient(%.3f,%.3f,%.3f) Emissive(%.3f,%.3f,%.3f)\n",
                                 i, name, double(m.diffuse.r), double(m.diffuse.g), double(m.diffuse.b),
                                 double(m.specular.r), double(m.specular.g), double(m.specular.b), double(m.power),
                                 double(m.ambient.r), double(m.ambient.g), double(m.ambient.b), double(m.emissive.r),
                                 double(m.emissive.g), double(m.emissive.b)));
        }
    } else {
        text = rendererMaterialInfo(renderSystem.fixedPipeline, overrideActive, overrideMaterial, mesh.materialDefs,
                                    mesh.materialCount);
    }
    return text;
}

void AppMain::runInfoCommand(int item) {
    switch (item) {
    case InfoVersion:
        showMessage("Polymend %s\nA mesh editor and viewer for DirectX .x files.\nBuilt %s %s", "Version",
                    POLYMEND_VERSION, __DATE__, __TIME__);
        return;
    case InfoHelp:
        showMessage("%s", "Help", helpText());
        return;
    case InfoOptions: {
        std::vector<std::string> t;
        // Always offers "1.0", not the current rate.
        if (WinUtil::runParameterDialog(window, "Options", 350, 0.6f, {"Vector length rate"}, {"1.0"}, 127, t))
            vectorLengthRate = float(std::atof(t[0].c_str()));
        return;
    }
    case InfoEnvironment: {
        std::vector<std::string> rows;
        for (int i = 0; i < kEnvironmentCount; ++i) rows.push_back(environmentName(i));
        const int k = WinUtil::runListDialog(window, "Environment", 250, 300, rows);
        if (k < 0) return;
        currentEnvironment = k;
        applyEnvironment();
        // The key or click that closed the list must not count as a press here.
        std::memset(gInput.keyState, 0, sizeof gInput.keyState);
        gInput.currentKeyBuffer = 0;
        return;
    }
    case InfoMaterialInfo: {
        if (!meshLoaded) return;
        std::string text = materialInfoText();
        if (text.size() > 4095) text.resize(4095);
        showMessage("%s", "Material Info", text.c_str());
        return;
    }
    default:
        return;
    }
}
