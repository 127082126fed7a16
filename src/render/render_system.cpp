// The renderer: start-up and shutdown, transforms, lights, ambient, fog,
// applyMaterial and the subset draw sequence, in fixed-pipeline and shader
// mode, and the device lost / reset handlers.
//
// Shader mode draws each subset with one technique of the material effect
// (effect_resources.h), chosen by the material's type. A material's constants
// and maps are uploaded when a subset's material differs from the last one
// applied, or when something they depend on changed (forceMaterialApply:
// setAmbient, because the ambient uploads are the material's ambient factor
// times the environment's colours).
#include "render/render_system.h"

#include <cmath>

#include "frame/messages.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "render/device_texture_maker.h"
#include "render/effect_resources.h"
#include "viewer/camera.h"

namespace {

// Fills `out` with an effect's parameter handles and the techniques of the
// material types, in table order.
void lookUpHandles(plat::Effect& e, RenderSystem::Handles* h, int* techniques) {
    // Builds an array element name: at("g_MatWorld", 2) asks for "g_MatWorld[2]". All four matrix
    // elements get handles, though setWorldMatrix uploads only element 0.
    auto at = [&](const char* base, int i) { return e.parameter(std::string(base) + "[" + std::to_string(i) + "]"); };
    for (int i = 0; i < 4; ++i) {
        h->matWorld[i] = at("g_MatWorld", i);
        h->matWIT[i] = at("g_MatWIT", i);
        h->matWVP[i] = at("g_MatWVP", i);
    }
    h->transformBlend = e.parameter("g_TransformBlend");
    h->camPos = e.parameter("g_CamPos");
    h->fogStart = e.parameter("g_FogStart");
    h->fogInvDist = e.parameter("g_FogInvDist");
    h->specular = e.parameter("g_Specular");
    h->lightAmbient = e.parameter("g_LightAmbient");
    h->lightAmbient2 = e.parameter("g_LightAmbient2");
    for (int i = 0; i < 2; ++i) {
        h->lightDirR[i] = at("g_LightDirR", i);
        h->lightColor[i] = at("g_LightColor", i);
    }
    h->texDiffuse = e.parameter("g_TexDiffuse");
    h->texNormal = e.parameter("g_TexNormal");
    h->texSpecular = e.parameter("g_TexSpecular");
    h->texEmissive = e.parameter("g_TexEmissive");
    h->texExtra = e.parameter("g_TexExtra");
    h->lightRim = e.parameter("g_LightRim");
    h->gpv = e.parameter("g_GPV");
    h->outputColorRate = e.parameter("g_OutputColorRate");
    // techniques[i] belongs to table row i, and techniqueFor indexes it by a material's type, so
    // this loop must keep table order.
    for (int i = 0; i < kMaterialTypeCount; ++i) techniques[i] = e.technique(MaterialTypeTable[i].technique);
}

}  // namespace

// Every failure after the device is stored ends here: shutdown frees what was made and sets device
// back to null, so initialize can be tried again.
bool RenderSystem::failInitialize() {
    shutdown();
    return false;
}

bool RenderSystem::initialize(bool fixedPipelineMode, plat::GfxDevice* dev, int width, int height,
                              MessageOutputInterface* sink) {
    // Refuses a null device, and refuses a second initialize while a device is held.
    if (device || !dev) return false;
    qhdr = useQhdr && !fixedPipelineMode;
    device = dev;
    viewWidth = float(width);
    viewHeight = float(height);
    fixedPipeline = fixedPipelineMode;
    shaderMode = !fixedPipelineMode;
    // One pixel in view units: a width of 800 gives 0.00125.
    pixelSize[0] = 1.0f / viewWidth;
    pixelSize[1] = 1.0f / viewHeight;
    // A maker set beforehand is kept. Otherwise one is made over the device and owned here, and
    // shutdown clears textureMaker only when it is that owned one.
    if (!textureMaker) {
        ownTextureMaker_ = std::make_unique<DeviceTextureMaker>(*dev);
        textureMaker = ownTextureMaker_.get();
    }

    if (shaderMode) {
        // capsForTest, when set, replaces a default-constructed ShaderCaps. Versions are packed
        // major and minor, so 0x200 is 2.0 and 0x101 is 1.1, as the messages say. Software vertex
        // processing lifts only the vertex shader check.
        ShaderCaps caps = capsForTest ? *capsForTest : ShaderCaps{};
        if (caps.pixelShaderVersion < 0x200) {
            if (sink) sink->output("Device is not supported: PixelShader 2.0");
            return failInitialize();
        }
        if (!caps.softwareVertexProcessing && caps.vertexShaderVersion < 0x101) {
            if (sink) sink->output("Device is not supported: VertexShader 1.1");
            return failInitialize();
        }
        plat::EffectSource source;
        int id = qhdr ? kMaterialEffectQhdrResource : kMaterialEffectResource;
        bool found = effectSourceForTest ? effectSourceForTest(id, &source) : loadEffectResource(id, &source);
        std::string log;
        // When no source is found, no effect is attempted, so log stays empty and the short
        // message is sent.
        std::unique_ptr<plat::Effect> effect = found ? plat::Effect::create(dev, source, &log) : nullptr;
        if (!effect) {
            if (sink) {
                if (!log.empty()) sink->outputf("Failed to Create Material Shader\n\n%s", log.c_str());
                else sink->output("Failed to Create Material Shader");
            }
            return failInitialize();
        }
        // The effect is owned through this raw pointer from here on; shutdown deletes it,
        // including when createScreenEffect below fails.
        materialEffect = effect.release();
        lookUpHandles(*materialEffect, &handles, techniques);
        if (qhdr && !createScreenEffect(sink)) return failInitialize();
    }

    if (!createDefaultTextures()) {
        if (sink) sink->output("Failed to CreateDefaultTextures");
        return failInitialize();
    }

    // Built-in materials; neither is pooled.
    defaultMaterial = MaterialData();
    // This material stands in for any null or out-of-range material in applyMaterial and
    // techniqueFor. It takes the pooled default diffuse below, which is why the default textures
    // must exist first.
    defaultMaterial.type = findMaterialType("StdSimple");
    defaultMaterial.ambient = 0.7f;
    defaultMaterial.specular[0] = defaultMaterial.specular[1] = defaultMaterial.specular[2] = 0.25f;
    defaultMaterial.specularPower = 16;
    defaultMaterial.gpv = 0;
    // The built-in material holds the pooled texture without being pooled itself; shutdown only
    // clears the struct and leaves the release to the pool clear.
    defaultMaterial.diffuseMap = texturePool.acquire(kDefaultDiffuseKey);
    defaultMaterial.owner = this;
    if (fixedPipeline) buildFixedMaterial(defaultMaterial);
    plainMaterial = MaterialData();
    // Its line-feed name cannot come from a file. The row is unlit, so in fixed-pipeline mode
    // applyMaterial switches lighting off for it.
    plainMaterial.type = findMaterialType("\n_PlainOCR");
    plainMaterial.ambient = 0;
    plainMaterial.specularPower = 1;
    plainMaterial.owner = this;
    if (fixedPipeline) {
        // Built by hand because buildFixedMaterial starts from a white diffuse; here every colour
        // is black and power is 1.
        plainMaterial.fixedMaterial = new plat::Material();
        plat::Material& m = *plainMaterial.fixedMaterial;
        m.diffuse = m.ambient = m.specular = plat::Color4{0, 0, 0, 1};
        m.emissive = plat::Color4{0, 0, 0, 1};
        m.power = 1;
    }

    const float black[4] = {0, 0, 0, 1}, down[3] = {0, -1, 0};
    setLight(0, black, down);
    setLight(1, black, down);
    if (fixedPipeline) {
        device->lightEnable(0, true);
        device->lightEnable(1, true);
        // 0 means device lighting is on and 1 means off. applyMaterial flips the render state only
        // when a type's lit flag disagrees with it, and applyFixedDeviceStates restores lighting
        // from this value.
        fixedLighting = 0;
        applyFixedDeviceStates();
    }
    camera = nullptr;
    currentMaterial = nullptr;
    forceMaterialApply = false;
    // Ambient starts black with alpha 1, so until setAmbient runs the shader ambient uploads carry
    // only the material factor, in alpha.
    for (int i = 0; i < 3; ++i) ambientColor[i] = ambientColor2[i] = 0;
    ambientColor[3] = ambientColor2[3] = 1;
    return true;
}

// Sets the states fixed-pipeline drawing relies on: lighting from fixedLighting, specular on, and
// stage 1 prepared to combine its texture with the current colour but left disabled until
// applyMaterial enables it. Runs at start-up and after each reset.
void RenderSystem::applyFixedDeviceStates() {
    using plat::RenderState;
    device->setRenderState(RenderState::Lighting, fixedLighting != 1);
    device->setRenderState(RenderState::SpecularEnable, 1);
    device->setStageState(1, plat::StageState::ColorOp, plat::OpDisable);
    device->setStageState(1, plat::StageState::ColorArg1, plat::ArgTexture);
    device->setStageState(1, plat::StageState::ColorArg2, plat::ArgCurrent);
    device->setStageState(1, plat::StageState::AlphaOp, plat::OpDisable);
    device->setSamplerState(1, plat::SamplerState::MagFilter, plat::FilterLinear);
    device->setSamplerState(1, plat::SamplerState::MinFilter, plat::FilterLinear);
    device->setSamplerState(1, plat::SamplerState::MipFilter, plat::FilterLinear);
}

// The fixedMaterial objects are deleted before the structs are cleared, because clearing drops the
// only pointers to them. Both stages are unbound before the pools release their textures.
void RenderSystem::shutdown() {
    // The built-in materials hold a default texture the pool clear releases.
    delete defaultMaterial.fixedMaterial;
    delete plainMaterial.fixedMaterial;
    defaultMaterial = MaterialData();
    plainMaterial = MaterialData();
    if (device) {
        device->setTexture(0, nullptr);
        device->setTexture(1, nullptr);
    }
    shutdownPools();
    releaseRenderTargets();
    delete screenEffect;
    screenEffect = nullptr;
    screenHandles = ScreenHandles{};
    delete materialEffect;
    materialEffect = nullptr;
    handles = Handles{};
    currentMaterial = nullptr;
    if (textureMaker == ownTextureMaker_.get()) textureMaker = nullptr;
    ownTextureMaker_.reset();
    // With device null, the drawing, transform, fog and device-handler methods return early, and
    // initialize accepts a new device.
    device = nullptr;
}

// Shader mode uploads three matrices: the world matrix, its inverse transposed for normals
// (identity when the world has no inverse), and world times view times projection. The camera is
// read as it is now, so it must be set first.
void RenderSystem::setWorldMatrix(const plat::Mat4& world) {
    if (!device) return;
    if (fixedPipeline) {
        device->setTransform(plat::TransformKind::World, world);
        return;
    }
    if (!materialEffect) return;
    materialEffect->setMatrix(handles.matWorld[0], world);
    plat::Mat4 inv;
    if (!plat::inverse(world, &inv)) inv = plat::Mat4{};
    materialEffect->setMatrixTranspose(handles.matWIT[0], inv);
    plat::Mat4 vp = camera ? plat::multiply(camera->viewMatrix, camera->projectionMatrix) : plat::Mat4{};
    materialEffect->setMatrix(handles.matWVP[0], plat::multiply(world, vp));
}

void RenderSystem::setCameraPosition() {
    if (!device || !shaderMode || !materialEffect || !camera) return;
    const float eye[3] = {camera->eyePosition.x, camera->eyePosition.y, camera->eyePosition.z};
    materialEffect->setVector(handles.camPos, eye, 3);
}

void RenderSystem::setLight(int index, const float colour[4], const float direction[3]) {
    if (index < 0 || index > 1 || !colour || !direction) return;
    // The shader gets the normalised direction towards the light: (0, -2, 0) is stored as (0, 1,
    // 0). The stored values are kept even when there is no device.
    plat::Vec3 rev = plat::normalize(plat::Vec3{-direction[0], -direction[1], -direction[2]});
    lightDirReversed[index][0] = rev.x, lightDirReversed[index][1] = rev.y, lightDirReversed[index][2] = rev.z;
    for (int c = 0; c < 4; ++c) lightColor[index][c] = colour[c];
    if (!device) return;
    if (shaderMode) {
        if (!materialEffect) return;
        materialEffect->setVector(handles.lightDirR[index], lightDirReversed[index], 3);
        materialEffect->setVector(handles.lightColor[index], colour, 4);
        return;
    }
    // Fixed mode gets the direction as given, the colour as both diffuse and specular, and no
    // light ambient; ambient comes from the render state that setAmbient sets.
    plat::Light l;
    l.diffuse = l.specular = plat::Color4{colour[0], colour[1], colour[2], colour[3]};
    l.ambient = plat::Color4{0, 0, 0, 1};
    l.direction = plat::Vec3{direction[0], direction[1], direction[2]};
    device->setLight(index, l);
}

void RenderSystem::setAmbient(const float ambient[4], const float ambient2[4]) {
    if (!ambient || !ambient2) return;
    forceMaterialApply = true;
    if (fixedPipeline) {
        // Fixed mode has one ambient colour, the mean of the two; ambientColor is left unchanged
        // here.
        if (device)
            device->setRenderState(plat::RenderState::Ambient,
                                   plat::packArgb((ambient[0] + ambient2[0]) / 2, (ambient[1] + ambient2[1]) / 2,
                                                  (ambient[2] + ambient2[2]) / 2, (ambient[3] + ambient2[3]) / 2));
        return;
    }
    for (int c = 0; c < 4; ++c) ambientColor[c] = ambient[c], ambientColor2[c] = ambient2[c];
    float m[3];
    for (int c = 0; c < 3; ++c) m[c] = (ambient[c] + ambient2[c]) / 2;
    // The rim is the mean ambient lifted by half its grey level: means (0.2, 0.4, 0.6) give a =
    // 0.2 and rim (0.4, 0.6, 0.8).
    float a = (m[0] + m[1] + m[2]) / 3 * 0.5f;
    const float rim[3] = {m[0] + a, m[1] + a, m[2] + a};
    if (materialEffect) materialEffect->setVector(handles.lightRim, rim, 3);
}

void RenderSystem::setFog(float start, float end, uint32_t colour) {
    if (!device) return;
    using plat::RenderState;
    device->setRenderState(RenderState::FogEnable, 1);
    device->setRenderState(RenderState::RangeFogEnable, 1);
    device->setRenderState(RenderState::FogColor, colour);
    device->setRenderStateF(RenderState::FogStart, start);
    device->setRenderStateF(RenderState::FogEnd, end);
    if (shaderMode && materialEffect) {
        materialEffect->setFloat(handles.fogStart, start);
        // Reciprocal of the fog range: start 10 and end 110 give 0.01.
        materialEffect->setFloat(handles.fogInvDist, 1.0f / (end - start));
    }
}

void RenderSystem::applyMaterial(MaterialData* m) {
    if (!m || m->type < 0 || m->type >= kMaterialTypeCount) m = &defaultMaterial;
    // Only shader mode skips a repeat of the last material; fixed mode sets its states for every
    // subset.
    if (shaderMode && m == currentMaterial && !forceMaterialApply) return;
    forceMaterialApply = false;
    currentMaterial = m;
    if (!device || m->type < 0) return;  // not initialised: nothing to prepare
    const MaterialType& r = MaterialTypeTable[m->type];
    if (fixedPipeline) {
        device->setTexture(0, m->diffuseMap);
        if (m->fixedMaterial) device->setMaterial(*m->fixedMaterial);
        device->setStageState(1, plat::StageState::ColorOp, r.needsExtraTexture ? plat::OpModulate2x : plat::OpDisable);
        if (r.lit && fixedLighting == 1) {
            device->setRenderState(plat::RenderState::Lighting, 1);
            fixedLighting = 0;
        } else if (!r.lit && fixedLighting == 0) {
            device->setRenderState(plat::RenderState::Lighting, 0);
            fixedLighting = 1;
        }
        return;
    }
    if (!materialEffect) return;
    ++materialUploads;
    plat::Effect& e = *materialEffect;
    e.setTexture(handles.texDiffuse, m->diffuseMap);
    if (r.usesNormalMap) e.setTexture(handles.texNormal, m->normalMap);
    if (r.usesSpecularMap) e.setTexture(handles.texSpecular, m->specularMap);
    if (r.usesEmissiveMap) e.setTexture(handles.texEmissive, m->emissiveMap);
    if (!r.usesSpecularMap) e.setVector(handles.specular, m->specular, 4);  // specular rgb, then specularPower
    if (r.usesGpv) e.setFloat(handles.gpv, m->gpv);
    float a[4], a2[4];
    // Factor times each environment colour, alpha included: factor 0.7 with (0.4, 0.4, 0.4, 1)
    // gives (0.28, 0.28, 0.28, 0.7).
    for (int c = 0; c < 4; ++c) a[c] = m->ambient * ambientColor[c], a2[c] = m->ambient * ambientColor2[c];
    e.setVector(handles.lightAmbient, a, 4);
    e.setVector(handles.lightAmbient2, a2, 4);
}

// Uses the same fallback as applyMaterial; returns -1 when even the default material has no valid
// type, as before initialize.
int RenderSystem::techniqueFor(const MaterialData* m) const {
    if (!m || m->type < 0 || m->type >= kMaterialTypeCount) m = &defaultMaterial;
    if (m->type < 0 || m->type >= kMaterialTypeCount) return -1;
    return techniques[m->type];
}

// Uploads the world matrix and the extra texture once, then applies and draws each subset. A
// non-null materials must hold subsetCount entries; null draws every subset with the default
// material.
void RenderSystem::drawMesh(const plat::MeshBuffer& mesh, const plat::Mat4& world, plat::Texture* extraTexture,
                            uint32_t subsetCount, MaterialData* const* materials) {
    if (!device) return;
    setWorldMatrix(world);
    if (shaderMode) {
        if (materialEffect) materialEffect->setTexture(handles.texExtra, extraTexture);
    } else {
        device->setTexture(1, extraTexture);
    }
    for (uint32_t i = 0; i < subsetCount; ++i) {
        applyMaterial(materials ? materials[i] : nullptr);
        if (fixedPipeline) {
            device->drawSubset(mesh, i);
            continue;
        }
        if (!materialEffect) continue;
        plat::Effect& e = *materialEffect;
        // currentMaterial is what applyMaterial just resolved, so the technique follows the same
        // fallback.
        e.setTechnique(techniqueFor(currentMaterial));
        uint32_t passes = 0;
        // A subset is skipped when the effect fails to begin; only pass 0 is drawn, whatever count
        // begin reports.
        if (!e.begin(&passes)) continue;
        if (e.beginPass(0)) {
            e.drawSubset(mesh, i);
            e.endPass();
        }
        e.end();
    }
    if (fixedPipeline) device->setStageState(1, plat::StageState::ColorOp, plat::OpDisable);
    // The caller owns the extra texture and may release it before the next draw.
    else if (materialEffect) materialEffect->setTexture(handles.texExtra, nullptr);
}

void RenderSystem::onDeviceLost() {
    if (!device || !shaderMode) return;
    if (materialEffect) {
        materialEffect->onLostDevice();
        // The pooled textures are replaced at reset: hold none of them meanwhile.
        for (int h : {handles.texDiffuse, handles.texNormal, handles.texSpecular, handles.texEmissive, handles.texExtra})
            materialEffect->setTexture(h, nullptr);
    }
    if (qhdr && screenEffect) screenEffect->onLostDevice();
    releaseRenderTargets();
    releasePooledTexturesOnLost();
}

// Shader mode resets the effects, remakes the render targets on the screen-space path, then
// reloads the pooled file textures and re-points the materials at them.
void RenderSystem::onDeviceReset() {
    if (!device) return;
    if (shaderMode) {
        if (materialEffect) materialEffect->onResetDevice();
        if (qhdr && screenEffect) screenEffect->onResetDevice();
        if (qhdr) {
            releaseRenderTargets();
            createRenderTargets();  // a failure leaves the frame steps doing nothing
        }
        reloadPooledTexturesOnReset();
    } else {
        // A reset switches every light off; the lights themselves come again
        // with the environment, but nothing else would enable them.
        device->lightEnable(0, true);
        device->lightEnable(1, true);
        applyFixedDeviceStates();
    }
    // Forces the next applyMaterial to upload in full, which binds again the textures that
    // onDeviceLost cleared from the effect.
    currentMaterial = nullptr;
}
