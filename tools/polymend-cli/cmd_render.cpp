// polymend-cli render IN.x OUT.png [--size WxH] [--environment N] [--view LIST]
// [--yaw DEG] [--pitch DEG] [--zoom F] [--mode shader|qhdr|fixed]
// [--extra-texture IMAGE]: draws the mesh as the view shows it and writes a PNG. No window or X server is needed (a headless device on EGL's
// surfaceless platform). The picture is the application's frame after loading
// the file: background of environment N (0..10, default 0), the surfaces with
// their textures, the overlays named in --view (e.g. "Surfaces,Edges,Normals";
// default the View menu's defaults), the status line; --yaw and --pitch turn
// the model by degrees as the arrow keys do, --zoom multiplies the scale the
// load picked. Meshes whose materials name material definition files draw
// through the material renderer in the --mode the application's first start
// offers (default shader; qhdr adds the bloom; fixed bakes each material into
// one texture), with --extra-texture as the texture the map family multiplies
// in ("Load ExtraTexture"). Default size 1024x768. The PNG is written to a temporary file
// beside OUT and renamed, so OUT is whole or untouched.
//
// The drawing lives in a module beside this executable (libpolymend_render.so,
// src/viewer/render_module.cpp), loaded only here, so that the other commands
// start without the graphics libraries. This file checks the arguments.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli.h"
#include "viewer/render_module.h"

namespace {

bool parseSize(const std::string& text, int* w, int* h) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", w, h, &tail) == 2 && *w >= 1 && *h >= 1 && *w <= 16384 &&
           *h <= 16384;
}

// The module beside the running executable.
std::string modulePath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return POLYMEND_RENDER_MODULE;
    std::string dir(self, size_t(n));
    return dir.substr(0, dir.find_last_of('/') + 1) + POLYMEND_RENDER_MODULE;
}

int runRender(const CliArgs& a) {
    if (a.positional.size() != 2 ||
        !a.onlyFlags("--size --environment --view --yaw --pitch --zoom --mode --extra-texture"))
        return cliUsage("render");
    int width = 1024, height = 768;
    if ((a.has("--size") || !a.value("--size").empty()) && !parseSize(a.value("--size"), &width, &height))
        return cliUsage("render");
    double env = 0, yaw = 0, pitch = 0, zoom = 1;
    if (!a.number("--environment", 0, env) || !a.number("--yaw", 0, yaw) || !a.number("--pitch", 0, pitch) ||
        !a.number("--zoom", 1, zoom))
        return cliUsage("render");
    if (env != std::floor(env) || env < 0 || env > 10) return cliFail("render: --environment must be 0..10");
    if (!(zoom > 0) || !std::isfinite(zoom) || !std::isfinite(yaw) || !std::isfinite(pitch))
        return cliFail("render: --zoom must be a positive number, --yaw and --pitch finite");
    // A value flag with nothing after it.
    if (a.has("--view") || a.has("--mode") || a.has("--extra-texture")) return cliUsage("render");
    const std::string view = a.value("--view");
    const std::string mode = a.value("--mode", "shader");
    int renderer = mode == "shader" ? 0 : mode == "qhdr" ? 1 : mode == "fixed" ? 2 : -1;
    if (renderer < 0) return cliFail("render: --mode must be shader, qhdr or fixed");
    const std::string extra = a.value("--extra-texture");

    const std::string path = modulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return cliFail("render: the drawing module cannot be loaded (" + std::string(dlerror()) +
                       "); it is built only with the graphics device (POLYMEND_GUI on)");
    auto run = reinterpret_cast<PolymendRenderMain>(dlsym(module, "polymend_render_main"));
    if (!run) return cliFail("render: " + path + " has no polymend_render_main");
    PolymendRenderArgs args;
    args.meshPath = a.positional[0].c_str();
    args.outPath = a.positional[1].c_str();
    args.width = width;
    args.height = height;
    args.environment = int(env);
    args.viewList = a.value("--view", "\x01") == "\x01" ? nullptr : view.c_str();
    args.yaw = float(yaw * 3.14159265358979323846 / 180.0);
    args.pitch = float(pitch * 3.14159265358979323846 / 180.0);
    args.zoom = float(zoom);
    args.renderer = renderer;
    args.extraTexture = extra.empty() ? nullptr : extra.c_str();
    std::fflush(stdout);
    int status = run(&args);
    // The module stays loaded until exit: its graphics driver keeps threads
    // and handlers that unloading would pull from under them.
    return status;
}

CliCommand render("render",
                  "IN.x OUT.png [--size WxH] [--environment N] [--view LIST] [--yaw DEG] [--pitch DEG] [--zoom F] "
                  "[--mode shader|qhdr|fixed] [--extra-texture IMAGE]",
                  "draw the mesh as the view shows it into a PNG (no window needed)", runRender,
                  "--size --environment --view --yaw --pitch --zoom --mode --extra-texture");

}  // namespace
