// appEntry: read or ask for the display configuration, centre, run, exit code.
#include "frame/entry.h"

#include <unistd.h>

#include <climits>
#include <memory>

#include "frame/app_main.h"
#include "frame/display_config.h"
#include "frame/window_placement.h"

EntryOptions entryOptionsFromArgs(int argc, char** argv) {
    EntryOptions o;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        o.exePath = exe;
    } else if (argc > 0) {
        o.exePath = argv[0];
    }
    // A path with blanks may arrive split over several arguments.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) o.commandLine += ' ';
        o.commandLine += argv[i];
    }
    if (o.commandLine.size() >= 2 && o.commandLine.front() == '"' && o.commandLine.back() == '"')
        o.commandLine = o.commandLine.substr(1, o.commandLine.size() - 2);
    o.fallbackConfig = configPathXdg();
    return o;
}

int appEntry(const EntryOptions& o) {
    gCommandLine = o.commandLine;
    const std::string path = configPathBesideExecutable(o.exePath);
    DisplayConfig config;
    if (!readDisplayConfig(path, o.fallbackConfig, &config)) {
        if (!chooseDisplayMode(&config)) return 0;
        // A configuration that cannot be written is used for this run only.
        writeDisplayConfig(path, o.fallbackConfig, config);
    }
    gDisplayConfig = config;

    int x = 40, y = 40;
    mainWindowPosition(config.screenWidth, config.screenHeight, &x, &y);
    auto app = std::make_unique<AppMain>();
    app->setEventSource(o.events);
    if (o.prepare) o.prepare(*app, o.prepareUser);
    app->run(30.0f, x, y);
    app.reset();
    return 1;
}
