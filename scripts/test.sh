#!/usr/bin/env bash
# Builds Polymend and runs the whole test suite: the normal build, then an
# AddressSanitizer + UndefinedBehaviorSanitizer build, then a short run of every
# libFuzzer target. Installs the Debian packages it needs first.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 30; 0 skips fuzzing)
#   SKIP_ASAN=1      skip the sanitizer build (quick local runs)
#   POLYMEND_WERROR  ON/OFF: warnings as errors in the GCC builds (default ON
#                    under CI, so a warning cannot land unnoticed)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

JOBS=$(nproc)
export SDL_NO_SIGNAL_HANDLERS=1 GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# Tests that draw need an X server; start one for the whole run.
run_with_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then "$@"; else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

echo "== build (RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYMEND_WERROR="${POLYMEND_WERROR:-$([ -n "${CI:-}" ] && echo ON || echo OFF)}" >/dev/null
cmake --build build -j"$JOBS"
echo "== tests"
run_with_display ctest --test-dir build --output-on-failure -j"$JOBS"
# A clone alone has no public samples beside it: the tests that read them must
# skip, not fail. Run them again with their folder pointed at nothing.
echo "== tests of the public samples, with the samples absent"
POLYMEND_SHARED_TESTDATA=/nonexistent/polymend-shared-testdata \
  ctest --test-dir build -R 'SharedSamples|fuzz_replay' --output-on-failure -j"$JOBS"

if [ "${SKIP_ASAN:-0}" != 1 ]; then
  echo "== build (address + undefined sanitizers)"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPOLYMEND_SANITIZE=ON -DPOLYMEND_BENCH=OFF \
    -DPOLYMEND_WERROR="${POLYMEND_WERROR:-$([ -n "${CI:-}" ] && echo ON || echo OFF)}" >/dev/null
  cmake --build build-asan -j"$JOBS"
  echo "== tests under sanitizers"
  # Leak checks stay on for our code; the display stack (Mesa, GTK) keeps
  # process-lifetime allocations that are not ours.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
    run_with_display ctest --test-dir build-asan --output-on-failure -j"$JOBS"
fi

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
if [ "$FUZZ_SECONDS" != 0 ]; then
  echo "== fuzzing (${FUZZ_SECONDS}s per target)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYMEND_SANITIZE=ON \
    -DPOLYMEND_FUZZ=ON -DPOLYMEND_GUI=OFF -DPOLYMEND_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$JOBS"
  bash scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS"
fi
echo "== all tests passed"
