// Applying an environment preset through the material renderer (the mesh is
// drawn with RenderSystem materials): fog, ambient pair and lights as the
// renderer's parameters, and the background and light shapes at the
// renderer's brightness (0.83 under +QHDR, whose material effect darkens by
// the same factor, so the background matches the shaded mesh).
#pragma once

#include "render/environment_presets.h"

class RenderSystem;
class SimpleBackground;

// The renderer must be initialised; the background's device set.
void applyEnvironmentToRenderer(RenderSystem& renderer, SimpleBackground& background, const EnvironmentPreset& preset);

// The environment through whichever path draws the mesh: the renderer's
// parameters when `renderer` is given, else the device's own lights and fog
// (SimpleBackground::applyStandard).
void applyEnvironmentToView(RenderSystem* renderer, SimpleBackground& background, const EnvironmentPreset& preset);
