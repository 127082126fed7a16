// Reviewed golden images of the material showcase (one material family per
// sphere) drawn through the renderer on a headless device: shader mode,
// +QHDR and fixed-pipeline mode, under "<Default>" and "Sunset".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "mesh/mesh_cache.h"
#include "mesh/mesh_load.h"
#include "platform/gfx/device.h"
#include "render/environment_renderer.h"
#include "render/material_file.h"
#include "render/render_system.h"
#include "render/simple_background.h"
#include "render/texture_file.h"
#include "render_gpu_fixture.h"
#include "viewer/camera.h"
#include "viewer/renderer_view.h"

namespace rgpu {
namespace {

// Picks both the fixedPipeline argument of initialize and whether useQhdr is set.
enum class Mode { Shader, Qhdr, Fixed };

// One frame of the showcase, turned a little, 400 x 300, as an opaque image.
plat::Image showcase(Mode mode, int environment) {
    // One size drives the device, the camera's aspect (400 / 300 = 1.333), the scene's client size
    // and the read-back.
    const int w = 400, h = 300;
    plat::DeviceParams params;
    params.width = w, params.height = h;
    std::string why;
    auto device = plat::GfxDevice::createHeadless(params, &why);
    // Returns a default image after recording why; the caller's positive-width assertion then
    // stops that case.
    if (!device) {
        ADD_FAILURE() << why;
        return {};
    }
    plat::GfxDevice& d = *device;
    Camera camera;
    // Eye and orbit distance are scaled together so they stay consistent, and updateView rebuilds
    // the view matrix from them before it is handed to the device.
    camera.setupCamera(1.5707964f, 0.1f, 2000.0f, float(w) / float(h));
    camera.eyePosition.z *= 1.5f;
    camera.orbitDistance *= 1.5f;
    camera.updateView();
    d.setTransform(plat::TransformKind::Projection, camera.projectionMatrix);
    d.setTransform(plat::TransformKind::View, camera.viewMatrix);
    applySceneDeviceDefaults(d);

    RenderSystem r;
    // Set before initialize, which decides from it whether to build the +QHDR targets.
    r.useQhdr = mode == Mode::Qhdr;
    Sink sink;
    // Each initialize message becomes its own test failure.
    if (!r.initialize(mode == Mode::Fixed, &d, w, h, &sink)) {
        for (auto& l : sink.lines) ADD_FAILURE() << l;
        return {};
    }
    r.setCamera(&camera);
    SimpleBackground background;
    background.device = &d;
    applyEnvironmentToRenderer(r, background, environmentPreset(environment));

    PmMeshObj mesh;
    MeshCache cache;
    std::vector<std::string> lines;
    TextureFileLoader textures = [&d](const std::string& full) -> plat::Texture* { return createTextureFromFile(d, full); };
    const std::string path = std::string(POLYMEND_SAMPLES) + "/material_showcase.x";
    plat::Image img;
    if (loadMeshFile(mesh, path.c_str(), textures, materialFileLoaderFor(r), &lines, &why)) {
        // Attached after loading, so the renderer is known to the mesh for the drawing and the
        // later clear.
        mesh.renderSystem = &r;
        LoadedMeshFlags flags;
        auto show = [&lines](const char* text, const char*) { lines.push_back(text); };
        EXPECT_TRUE(prepareLoadedMesh(mesh, cache, flags, show));
        updateVertexColors(cache);
        // Tripled after prepareLoadedMesh; the same scale then feeds the world matrix and the
        // scene state.
        cache.modelScale *= 3.0f;  // the row of spheres across the frame
        ViewSwitches view;
        SceneState s;
        s.device = &d;
        s.clientWidth = w, s.clientHeight = h;
        s.camera = &camera;
        s.background = &background;
        s.view = &view;
        s.meshLoaded = true;
        s.mesh = &mesh;
        s.cache = &cache;
        s.worldMatrix = modelWorldMatrix(cache.modelScale, 0.0f, 0.3f, 0);
        s.modelScale = cache.modelScale;
        s.hasTangent = flags.hasTangent;
        s.hasSecondTexCoord = flags.hasSecondTexCoord;
        s.useStandardPipeline = false;
        // The map family's lightmap is the application's extra texture.
        plat::Texture* extra = createTextureFromFile(d, std::string(POLYMEND_SAMPLES) + "/materials/lightmap.png");
        s.extraTexture = extra;
        // A renderer that attaches cleanly leaves no warnings; any text here fails the case.
        attachRenderer(s, r, nullptr);
        EXPECT_EQ(s.warnings, "");
        drawScene(s);
        img.width = w, img.height = h;
        img.texels.resize(size_t(w) * h * 4);
        EXPECT_TRUE(d.readPixels(0, 0, w, h, img.texels.data()));
        // Every fourth byte is alpha; forcing it to 255 keeps whatever alpha a mode writes out of
        // the golden comparison.
        for (size_t i = 3; i < img.texels.size(); i += 4) img.texels[i] = 255;
        // The device forgets the mesh buffer before mesh.clear releases it, the same order the
        // fixture's TearDown keeps.
        d.forgetMesh(mesh.mesh.get());
        mesh.clear();
        // The lightmap may fail to load; only a created texture is released.
        if (extra) extra->release();
    } else {
        ADD_FAILURE() << "cannot load " << path << ": " << why;
    }
    // Loading messages (the showcase reports its extra vertex elements) are the load tests' concern.
    background.releaseBackground();
    r.shutdown();
    return img;
}

// Six frames: three modes under environments 0 and 4, each built on its own headless device.
TEST(MaterialGolden, ShowcaseInEachModeAndTwoEnvironments) {
    struct Case {
        Mode mode;
        int environment;
        const char* name;
    } cases[] = {
        {Mode::Shader, 0, "materials_shader_default"}, {Mode::Shader, 4, "materials_shader_sunset"},
        {Mode::Qhdr, 0, "materials_qhdr_default"},     {Mode::Qhdr, 4, "materials_qhdr_sunset"},
        {Mode::Fixed, 0, "materials_fixed_default"},   {Mode::Fixed, 4, "materials_fixed_sunset"},
    };
    for (const Case& c : cases) {
        // Puts the case name on every failure raised while it runs, including those inside
        // showcase.
        SCOPED_TRACE(c.name);
        plat::Image img = showcase(c.mode, c.environment);
        // An empty image means showcase already failed, so the golden comparison is skipped and
        // the remaining cases do not run.
        ASSERT_GT(img.width, 0u);
        EXPECT_TRUE(matchesGolden(img, c.name));
    }
}

}  // namespace
}  // namespace rgpu
