/*
 * Builds the environment's background sphere and light shapes and applies a preset's fog, ambient
 * and lights to the device. applyStandard sets the device state, then calls rebuild at brightness
 * 1. rebuild releases each old mesh before building its replacement. drawBackground draws whatever
 * meshes exist, centred on the eye. The destructor runs releaseBackground.
 */
#include "simple_background.h"

#include "mesh/color.h"
#include "platform/gfx/device.h"
#include "render/background_meshes.h"

using namespace plat;

SimpleBackground::~SimpleBackground() { releaseBackground(); }

void SimpleBackground::release(std::unique_ptr<MeshBuffer>& mesh) {
    // With no device the mesh is only freed; otherwise the device's forgetMesh is called with it
    // first.
    if (mesh && device) device->forgetMesh(mesh.get());
    mesh.reset();
}

void SimpleBackground::releaseBackground() {
    release(lightShapes[0]);
    release(lightShapes[1]);
    release(backgroundMesh);
}

void SimpleBackground::rebuild(const EnvironmentPreset& p, float brightness) {
    release(backgroundMesh);
    backgroundMesh = buildBackgroundMesh(p, brightness);
    release(lightShapes[0]);
    lightShapes[0] = buildLightShape(p.light0Direction, p.light0Color, brightness);
    release(lightShapes[1]);
    // With fewer than two lights the second shape stays null after its release, and drawBackground
    // skips null shapes.
    if (p.lightCount >= 2) lightShapes[1] = buildLightShape(p.light1Direction, p.light1Color, brightness);
}

void SimpleBackground::applyStandard(const EnvironmentPreset& p) {
    if (device) {
        uint32_t fog = environmentFogColor(p);
        device->setRenderState(RenderState::FogEnable, 1);
        device->setRenderState(RenderState::RangeFogEnable, 1);
        device->setRenderState(RenderState::FogColor, fog);
        device->setRenderStateF(RenderState::FogStart, kFogStart);
        device->setRenderStateF(RenderState::FogEnd, kFogEnd);
        device->setRenderState(RenderState::Ambient,
                               scaleColor(fog, p.ambientScale, p.ambientScale, p.ambientScale, 1.0f));
        const float* dirs[2] = {p.light0Direction, p.light1Direction};
        const float* cols[2] = {p.light0Color, p.light1Color};
        for (int i = 0; i < 2; ++i) {
            // Disabling lights from lightCount upward means a one-light preset does not leave an
            // earlier preset's second light switched on.
            if (i >= p.lightCount) {
                device->lightEnable(i, false);
                continue;
            }
            Light l;
            l.diffuse = l.specular = {cols[i][0], cols[i][1], cols[i][2], 1.0f};
            // Black light ambient leaves the Ambient render state above as the only ambient term.
            l.ambient = {0, 0, 0, 1};
            l.direction = {dirs[i][0], dirs[i][1], dirs[i][2]};
            device->setLight(i, l);
            device->lightEnable(i, true);
        }
    }
    // Runs even without a device, so the meshes are built either way.
    rebuild(p, 1.0f);
}

void SimpleBackground::drawBackground(const Vec3& eye, bool showLightShapes) {
    if (!device) return;
    uint32_t z = device->getRenderState(RenderState::ZEnable);
    uint32_t lighting = device->getRenderState(RenderState::Lighting);
    // Depth test is off so the sphere never hides scene geometry; both states are restored at the
    // end.
    device->setRenderState(RenderState::ZEnable, 0);
    device->setRenderState(RenderState::Lighting, 0);
    // Centring on the eye keeps the background at a fixed distance however the camera moves.
    device->setTransform(TransformKind::World, translation(eye.x, eye.y, eye.z));
    // Clears any texture a previous draw left on stage 0.
    device->setTexture(0, nullptr);
    if (backgroundMesh) device->drawSubset(*backgroundMesh, 0);
    if (showLightShapes)
        for (auto& shape : lightShapes)
            if (shape) device->drawSubset(*shape, 0);
    device->setRenderState(RenderState::ZEnable, z);
    device->setRenderState(RenderState::Lighting, lighting);
}
