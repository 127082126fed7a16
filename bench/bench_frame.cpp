// Application frame figures on a real window and device (run under Xvfb):
//   startup_ms    window, device, font and init up to the first presented frame
//   cpu_percent   process CPU time over wall time while the empty view runs 300
//                 paced frames (about 10 s)
//   interval_*    frame-to-frame intervals of that run, in ms
//   frame_ms_*    time spent in one frame (input, drawing, present, then a
//                 one-pixel read back so the drawing is done) in that run
//   burst_frames  frames closer than 20 ms to their predecessor right after a
//                 200 ms stall (0: the backlog is dropped, no catch-up)
//   BM_ReferencePacedSleep: the same pacing with nothing but sleeping between
//                 frames, beside the application in the same run: what the
//                 machine's timers and scheduler alone do to the intervals
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_app.h"
#include "frame/frame_pacer.h"

namespace {

using namespace benchapp;

void noDevice(benchmark::State& state) { failRun(state, "no window or device (run under xvfb-run)"); }

class TimedApp : public AppMain {
public:
    void frame() override {
        double t0 = nowMs();
        AppMain::frame();
        // A one-pixel read back: the frame's drawing is finished inside the time
        // on any driver.
        uint8_t px[4];
        if (device) device->readPixels(0, 0, 1, 1, px);
        times.push_back(nowMs());
        durations.push_back(times.back() - t0);
        if (int(times.size()) == stallAt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (int(times.size()) >= stopAfter) quitRequested = true;
    }
    std::vector<double> times;
    std::vector<double> durations;  // of each frame(), ms
    int stopAfter = 1;
    int stallAt = -1;
};

void BM_StartupToFirstFrame(benchmark::State& state) {
    gDisplayConfig = DisplayConfig{800, 600, false, false};
    for (auto _ : state) {
        TimedApp app;
        double t0 = nowMs();
        if (!app.begin(30.0f, 40, 40)) {
            noDevice(state);
            return;
        }
        while (app.times.empty() && app.step()) {
        }
        state.SetIterationTime((app.times.empty() ? nowMs() - t0 : app.times[0] - t0) / 1e3);
        state.counters["startup_ms"] = app.times[0] - t0;
        app.end();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IdleLoopAndPacing(benchmark::State& state) {
    gDisplayConfig = DisplayConfig{800, 600, false, false};
    for (auto _ : state) {
        TimedApp app;
        app.stopAfter = 302;
        if (!app.begin(30.0f, 40, 40)) {
            noDevice(state);
            return;
        }
        while (app.times.size() < 2 && app.step()) {
        }
        double wall0 = nowMs(), cpu0 = processCpuMs();
        while (app.step()) {
        }
        double wall = nowMs() - wall0, cpu = processCpuMs() - cpu0;
        std::vector<double> d;
        for (size_t i = 2; i < app.times.size(); ++i) d.push_back(app.times[i] - app.times[i - 1]);
        double sum = 0;
        for (double v : d) sum += v;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["interval_mean"] = sum / double(d.size());
        state.counters["interval_min"] = *std::min_element(d.begin(), d.end());
        state.counters["interval_max"] = *std::max_element(d.begin(), d.end());
        std::vector<double> sorted = d;
        std::sort(sorted.begin(), sorted.end());
        state.counters["interval_p1"] = sorted[sorted.size() / 100];
        state.counters["interval_p99"] = sorted[sorted.size() * 99 / 100];
        state.counters["frame_ms_max"] = *std::max_element(app.durations.begin() + 2, app.durations.end());
        std::vector<double> fd(app.durations.begin() + 2, app.durations.end());
        std::sort(fd.begin(), fd.end());
        state.counters["frame_ms_median"] = fd[fd.size() / 2];
        app.end();

        TimedApp stalled;
        stalled.stopAfter = 40;
        stalled.stallAt = 20;
        stalled.begin(30.0f, 40, 40);
        while (stalled.step()) {
        }
        int bursts = 0;
        for (size_t i = 21; i < stalled.times.size(); ++i)
            if (stalled.times[i] - stalled.times[i - 1] < 20.0) ++bursts;
        state.counters["burst_frames"] = bursts;
        stalled.end();
    }
}
BENCHMARK(BM_IdleLoopAndPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReferencePacedSleep(benchmark::State& state) {
    for (auto _ : state) {
        auto clock = [] { return uint32_t(nowMs()); };
        FramePacer pacer;
        pacer.start(30.0f, clock());
        std::vector<double> times;
        while (times.size() < 302) {
            uint32_t waitMs = 0;
            if (!pacer.tick(clock(), &waitMs)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
                continue;
            }
            times.push_back(nowMs());
        }
        std::vector<double> d;
        for (size_t i = 2; i < times.size(); ++i) d.push_back(times[i] - times[i - 1]);
        double sum = 0;
        for (double v : d) sum += v;
        std::sort(d.begin(), d.end());
        state.counters["interval_mean"] = sum / double(d.size());
        state.counters["interval_min"] = d.front();
        state.counters["interval_max"] = d.back();
        state.counters["interval_p1"] = d[d.size() / 100];
        state.counters["interval_p99"] = d[d.size() * 99 / 100];
    }
}
BENCHMARK(BM_ReferencePacedSleep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::runBenchmarks(argc, argv); }
