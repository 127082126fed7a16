// See environment_renderer.h.
#include "render/environment_renderer.h"

#include "render/render_system.h"
#include "render/simple_background.h"

// Only the background receives brightness; the renderer gets the unscaled preset colours. Ambient
// is sky and ground times ambientScale with alpha forced to 1, so preset 0 (scale 1.5) gives
// (0.15, 0.18, 0.21).
void applyEnvironmentToRenderer(RenderSystem& r, SimpleBackground& background, const EnvironmentPreset& p) {
    const float brightness = r.qhdr ? kQhdrBrightness : 1.0f;
    r.setFog(kFogStart, kFogEnd, environmentFogColor(p));
    const float s = p.ambientScale;
    const float ambient[4] = {p.skyColor[0] * s, p.skyColor[1] * s, p.skyColor[2] * s, 1.0f};
    const float ambient2[4] = {p.groundColor[0] * s, p.groundColor[1] * s, p.groundColor[2] * s, 1.0f};
    r.setAmbient(ambient, ambient2);
    r.setLight(0, p.light0Color, p.light0Direction);
    if (p.lightCount >= 2) {
        r.setLight(1, p.light1Color, p.light1Direction);
    } else {
        // Light 1 is set to black instead of being skipped, so a second light from an earlier
        // two-light preset does not stay lit.
        const float black[4] = {0, 0, 0, 1}, up[3] = {0, 1, 0};
        r.setLight(1, black, up);
    }
    // The background and light shapes (light shape 1 released with one light).
    background.rebuild(p, brightness);
}

// A null renderer selects the device's own lights and fog.
void applyEnvironmentToView(RenderSystem* renderer, SimpleBackground& background, const EnvironmentPreset& preset) {
    if (renderer) applyEnvironmentToRenderer(*renderer, background, preset);
    else background.applyStandard(preset);
}
