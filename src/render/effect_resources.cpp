// The embedded effects (see effect_resources.h). The GLSL text lives in
// render/effects/ as raw string literals; this file assembles the techniques.
#include "render/effect_resources.h"

#include <string>
#include <utility>
#include <vector>

namespace {

#include "render/effects/material_effect.glsl.inc"
#include "render/effects/screen_effect.glsl.inc"

using plat::EffectParamDesc;
using plat::EffectParamType;

// Fields not set here keep their EffectParamDesc defaults, such as the address mode that
// screenEffect overrides afterwards. sampler names the sampler bound to a Texture parameter and
// stays empty for the rest.
EffectParamDesc param(const char* name, EffectParamType type, int count = 1, const char* sampler = "") {
    EffectParamDesc d;
    d.name = name;
    d.type = type;
    d.count = count;
    d.sampler = sampler;
    return d;
}

// qhdr only changes the pmOutputRate constant appended to the fragment text. Every material pass
// multiplies shade() by it, so a shaded colour of (1, 0.5, 0, 1) leaves as (0.83, 0.415, 0, 1)
// under +QHDR and unchanged otherwise.
void materialEffect(bool qhdr, plat::EffectSource* out) {
    out->common = kMaterialCommon;
    out->vertexCommon = kMaterialVertexCommon;
    out->fragmentCommon = std::string(kMaterialFragmentCommon) +
                          (qhdr ? "const vec4 pmOutputRate = vec4(0.83, 0.83, 0.83, 1.0);\n"
                                : "const vec4 pmOutputRate = vec4(1.0);\n");
    using T = EffectParamType;
    out->params = {
        param("g_MatWorld", T::Matrix, 4),
        param("g_MatWIT", T::Matrix, 4),
        param("g_MatWVP", T::Matrix, 4),
        param("g_TransformBlend", T::Int),
        param("g_CamPos", T::Vector),
        param("g_FogStart", T::Float),
        param("g_FogInvDist", T::Float),
        param("g_Specular", T::Vector),
        param("g_LightAmbient", T::Vector),
        param("g_LightAmbient2", T::Vector),
        param("g_LightDirR", T::Vector, 2),
        param("g_LightColor", T::Vector, 2),
        param("g_LightRim", T::Vector),
        param("g_GPV", T::Float),
        param("g_OutputColorRate", T::Vector),
        param("g_TexDiffuse", T::Texture, 1, "g_SampDiffuse"),
        param("g_TexNormal", T::Texture, 1, "g_SampNormal"),
        param("g_TexSpecular", T::Texture, 1, "g_SampSpecular"),
        param("g_TexEmissive", T::Texture, 1, "g_SampEmissive"),
        param("g_TexExtra", T::Texture, 1, "g_SampExtra"),
    };
    // Starting from an empty list puts T_Dummy first, ahead of the kMaterialTechniques entries in
    // table order.
    out->techniques.clear();
    plat::EffectTechniqueDesc dummy;
    dummy.name = "T_Dummy";
    // T_Dummy's single pass writes black through the plain vertex shader and sets no render
    // states.
    dummy.passes.push_back({"P0", kVsPlain, "void pmMain() { pmColor = vec4(0.0); }\n", {}});
    out->techniques.push_back(dummy);
    for (const auto& t : kMaterialTechniques) {
        plat::EffectTechniqueDesc d;
        d.name = t.name;
        // Each pixel text must define shade(), because the appended pmMain calls it before scaling
        // by pmOutputRate.
        d.passes.push_back({"P0", t.vertex, std::string(t.pixel) + "void pmMain() { pmColor = shade() * pmOutputRate; }\n", {}});
        out->techniques.push_back(std::move(d));
    }
}

void screenEffect(plat::EffectSource* out) {
    using T = EffectParamType;
    using plat::RenderState;
    out->common = kScreenCommon;
    out->fragmentCommon = kScreenFragmentCommon;
    out->params = {
        param("g_PixelSize", T::Vector),
        param("g_BlurWeights", T::Float, 9),
        param("g_BlurOffset", T::Vector),
        param("g_GPV", T::Float),
        param("g_TexMain", T::Texture, 1, "g_SampMain"),
        param("g_TexSub", T::Texture, 1, "g_SampSub"),
    };
    // Blurs reach past the image's edge: the edge texels repeat there.
    out->params[4].address = plat::AddressClamp;
    // Indices 4 and 5 are g_TexMain and g_TexSub in the list above, so reordering that list would
    // clamp other parameters instead.
    out->params[5].address = plat::AddressClamp;
    // Full-view quads read images, never the scene's depth (the half targets
    // share the scene's depth surface).
    const std::vector<std::pair<RenderState, uint32_t>> noDepth = {{RenderState::ZEnable, 0},
                                                                   {RenderState::ZWriteEnable, 0},
                                                                   {RenderState::CullMode, plat::CullNone}};
    // Passes of one technique must be adjacent in kScreenPasses. A new technique starts whenever
    // the name differs from the last one, so an order such as A, B, A would give two techniques
    // named A.
    for (const auto& p : kScreenPasses) {
        if (out->techniques.empty() || out->techniques.back().name != p.technique) {
            plat::EffectTechniqueDesc t;
            t.name = p.technique;
            out->techniques.push_back(t);
        }
        // Every screen pass starts from the noDepth states, and the T_QHDR passes append their
        // blend states after them.
        plat::EffectPassDesc pass{p.pass, kScreenVertex, p.body, noDepth};
        std::string name = p.technique;
        // Source alpha weighting gives src * a + dest * (1 - a).
        if (name == "T_QHDR" && pass.name == "P0") {
            pass.states.push_back({RenderState::SrcBlend, plat::BlendSrcAlpha});
            pass.states.push_back({RenderState::DestBlend, plat::BlendInvSrcAlpha});
            pass.states.push_back({RenderState::BlendOp, plat::BlendOpAdd});
        }
        // Only DestBlend is set here, so this pass adds onto what the target already holds instead
        // of replacing it.
        if (name == "T_QHDR" && pass.name == "P4") pass.states.push_back({RenderState::DestBlend, plat::BlendOne});
        out->techniques.back().passes.push_back(std::move(pass));
    }
}

}  // namespace

// The reset comes before the switch, so an unknown id returns false with *out empty rather than
// holding the caller's earlier contents.
bool loadEffectResource(int id, plat::EffectSource* out) {
    if (!out) return false;
    *out = plat::EffectSource();
    switch (id) {
        case kMaterialEffectResource: materialEffect(false, out); return true;
        case kMaterialEffectQhdrResource: materialEffect(true, out); return true;
        case kScreenEffectResource: screenEffect(out); return true;
        default: return false;
    }
}
