// Effect: GLSL programs with named techniques and passes, typed parameters
// kept on the CPU, and per-pass render states, in the manner of an effect
// framework (set parameters, choose a technique, begin, begin a pass, draw,
// end the pass, end).
//
// A source (EffectSource) lists its parameters with their types and element
// counts, and its techniques; each pass names a vertex and a fragment body
// (GLSL 3.30 without #version) and the render states the pass sets when it
// begins. A `common` text goes before both bodies; `vertexCommon` and
// `fragmentCommon` before one of them. Every vertex body writes its clip
// position through pmClip(clip) (the application's left-handed clip space,
// depth 0..1, converted to the device's conventions with the same half-pixel
// shift as fixed-function draws); every fragment body writes `pmColor`.
// Vertex inputs, by name: aPosition, aNormal, aColor, aTex0, aTex1, aTangent.
//
// Parameter values live in the effect and are sent to a pass's program when
// it draws (only those that changed since that program last drew). Matrices
// follow the application's row-vector convention: in GLSL, M * v is the
// row-vector product v M (set with setMatrix), and setMatrixTranspose stores
// the transpose. A texture parameter names its sampler uniform; its sampler
// reads linear, mip-mapped, wrapped. Handles are small integers, -1 for a
// name the effect lacks (every setter ignores -1). "name[i]" is the handle of
// element i of an array parameter.
//
// Fog: while the device's FogEnable render state is set, a pass's colour is
// blended toward FogColor by the factor the vertex body writes to `pmFog`
// (1 = no fog), as hardware fog does after the pixel stage.
//
// Draws go through the device (its targets, viewport, depth, cull and blend
// states); the pass program replaces the fixed-function one for those draws
// only. Inside a frame digest (GfxDevice::beginDigest) a draw folds the pass,
// the parameter values and the textures (address and revision) into the
// digest besides what the device folds. Lost device: GL programs survive an injected loss; onLostDevice and
// onResetDevice exist for callers that follow the effect protocol and only
// forget what was last sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/device.h"

namespace plat {

class MeshBuffer;

enum class EffectParamType : int { Float, Int, Vector, Matrix, Texture };

struct EffectParamDesc {
    std::string name;
    EffectParamType type = EffectParamType::Float;
    int count = 1;        // array elements (1 for a single value)
    std::string sampler;  // Texture: the sampler2D uniform that reads it
    uint32_t address = AddressWrap;  // Texture: AddressWrap or AddressClamp
    uint32_t filter = FilterLinear;  // Texture: FilterLinear or FilterPoint (no mips with Point)
};

struct EffectPassDesc {
    std::string name;
    std::string vertex;    // GLSL body with main()
    std::string fragment;  // GLSL body with main()
    std::vector<std::pair<RenderState, uint32_t>> states;  // set on the device at beginPass
};

struct EffectTechniqueDesc {
    std::string name;
    std::vector<EffectPassDesc> passes;
};

struct EffectSource {
    std::string common, vertexCommon, fragmentCommon;
    std::vector<EffectParamDesc> params;
    std::vector<EffectTechniqueDesc> techniques;
};

class Effect {
public:
    // Compiles and links every pass; null with the compiler's messages (pass
    // named) in *error when one fails, or when the device is null.
    static std::unique_ptr<Effect> create(GfxDevice* device, const EffectSource& source, std::string* error);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    int parameter(const std::string& name) const;
    int technique(const std::string& name) const;
    int passCount(int technique) const;

    void setFloat(int handle, float v);
    void setInt(int handle, int v);
    // n floats (1..4) into one vector element; the rest of the element stays.
    void setVector(int handle, const float* v, int n);
    // n elements of a float array from the handle's element on (more are cut).
    void setFloatArray(int handle, const float* v, int n);
    void setMatrix(int handle, const Mat4& m);
    void setMatrixTranspose(int handle, const Mat4& m);
    // The effect holds no reference: the caller keeps the texture alive while set.
    void setTexture(int handle, Texture* texture);
    // Values as stored (tests): up to 16 floats of the handle's element.
    const float* value(int handle) const;
    Texture* texture(int handle) const;

    void setTechnique(int technique);
    int currentTechnique() const { return technique_; }
    // Number of passes of the current technique in *passes; false without one.
    bool begin(uint32_t* passes);
    // Sets the pass's render states; false for a pass the technique lacks.
    bool beginPass(uint32_t pass);
    void endPass();
    void end();

    // Draw with the pass begun (ignored outside a pass): a subset of a mesh
    // (its tangent element feeds aTangent), or immediate vertices as
    // GfxDevice::drawUser in the device's current vertex format.
    void drawSubset(const MeshBuffer& mesh, uint32_t subset);
    void drawUser(Primitive type, uint32_t primitiveCount, const void* vertices, uint32_t stride = 0);

    void onLostDevice();
    void onResetDevice();

    struct Impl;

private:
    Effect();
    std::unique_ptr<Impl> impl_;
    int technique_ = -1;
};

}  // namespace plat
