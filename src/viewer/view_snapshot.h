// A picture of a mesh file as the view shows it, without a window: loads the
// file (with its textures, found as the viewer finds them), draws one frame with
// the view's own scene drawing on a headless device and reads it back.
//
// The frame is the one the application would draw at this size after loading
// the file, in the renderer mode asked for: its camera (eye 300 units behind
// the origin, 90-degree field of view), device defaults, environment, status
// line and font height for the width; only the model's turn, the zoom and the
// view switches differ when asked. Used by `polymend-cli render` and by the golden-image tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/image/image.h"
#include "viewer/scene_draw.h"
#include "viewer/view_switches.h"

// The material renderer's mode, as chosen at the application's first start.
// Meshes whose materials name no definition files draw the same in each.
enum class SnapshotRenderer { Shader, Qhdr, Fixed };

struct SnapshotRequest {
    std::string meshPath;     // the .x file
    std::string shownName;    // the status line's file name; empty: meshPath as given
    int width = 1024, height = 768;
    int environment = 0;      // 0..10, as the Info menu's list
    ViewSwitches view;        // default: the menu's defaults (surfaces, materials, light shape)
    float yaw = 0, pitch = 0;  // model turn in radians, as the arrow keys give
    float zoom = 1.0f;        // times the scale the load picked (keypad plus and minus)
    SnapshotRenderer renderer = SnapshotRenderer::Shader;
    std::string extraTexture;  // image file for the extra texture ("Load ExtraTexture"); empty: none
};

// The view of one loaded mesh on its own headless device, ready to draw frame
// after frame (renderSnapshot draws one; benchmarks draw many).
class HeadlessView {
public:
    HeadlessView();
    ~HeadlessView();
    HeadlessView(const HeadlessView&) = delete;
    HeadlessView& operator=(const HeadlessView&) = delete;

    // Creates the device (with `params`' switches; its size comes from the
    // request), the font, the material renderer, camera, environment, and
    // loads the mesh (material definition files through the renderer). False with
    // a reason in *error; loading messages go to `messages` (may be null).
    bool open(const SnapshotRequest& request, std::string* error, std::vector<std::string>* messages = nullptr,
              const plat::DeviceParams& params = plat::DeviceParams());
    // What drawFrame draws; change the switches or the world matrix between frames.
    SceneState& scene();
    plat::GfxDevice& device();
    // One whole frame (drawScene, present).
    plat::GfxResult drawFrame();
    // The frame drawn last, opaque.
    bool read(plat::Image* out);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Loading messages the application would show in message boxes go to
// `messages` (may be null). False with a reason in *error when the file cannot
// be loaded, the size is outside 1..16384, or no headless device exists here.
bool renderSnapshot(const SnapshotRequest& request, plat::Image* out, std::string* error,
                    std::vector<std::string>* messages = nullptr);

// Parses a comma-separated list of view switch names ("Axis", "LightShape",
// "Vertices", "Edges", "HiddenEdges", "Surfaces", "Materials", "Normals",
// "Tangents"; case-insensitive) into switches that are on exactly for the names
// listed. False with the unknown name in *bad.
bool parseViewSwitches(const std::string& list, ViewSwitches* out, std::string* bad);
