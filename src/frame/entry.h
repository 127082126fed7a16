// The application's entry: display configuration, first-start mode question,
// window placement, and one run of the application object.
//
// Exit codes: 1 after a run (whatever the run reported), 0 when the mode
// question was cancelled (no window is opened and nothing is written).
#pragma once

#include <string>

#include "platform/window/event_source.h"

class AppMain;

struct EntryOptions {
    std::string exePath;         // the running executable; the configuration sits beside it
    std::string commandLine;     // a file to open at start, or empty
    std::string fallbackConfig;  // where the configuration goes when the executable's folder is read-only
    // Test seams (null in normal use): the driver's messages and input, and a
    // hook run on the application object before its run starts.
    plat::EventSource* events = nullptr;
    void (*prepare)(AppMain& app, void* user) = nullptr;
    void* prepareUser = nullptr;
};

// Options for the running process: /proc/self/exe, the arguments as one path
// (surrounding double quotes removed), and the XDG fallback.
EntryOptions entryOptionsFromArgs(int argc, char** argv);
int appEntry(const EntryOptions& options);
