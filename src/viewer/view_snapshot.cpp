// One frame of the view drawn headless (see view_snapshot.h). Follows the
// application's start, load and frame steps in the same order, through the
// same functions: camera set up, device defaults, environment, loadMeshFile
// and prepareLoadedMesh, vertex colours, world matrix, drawScene.
#include "viewer/view_snapshot.h"

#include <strings.h>

#include <memory>

#include "mesh/mesh_load.h"
#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "render/environment_presets.h"
#include "render/simple_background.h"
#include "render/texture_file.h"
#include "viewer/scene_draw.h"

using namespace plat;

namespace {

// The application's font height for a view width (its display modes).
int fontHeightFor(int width) { return width <= 1000 ? 12 : width <= 1200 ? 16 : 18; }

}  // namespace

bool parseViewSwitches(const std::string& list, ViewSwitches* out, std::string* bad) {
    ViewSwitches v;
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

bool renderSnapshot(const SnapshotRequest& r, Image* out, std::string* error, std::vector<std::string>* messages) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (r.width < 1 || r.height < 1 || r.width > 16384 || r.height > 16384)
        return fail("size must be 1..16384 pixels each way");
    DeviceParams params;
    params.width = r.width;
    params.height = r.height;
    std::string why;
    std::unique_ptr<GfxDevice> device = GfxDevice::createHeadless(params, &why);
    if (!device) return fail(why);
    GfxDevice& d = *device;
    std::unique_ptr<Font> font = Font::create(d, fontHeightFor(r.width), &why);
    if (!font) return fail(why);

    Camera camera;
    camera.setupCamera(1.5707964f, 0.1f, 2000.0f, float(r.width) / float(r.height));
    camera.eyePosition.z *= 1.5f;
    camera.orbitDistance *= 1.5f;
    camera.updateView();
    d.setTransform(TransformKind::Projection, camera.projectionMatrix);
    d.setTransform(TransformKind::View, camera.viewMatrix);
    applySceneDeviceDefaults(d);
    SimpleBackground background;
    background.device = &d;
    background.applyStandard(environmentPreset(r.environment));

    PmMeshObj mesh;
    MeshCache cache;
    std::vector<std::string> lines;
    TextureFileLoader textures = [&d](const std::string& full) -> Texture* { return createTextureFromFile(d, full); };
    if (!loadMeshFile(mesh, r.meshPath.c_str(), textures, nullptr, &lines, &why)) {
        background.releaseBackground();
        return fail("cannot load " + r.meshPath + (why.empty() ? "" : ": " + why));
    }
    LoadedMeshFlags flags;
    auto show = [&lines](const char* text, const char*) { lines.push_back(text); };
    bool prepared = prepareLoadedMesh(mesh, cache, flags, show);
    if (messages) messages->insert(messages->end(), lines.begin(), lines.end());
    if (!prepared) {
        background.releaseBackground();
        if (mesh.mesh) d.forgetMesh(mesh.mesh.get());
        return fail("cannot show " + r.meshPath + (lines.empty() ? "" : ": " + lines.back()));
    }
    updateVertexColors(cache);
    cache.modelScale *= r.zoom;

    SceneState s;
    s.device = &d;
    s.font = font.get();
    s.clientWidth = r.width;
    s.clientHeight = r.height;
    s.camera = &camera;
    s.background = &background;
    s.view = &r.view;
    s.meshLoaded = true;
    s.mesh = &mesh;
    s.cache = &cache;
    s.worldMatrix = modelWorldMatrix(cache.modelScale, r.yaw, r.pitch, 0);
    s.modelScale = cache.modelScale;
    s.hasTangent = flags.hasTangent;
    s.hasSecondTexCoord = flags.hasSecondTexCoord;
    s.useStandardPipeline = !mesh.usesMaterialFiles;
    s.currentFileName = r.shownName.empty() ? r.meshPath : r.shownName;
    GfxResult shown = drawScene(s);

    Image img;
    img.width = uint32_t(r.width);
    img.height = uint32_t(r.height);
    img.texels.resize(size_t(r.width) * size_t(r.height) * 4);
    bool read = shown == GfxResult::Ok && d.readPixels(0, 0, r.width, r.height, img.texels.data());
    background.releaseBackground();
    d.forgetMesh(mesh.mesh.get());
    mesh.clear();
    if (!read) return fail("the frame could not be read back");
    // The back buffer's alpha is whatever blending left; a picture is opaque.
    for (size_t i = 3; i < img.texels.size(); i += 4) img.texels[i] = 255;
    *out = std::move(img);
    return true;
}
