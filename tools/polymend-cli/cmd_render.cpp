// polymend-cli render IN.x OUT.png [--size WxH] [--environment N] [--view LIST]
// [--yaw DEG] [--pitch DEG] [--zoom F]: draws the mesh as the view shows it and
// writes a PNG. No window or X server is needed (a headless device on EGL's
// surfaceless platform). The picture is the application's frame after loading
// the file: background of environment N (0..10, default 0), the surfaces with
// their textures, the overlays named in --view (e.g. "Surfaces,Edges,Normals";
// default the view menu's defaults), the status line; --yaw and --pitch turn
// the model by degrees as the arrow keys do, --zoom multiplies the scale the
// load picked. Default size 1024x768. The PNG is written to a temporary file
// beside OUT and renamed, so OUT is whole or untouched.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli.h"

#ifdef POLYMEND_HAVE_RENDER
#include "viewer/view_snapshot.h"
#endif

namespace {

#ifdef POLYMEND_HAVE_RENDER
bool parseSize(const std::string& text, int* w, int* h) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", w, h, &tail) == 2 && *w >= 1 && *h >= 1 && *w <= 16384 &&
           *h <= 16384;
}
#endif

int runRender(const CliArgs& a) {
    if (a.positional.size() != 2 || !a.onlyFlags("--size --environment --view --yaw --pitch --zoom"))
        return cliUsage("render");
#ifndef POLYMEND_HAVE_RENDER
    return cliFail("render: this build has no graphics device (configured with POLYMEND_GUI=OFF)");
#else
    SnapshotRequest r;
    r.meshPath = a.positional[0];
    const std::string& out = a.positional[1];
    if (a.has("--size") || !a.value("--size").empty())
        if (!parseSize(a.value("--size"), &r.width, &r.height)) return cliUsage("render");
    double env = 0, yaw = 0, pitch = 0, zoom = 1;
    if (!a.number("--environment", 0, env) || !a.number("--yaw", 0, yaw) || !a.number("--pitch", 0, pitch) ||
        !a.number("--zoom", 1, zoom))
        return cliUsage("render");
    if (env != std::floor(env) || env < 0 || env > 10) return cliFail("render: --environment must be 0..10");
    if (!(zoom > 0) || !std::isfinite(zoom) || !std::isfinite(yaw) || !std::isfinite(pitch))
        return cliFail("render: --zoom must be a positive number, --yaw and --pitch finite");
    r.environment = int(env);
    r.yaw = float(yaw * 3.14159265358979323846 / 180.0);
    r.pitch = float(pitch * 3.14159265358979323846 / 180.0);
    r.zoom = float(zoom);
    if (a.has("--view") || !a.value("--view").empty()) {
        std::string bad;
        if (!parseViewSwitches(a.value("--view"), &r.view, &bad))
            return cliFail("render: unknown view switch \"" + bad +
                           "\" (Axis, LightShape, Vertices, Edges, HiddenEdges, Surfaces, Materials, Normals, "
                           "Tangents)");
    }
    plat::Image image;
    std::string error;
    std::vector<std::string> messages;
    bool ok = renderSnapshot(r, &image, &error, &messages);
    for (const std::string& m : messages) std::fprintf(stderr, "polymend-cli: %s: %s\n", r.meshPath.c_str(), m.c_str());
    if (!ok) return cliFail(error);
    const std::string temp = out + ".tmp";
    if (!plat::writePng(temp.c_str(), image)) {
        std::remove(temp.c_str());
        return cliFail(out + ": cannot write the picture");
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        return cliFail(out + ": cannot write the picture");
    }
    std::printf("%s: %dx%d picture written to %s\n", r.meshPath.c_str(), r.width, r.height, out.c_str());
    return 0;
#endif
}

CliCommand render("render", "IN.x OUT.png [--size WxH] [--environment N] [--view LIST] [--yaw DEG] [--pitch DEG] [--zoom F]",
                  "draw the mesh as the view shows it into a PNG (no window needed)", runRender,
                  "--size --environment --view --yaw --pitch --zoom");

}  // namespace
