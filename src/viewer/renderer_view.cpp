// The renderer's path in scene drawing (see renderer_view.h).
#include "viewer/renderer_view.h"

#include "render/material_types.h"
#include "render/render_system.h"

std::string renderModeName(bool useStandardPipeline, const RenderSystem* renderer) {
    // The standard pipeline wins over any renderer flags. fixedPipeline is checked before qhdr, so
    // a renderer with both set reports FixedPipeline.
    if (useStandardPipeline) return "Standard FixedPipeline";
    if (renderer && renderer->fixedPipeline) return "Arkwell RenderSystem FixedPipeline";
    if (renderer && renderer->qhdr) return "Arkwell RenderSystem +QHDR";
    return "Arkwell RenderSystem";
}

std::string materialWarnings(const std::vector<MaterialData*>& definitions, const MaterialData* overrideMaterial,
                             bool overrideActive, bool hasTangent, bool hasSecondTexCoord, bool hasExtraTexture) {
    bool tangent = false, second = false, extra = false;
    // Each material ORs its type's needs into the three flags. Null materials and out-of-range
    // types add nothing.
    auto need = [&](const MaterialData* m) {
        if (!m || m->type < 0 || m->type >= kMaterialTypeCount) return;
        const MaterialType& t = MaterialTypeTable[m->type];
        tangent |= t.needsTangent;
        second |= t.needsSecondTexCoord;
        extra |= t.needsExtraTexture;
    };
    // While an override is active, the definitions are not looked at at all.
    if (overrideActive) need(overrideMaterial);
    else
        for (const MaterialData* m : definitions) need(m);
    std::string out;
    if (tangent && !hasTangent) out += " Need Tangent vectors!! ";
    if (second && !hasSecondTexCoord) out += " Need 2nd texture coords!! ";
    if (extra && !hasExtraTexture) out += " Need Extra texture!! ";
    return out;
}

MaterialData* subsetMaterial(const SceneState& s, const MaterialData* overrideMaterial, uint32_t subset) {
    // The Materials switch is checked first, so with it off even an active override draws with no
    // material. The override is then returned for every subset index.
    if (!s.view || !s.view->materials) return nullptr;
    if (s.overrideActive) return const_cast<MaterialData*>(overrideMaterial);
    if (!s.mesh || subset >= s.mesh->materialDefs.size()) return nullptr;
    return s.mesh->materialDefs[subset];
}

void attachRenderer(SceneState& s, RenderSystem& renderer, MaterialData* overrideMaterial) {
    s.modeName = renderModeName(s.useStandardPipeline, &renderer);
    if (s.mesh)
        s.warnings = materialWarnings(s.mesh->materialDefs, overrideMaterial, s.overrideActive, s.hasTangent,
                                      s.hasSecondTexCoord, s.extraTexture != nullptr);
    // The hooks capture pointers, not copies, so they see later changes to s and would dangle if
    // s, the renderer or the override went away first.
    const SceneState* state = &s;
    RenderSystem* r = &renderer;
    s.beginRendererScene = [r] {
        // This runs before drawScene's clear, so the clear lands on whatever target beginScene
        // makes current in +QHDR mode.
        if (r->shaderMode) r->setCameraPosition();
        if (r->qhdr) r->beginScene();
    };
    s.endRendererScene = [r] {
        // Without +QHDR the end hook does nothing. With it, bloom runs before the scene is
        // presented to the back buffer.
        if (!r->qhdr) return;
        r->applyBloom();
        r->presentScene();
    };
    s.drawWithRenderer = [r, state, overrideMaterial] {
        const SceneState& st = *state;
        if (!st.mesh || !st.mesh->mesh) return;
        // The subset materials are rebuilt on every draw, so toggling Materials or the override
        // takes effect without attaching again. Subsets past the definitions draw with null.
        std::vector<MaterialData*> materials(st.mesh->materialCount);
        for (uint32_t i = 0; i < st.mesh->materialCount; ++i) materials[i] = subsetMaterial(st, overrideMaterial, i);
        r->drawMesh(*st.mesh->mesh, st.worldMatrix, st.extraTexture, st.mesh->materialCount, materials.data());
    };
}
