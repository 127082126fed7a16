// One frame of the view drawn headless (see view_snapshot.h). Follows the
// application's start, load and frame steps in the same order, through the
// same functions: camera set up, device defaults, environment, loadMeshFile
// and prepareLoadedMesh, vertex colours, world matrix, drawScene; meshes with
// material definition files through the material renderer (attachRenderer).
#include "viewer/view_snapshot.h"

#include <strings.h>

#include "frame/messages.h"
#include "mesh/mesh_load.h"
#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "render/environment_presets.h"
#include "render/environment_renderer.h"
#include "render/material_file.h"
#include "render/render_system.h"
#include "render/simple_background.h"
#include "render/texture_file.h"
#include "viewer/renderer_view.h"
#include "viewer/scene_draw.h"

using namespace plat;

namespace {

// The application's font height for a view width (its display modes).
int fontHeightFor(int width) { return width <= 1000 ? 12 : width <= 1200 ? 16 : 18; }

}  // namespace

// Splits the list at commas and skips empty items, so "Axis,,Edges" and a trailing comma are
// accepted. No space is trimmed, so "Axis, Edges" fails on " Edges". Each item is matched
// case-insensitively against the nine names. *out is written only when every item matched;
// otherwise *bad gets the first unknown item as typed. An empty list gives every switch off.
bool parseViewSwitches(const std::string& list, ViewSwitches* out, std::string* bad) {
    ViewSwitches v;
    // Every switch starts off, unlike the ViewSwitches defaults (light shape, surfaces and
    // materials on), so only the listed names end up true.
    v.axis = v.lightShape = v.vertices = v.edges = v.hiddenEdges = false;
    v.surfaces = v.materials = v.normals = v.tangents = false;
    struct Name {
        const char* name;
        bool ViewSwitches::*flag;
    } names[] = {{"Axis", &ViewSwitches::axis},         {"LightShape", &ViewSwitches::lightShape},
                 {"Vertices", &ViewSwitches::vertices}, {"Edges", &ViewSwitches::edges},
                 {"HiddenEdges", &ViewSwitches::hiddenEdges}, {"Surfaces", &ViewSwitches::surfaces},
                 {"Materials", &ViewSwitches::materials}, {"Normals", &ViewSwitches::normals},
                 {"Tangents", &ViewSwitches::tangents}};
    size_t at = 0;
    // The <= lets the segment after the last comma be read. For "Axis," `at` reaches 5, equal to
    // the size, and yields an empty item, which is skipped; `at` then becomes 6 and the loop ends.
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        bool found = false;
        for (const Name& n : names)
            if (strcasecmp(item.c_str(), n.name) == 0) {
                v.*(n.flag) = true;
                found = true;
            }
        if (!found) {
            if (bad) *bad = item;
            return false;
        }
    }
    *out = v;
    return true;
}

// Members are built in declaration order and destroyed in reverse after ~Parts' body has run, so
// the device, declared first, outlives the font, renderer and mesh that use it.
struct HeadlessView::Parts {
    // Declared in the order of creation; destroyed in reverse, device last.
    std::unique_ptr<GfxDevice> device;
    std::unique_ptr<Font> font;
    RenderSystem renderer;
    Texture* extraTexture = nullptr;
    Camera camera;
    SimpleBackground background;
    ViewSwitches view;
    PmMeshObj mesh;
    MeshCache cache;
    SceneState scene;

    // This body also runs when open fails partway, because parts_ exists before the first fallible
    // step. The null checks cover a device or extra texture that was never made.
    ~Parts() {
        // The application's order: the mesh (its materials live in the
        // renderer's pools), the background, the renderer, then the device.
        if (device && mesh.mesh) device->forgetMesh(mesh.mesh.get());
        mesh.clear();
        if (extraTexture) extraTexture->release();
        background.releaseBackground();
        renderer.shutdown();
    }
};

HeadlessView::HeadlessView() = default;
HeadlessView::~HeadlessView() = default;
SceneState& HeadlessView::scene() { return parts_->scene; }
GfxDevice& HeadlessView::device() { return *parts_->device; }
GfxResult HeadlessView::drawFrame() { return drawScene(parts_->scene); }

bool HeadlessView::open(const SnapshotRequest& r, std::string* error, std::vector<std::string>* messages,
                        const DeviceParams& deviceParams) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The size is rejected before anything is created, so parts_ is left as it was.
    if (r.width < 1 || r.height < 1 || r.width > 16384 || r.height > 16384)
        return fail("size must be 1..16384 pixels each way");
    // A second open replaces the earlier parts, destroying their device and mesh before the new
    // device is created.
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    DeviceParams params = deviceParams;
    params.width = r.width;
    params.height = r.height;
    std::string why;
    p.device = GfxDevice::createHeadless(params, &why);
    if (!p.device) return fail(why);
    GfxDevice& d = *p.device;
    // The font height follows the width: 800 gives 12, 1100 gives 16 and 1920 gives 18.
    p.font = Font::create(d, fontHeightFor(r.width), &why);
    if (!p.font) return fail(why);

    // 1.5707964 radians is a 90-degree field of view, with near 0.1, far 2000 and the request's
    // aspect (1024/768 ≈ 1.33). The eye and orbit distance are then pushed out by half again
    // before updateView builds the matrices that go to the device.
    p.camera.setupCamera(1.5707964f, 0.1f, 2000.0f, float(r.width) / float(r.height));
    p.camera.eyePosition.z *= 1.5f;
    p.camera.orbitDistance *= 1.5f;
    p.camera.updateView();
    d.setTransform(TransformKind::Projection, p.camera.projectionMatrix);
    d.setTransform(TransformKind::View, p.camera.viewMatrix);
    p.renderer.useQhdr = r.renderer == SnapshotRenderer::Qhdr;
    MsgContainer sink;
    // On failure, the renderer's messages collected in the sink are joined into the error, for
    // example "the material renderer cannot start: a; b".
    if (!p.renderer.initialize(r.renderer == SnapshotRenderer::Fixed, &d, r.width, r.height, &sink)) {
        std::string reason;
        for (const std::string& l : sink.lines) reason += (reason.empty() ? "" : "; ") + l;
        return fail("the material renderer cannot start" + (reason.empty() ? "" : ": " + reason));
    }
    std::vector<std::string> lines;
    p.renderer.setCamera(&p.camera);
    p.mesh.renderSystem = &p.renderer;
    // Device defaults come before the environment, as applySceneDeviceDefaults requires, and
    // before the mesh and its textures are loaded.
    applySceneDeviceDefaults(d);
    p.background.device = &d;

    TextureFileLoader textures = [&d](const std::string& full) -> Texture* { return createTextureFromFile(d, full); };
    // Textures named by the file are made on this device; material definition files are loaded
    // through the renderer.
    if (!loadMeshFile(p.mesh, r.meshPath.c_str(), textures, materialFileLoaderFor(p.renderer), &lines, &why))
        return fail("cannot load " + r.meshPath + (why.empty() ? "" : ": " + why));
    if (!r.extraTexture.empty()) {
        p.extraTexture = createTextureFromFile(d, r.extraTexture);
        if (!p.extraTexture) return fail("cannot load the extra texture " + r.extraTexture);
    }
    LoadedMeshFlags flags;
    auto show = [&lines](const char* text, const char*) { lines.push_back(text); };
    // prepareLoadedMesh's messages join the loader's in `lines`, and all of them go to `messages`
    // whether or not it succeeds. On failure the last line becomes the reason.
    bool prepared = prepareLoadedMesh(p.mesh, p.cache, flags, show);
    if (messages) messages->insert(messages->end(), lines.begin(), lines.end());
    if (!prepared) return fail("cannot show " + r.meshPath + (lines.empty() ? "" : ": " + lines.back()));
    updateVertexColors(p.cache);
    // The zoom multiplies the scale the load picked, before the world matrix is built from it; a
    // zoom of 2 doubles the scale.
    p.cache.modelScale *= r.zoom;

    p.view = r.view;
    SceneState& s = p.scene;
    s.device = &d;
    s.font = p.font.get();
    s.clientWidth = r.width;
    s.clientHeight = r.height;
    s.camera = &p.camera;
    s.background = &p.background;
    s.view = &p.view;
    s.meshLoaded = true;
    s.mesh = &p.mesh;
    s.cache = &p.cache;
    s.worldMatrix = modelWorldMatrix(p.cache.modelScale, r.yaw, r.pitch, 0);
    s.modelScale = p.cache.modelScale;
    s.hasTangent = flags.hasTangent;
    s.hasSecondTexCoord = flags.hasSecondTexCoord;
    // Only meshes with material definition files take the renderer path. Only then is the renderer
    // given to the environment and attached to the scene state.
    s.useStandardPipeline = !p.mesh.usesMaterialFiles;
    s.extraTexture = p.extraTexture;
    s.currentFileName = r.shownName.empty() ? r.meshPath : r.shownName;
    RenderSystem* renderer = s.useStandardPipeline ? nullptr : &p.renderer;
    applyEnvironmentToView(renderer, p.background, environmentPreset(r.environment));
    if (renderer) attachRenderer(s, *renderer, nullptr);
    return true;
}

bool HeadlessView::read(Image* out) {
    const SceneState& s = parts_->scene;
    Image img;
    img.width = uint32_t(s.clientWidth);
    img.height = uint32_t(s.clientHeight);
    // Four bytes per pixel, so 1024 × 768 needs 3145728 bytes.
    img.texels.resize(size_t(img.width) * img.height * 4);
    if (!parts_->device->readPixels(0, 0, s.clientWidth, s.clientHeight, img.texels.data())) return false;
    // The back buffer's alpha is whatever blending left; a picture is opaque.
    for (size_t i = 3; i < img.texels.size(); i += 4) img.texels[i] = 255;
    *out = std::move(img);
    return true;
}

// The view lives only for this call, so its device and mesh are released on return. Any drawScene
// result other than Ok, DeviceLost included, fails here.
bool renderSnapshot(const SnapshotRequest& r, Image* out, std::string* error, std::vector<std::string>* messages) {
    HeadlessView view;
    if (!view.open(r, error, messages)) return false;
    if (view.drawFrame() != GfxResult::Ok || !view.read(out)) {
        if (error) *error = "the frame could not be drawn or read back";
        return false;
    }
    return true;
}
