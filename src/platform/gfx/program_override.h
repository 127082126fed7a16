// A caller's program in place of the fixed-function one (internal to
// src/platform/gfx). While an override is set for a device, its mesh and
// immediate draws call use() where they would bind the fixed-function program:
// after the device's states are applied and the vertex array is bound, so the
// override binds its program, its textures and uniforms, and the draw proceeds.
// The effect (effect.cpp) sets it around its own draws only.
#pragma once

#include "device_impl.h"

namespace plat {

// Per-vertex tangent of a mesh's declaration (TANGENT 0), besides the
// locations of device_impl.h.
constexpr GLuint kAttrTangent = 5;

struct ProgramOverride {
    virtual ~ProgramOverride() = default;
    // Binds the program for this draw; false skips the draw.
    virtual bool use(GfxDevice::Impl& device, bool preTransformed) = 0;
};

// The override in force for `device`, or null.
ProgramOverride* programOverride(const GfxDevice::Impl& device);
// Sets (or with null clears) the override of `device`. One at a time.
void setProgramOverride(GfxDevice::Impl* device, ProgramOverride* program);

}  // namespace plat
