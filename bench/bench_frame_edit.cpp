// Editing in the running application on a 65535-vertex mesh (bench_grid.h's
// waved grid), 1024 x 768, on the machine's OpenGL (Mesa's software renderer
// under Xvfb here):
//   BM_FrameMenus/closed|open|open-no-text  a frame of a turning model with
//                        the menus closed, with all four open, and open with
//                        their labels' texts removed; the difference is what
//                        the open menus add to a frame, and how much of it is
//                        the boxes' fill
//   BM_SelectionRect     applySelectionRect over every vertex (a new selection
//                        of the whole view), colours included
//   BM_PerVertexCommand  "[N] Normalize Normal" on a full selection through
//                        the Edit menu (undo copy included), then the frame that
//                        uploads the changed vertices; command_ms is the command
//                        alone (its undo copy included), frame_after_ms the
//                        frame that uploads, frame_unchanged_ms the same frame
//                        with nothing to upload
//   BM_UndoRedo          Ctrl+Z and Ctrl+Y of "[M] Swap Y/Z", each followed by
//                        the frame that uploads the mesh that came back;
//                        step_ms is the history step alone
//   BM_History64         64 recorded steps of the mesh; history_mib is the
//                        memory they hold (limit 1024)
// Frame figures are medians of 60 frames, each ended by a one-pixel read back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_app.h"
#include "bench_grid.h"

namespace {

using namespace benchapp;

const std::string& gridPath() {
    static std::string path;
    if (path.empty()) {
        path = "/tmp/polymend-bench-edit-grid.x";
        writeBenchGrid("/tmp/polymend-bench-edit-grid.txt.x", path);
    }
    return path;
}

bool startWithGrid(BenchApp& app, benchmark::State& state) {
    if (!startApp(app, state)) return false;
    app.openDroppedFile(gridPath().c_str());
    if (!app.meshLoaded || app.meshCache.vertexCount != 65535) {
        failRun(state, "grid did not load: " + gridPath());
        app.end();
        return false;
    }
    app.drawScene();
    return true;
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void selectAll(AppMain& app) {
    app.selectionStart[0] = app.selectionStart[1] = -1e6f;
    app.selectionEnd[0] = app.selectionEnd[1] = 1e6f;
    app.applySelectionRect(false, false, false);
}

void BM_FrameMenus(benchmark::State& state) {
    const bool open = state.range(0) >= 1;
    state.SetLabel(state.range(0) == 2 ? "open-no-text" : open ? "open" : "closed");
    BenchApp app;
    if (!startWithGrid(app, state)) return;
    if (open) {
        toggleAllMenus(app.menus);
        for (int i = 0; i < 80; ++i)
            for (MenuObj* m : app.menus.all) m->update(GuiInput());
    }
    if (state.range(0) == 2)
        for (MenuObj* m : app.menus.all) {
            m->header.label.text = nullptr;
            for (int i = 0; i < m->itemCount; ++i) m->items[i].label.text = nullptr;
        }
    for (auto _ : state) {
        std::vector<double> t;
        for (int i = 0; i < 60; ++i) {
            app.modelYaw += 0.01f;
            app.viewDamaged = true;
            double t0 = nowMs();
            app.drawScene();
            finishFrame(*app.device);
            t.push_back(nowMs() - t0);
        }
        state.SetIterationTime(median(t) / 1e3);
        state.counters["median_ms"] = median(t);
    }
    app.end();
}
BENCHMARK(BM_FrameMenus)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SelectionRect(benchmark::State& state) {
    BenchApp app;
    if (!startWithGrid(app, state)) return;
    for (auto _ : state) selectAll(app);
    size_t selected = 0;
    for (const CachedVertex& v : app.meshCache.vertexCache) selected += (v.flags & kVertexSelected) ? 1 : 0;
    if (selected != 65535) failRun(state, "not every vertex was selected");
    app.end();
}
BENCHMARK(BM_SelectionRect)->Unit(benchmark::kMillisecond);

void BM_PerVertexCommand(benchmark::State& state) {
    BenchApp app;
    if (!startWithGrid(app, state)) return;
    selectAll(app);
    std::vector<double> command, frame, still;
    for (auto _ : state) {
        app.menus.edit.items[int(EditItem::NormalizeNormal)].toggled = true;
        double t0 = nowMs();
        app.runEditCommands();
        double t1 = nowMs();
        app.viewDamaged = true;
        app.drawScene();
        finishFrame(*app.device);
        double t2 = nowMs();
        command.push_back(t1 - t0);
        frame.push_back(t2 - t1);
        // The same frame again, nothing to upload: the upload is the difference.
        state.PauseTiming();
        app.viewDamaged = true;
        double t3 = nowMs();
        app.drawScene();
        finishFrame(*app.device);
        still.push_back(nowMs() - t3);
        state.ResumeTiming();
    }
    if (app.history.undoCount() == 0) failRun(state, "the command changed nothing");
    state.counters["command_ms"] = median(command);
    state.counters["frame_after_ms"] = median(frame);
    state.counters["frame_unchanged_ms"] = median(still);
    app.end();
}
BENCHMARK(BM_PerVertexCommand)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_UndoRedo(benchmark::State& state) {
    BenchApp app;
    if (!startWithGrid(app, state)) return;
    app.menus.edit.items[int(EditItem::SwapYZ)].toggled = true;
    app.runEditCommands();
    if (!app.history.canUndo()) {
        failRun(state, "Swap Y/Z recorded nothing");
        app.end();
        return;
    }
    app.drawScene();
    std::vector<double> step;
    bool back = true;
    for (auto _ : state) {
        double t0 = nowMs();
        if (back) app.undo();
        else app.redo();
        step.push_back(nowMs() - t0);
        back = !back;
        app.viewDamaged = true;
        app.drawScene();
        finishFrame(*app.device);
    }
    state.counters["step_ms"] = median(step);
    app.end();
}
BENCHMARK(BM_UndoRedo)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_History64(benchmark::State& state) {
    BenchApp app;
    if (!startWithGrid(app, state)) return;
    for (auto _ : state) {
        app.history.clear();
        for (int i = 0; i < 64; ++i) {
            MeshState s;
            if (!captureMeshState(app.liveState(), s)) {
                failRun(state, "capture failed");
                break;
            }
            app.history.recordChange(std::move(s));
        }
    }
    state.counters["steps"] = double(app.history.undoCount());
    state.counters["history_mib"] = double(app.history.bytesHeld()) / (1024.0 * 1024.0);
    app.end();
}
BENCHMARK(BM_History64)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::runBenchmarks(argc, argv); }
