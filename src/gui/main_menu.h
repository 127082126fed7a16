// The menu bar: four in-view menus ("File", "Edit", "View", "Info") side by side
// along the bottom of the view, their item texts, the View switches' defaults,
// the key that opens and closes all menus, and the per-frame dispatcher.
//
// Items of File, Edit and Info are commands: a click toggles the item and the
// dispatcher clears it again in the same frame before running the command.
// Items of View are switches whose `toggled` is their state.
#pragma once

#include <functional>

#include "edit/edit_commands.h"
#include "gui/gui_widgets.h"
#include "viewer/view_switches.h"

enum FileItem { FileNew, FileLoad, FileSave, FileExportMqo, FileMergeTexCoord, FileEditMaterialList,
                FileLoadExtraTexture, FileSetGrayExtraTexture, kFileItemCount };
enum ViewItem { ViewAxis, ViewLightShape, ViewVertices, ViewEdges, ViewHiddenEdges, ViewSurfaces, ViewMaterials,
                ViewNormals, ViewTangents, kViewItemCount };
enum InfoItem { InfoVersion, InfoHelp, InfoOptions, InfoEnvironment, InfoMaterialInfo, kInfoItemCount };
constexpr int kEditMenuItemCount = kEditItemCount;  // texts: kEditItemTexts (edit/edit_commands.h)

extern const char* const kFileItemTexts[kFileItemCount];
extern const char* const kViewItemTexts[kViewItemCount];
extern const char* const kInfoItemTexts[kInfoItemCount];

struct MainMenu {
    MenuObj file, edit, view, info;  // in this order everywhere (update, dispatch, draw)
    MenuObj* all[4] = {&file, &edit, &view, &info};
};

// Builds the four menus for a view clientWidth x clientHeight with the given
// font height: width a = (W - 50) / 4 (integer), x = 10, a + 20, 2a + 30, 3a + 40,
// speed 0.3, row margin 10; item texts set; View switches at their defaults
// (LightShape, Surfaces, Materials on) with their colours.
void buildMainMenu(MainMenu& menu, int clientWidth, int clientHeight, int fontHeight);

// The "A" key: opens all four menus when none is open, otherwise closes all.
void toggleAllMenus(MainMenu& menu);

// Sets a View switch and its colour (for start-up defaults and tests).
void setViewSwitch(MainMenu& menu, int item, bool on);
// The View menu's switches as the scene drawing reads them.
ViewSwitches viewSwitchesOf(const MainMenu& menu);

// True when command item `index` of `m` was clicked; clears it (toggled off,
// untoggled colour) either way.
bool takeCommand(MenuObj& m, int index);

// One frame of the menu bar: updates File, Edit, View and Info with the mouse,
// then runs the clicked File items in order (fileCommand(index)), then
// runEditCommands (which takes the Edit items itself), then the clicked Info
// items in order (infoCommand(index)).
void dispatchMenus(MainMenu& menu, const GuiInput& in, const std::function<void(int)>& fileCommand,
                   const std::function<void()>& runEditCommands, const std::function<void(int)>& infoCommand);

// Draws the four menus, File first, Info on top.
void drawMenus(MainMenu& menu, const GuiCanvas& canvas);
