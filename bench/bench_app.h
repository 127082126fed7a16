// What the benchmarks that run the application share: a run that fails loudly
// (exit status 1, never a quietly empty figure), wall time, a frame ended by a
// one-pixel read back, and the application started at 1024 x 768 with every
// box answered at once (no person is needed).
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "frame/app_main.h"
#include "frame/display_config.h"
#include "platform/gfx/device.h"
#include "platform/ui/ui_host.h"

namespace benchapp {

inline bool gFailed = false;

// Marks the benchmark and the whole run as failed.
inline void failRun(benchmark::State& state, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    gFailed = true;
    state.SkipWithError(why.c_str());
}

inline double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process (the rasteriser's threads included), in ms.
inline double processCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Waits for the frame: a one-pixel read back finishes every queued draw.
inline void finishFrame(plat::GfxDevice& device) {
    uint8_t px[4];
    device.readPixels(0, 0, 1, 1, px);
}

// The application with no frame of its own: the benchmarks draw frames themselves.
class BenchApp : public AppMain {
public:
    void frame() override {}
};

// Answers every box at once: "No" to questions, no file chosen.
class SilentUi : public plat::UiHost {
public:
    void showMessageBox(const char*, const char*) override {}
    bool askYesNo(const char*, const char*) override { return false; }
    bool chooseFile(const plat::FileChoice&, std::string* path) override {
        path->clear();
        return false;
    }
    void pumpDialogs() override {}
};

// Starts `app` at 1024 x 768 in fixed-function mode with SilentUi answering.
inline bool startApp(AppMain& app, benchmark::State& state) {
    static SilentUi silent;
    gDisplayConfig = DisplayConfig{1024, 768, false, false};
    plat::setUiHost(&silent);
    if (!app.begin(30.0f, 0, 0)) {
        failRun(state, "no window or device (run under xvfb-run)");
        return false;
    }
    return true;
}

// main() of these benchmarks: exit status 1 when any benchmark failed the run.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return gFailed ? 1 : 0;
}

}  // namespace benchapp
