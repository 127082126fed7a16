#!/usr/bin/env bash
# Runs every libFuzzer target in a fuzz build for a bounded time each.
#   scripts/fuzz.sh BUILD_DIR SECONDS
# New interesting inputs land in a scratch corpus; a crash leaves its input in
# fuzz-artifacts/ and fails the run: copy it into tests/fuzz/corpus/NAME/ so it
# replays as a regression case from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}
mkdir -p fuzz-artifacts
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  case "$bin" in *_replay) continue ;; esac
  name=$(basename "$bin"); short=${name#fuzz_}
  scratch=$(mktemp -d)
  seeds=tests/fuzz/corpus/$short
  echo "-- $name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix=fuzz-artifacts/"$short"- -print_final_stats=1 \
    "$scratch" $( [ -d "$seeds" ] && echo "$seeds" ) $( [ -d ../shared/testdata/x ] && echo ../shared/testdata/x ) 2>&1 | tail -n 12
  rm -rf "$scratch"
done
