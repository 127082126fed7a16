// The C interface between polymend-cli and its render module
// (libpolymend_render.so, loaded with dlopen; see render_module.cpp).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One `polymend-cli render` call, already checked by the tool (sizes 1..16384,
// environment 0..10, zoom positive and finite, angles in radians).
struct PolymendRenderArgs {
    const char* meshPath;  // IN.x
    const char* outPath;   // OUT.png
    int width, height;
    int environment;
    const char* viewList;  // "Surfaces,Edges,..." or null for the View menu's defaults
    float yaw, pitch, zoom;
    int renderer;              // 0 shader, 1 +QHDR, 2 fixed pipeline (SnapshotRenderer's order)
    const char* extraTexture;  // image file, or null for none
};

// Draws and writes the picture; prints its messages. Returns the process
// exit status: 0 written, 1 failed, 2 bad arguments.
typedef int (*PolymendRenderMain)(const struct PolymendRenderArgs* args);
int polymend_render_main(const struct PolymendRenderArgs* args);

// The module's file name, looked up beside the polymend-cli executable.
#define POLYMEND_RENDER_MODULE "libpolymend_render.so"

#ifdef __cplusplus
}
#endif
