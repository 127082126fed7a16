// SimpleBackground: the environment's background sphere and light shapes, and
// applying an environment preset to the fixed-function device state.
//
// The meshes are rebuilt on every applyEnvironment and live in managed memory, so
// they survive a device reset; lights, fog and ambient are device state and are
// applied again after a reset.
#pragma once

#include <memory>

#include "platform/gfx/math3d.h"
#include "platform/mesh/mesh_buffer.h"
#include "render/environment_presets.h"

namespace plat {
class GfxDevice;
}

constexpr float kFogStart = 500.0f, kFogEnd = 1900.0f;
constexpr float kQhdrBrightness = 0.83f;

class SimpleBackground {
public:
    virtual ~SimpleBackground();

    // The device the meshes are drawn with; set before applyEnvironment.
    plat::GfxDevice* device = nullptr;
    std::unique_ptr<plat::MeshBuffer> backgroundMesh;
    std::unique_ptr<plat::MeshBuffer> lightShapes[2];

    // Applies the preset on the plain fixed-function path: fog, ambient and lights
    // on the device, background and light shapes at full brightness.
    void applyStandard(const EnvironmentPreset& preset);
    // Rebuilds the meshes only (for a renderer that sets fog, ambient and lights
    // itself), at the given brightness.
    void rebuild(const EnvironmentPreset& preset, float brightness);

    // Draws the background (and the light shapes) centred on the eye, without depth
    // test or lighting; restores those two states.
    void drawBackground(const plat::Vec3& eye, bool showLightShapes);
    // Releases the light shapes, then the background.
    void releaseBackground();

private:
    void release(std::unique_ptr<plat::MeshBuffer>& mesh);
};
