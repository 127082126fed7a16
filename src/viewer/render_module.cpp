// The drawing half of `polymend-cli render`, built as a module (libpolymend_render.so)
// that the command-line tool loads only when that command runs: the tool's
// other commands then start without the graphics, window-system and font
// libraries the device needs (a quarter of the start-up time for a small file).
//
// The interface is plain C (render_module.h), since the tool and the module
// each carry their own C++ runtime. The module draws the picture with
// renderSnapshot, writes it to a temporary file beside OUT and renames it, and
// prints its messages as "polymend-cli: ..." on stderr.
#include "viewer/render_module.h"

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/view_snapshot.h"

extern "C" int polymend_render_main(const PolymendRenderArgs* args) {
    if (!args || !args->meshPath || !args->outPath) return 2;
    SnapshotRequest r;
    r.meshPath = args->meshPath;
    r.width = args->width;
    r.height = args->height;
    r.environment = args->environment;
    r.yaw = args->yaw;
    r.pitch = args->pitch;
    r.zoom = args->zoom;
    if (args->renderer < 0 || args->renderer > 2) return 2;
    r.renderer = static_cast<SnapshotRenderer>(args->renderer);
    if (args->extraTexture) r.extraTexture = args->extraTexture;
    if (args->viewList) {
        std::string bad;
        if (!parseViewSwitches(args->viewList, &r.view, &bad)) {
            std::fprintf(stderr,
                         "polymend-cli: render: unknown view switch \"%s\" (Axis, LightShape, Vertices, Edges, "
                         "HiddenEdges, Surfaces, Materials, Normals, Tangents)\n",
                         bad.c_str());
            return 1;
        }
    }
    plat::Image image;
    std::string error;
    std::vector<std::string> messages;
    bool ok = renderSnapshot(r, &image, &error, &messages);
    for (const std::string& m : messages) std::fprintf(stderr, "polymend-cli: %s: %s\n", args->meshPath, m.c_str());
    if (!ok) {
        std::fprintf(stderr, "polymend-cli: %s\n", error.c_str());
        return 1;
    }
    const std::string out = args->outPath, temp = out + ".tmp";
    if (!plat::writePng(temp.c_str(), image) || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "polymend-cli: %s: cannot write the picture\n", out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d picture written to %s\n", args->meshPath, r.width, r.height, out.c_str());
    return 0;
}
