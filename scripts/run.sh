#!/usr/bin/env bash
# Builds Polymend and runs it. With no arguments it opens a sample mesh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/polymend ]; then
  exec build/polymend "${@:-samples/sphere_seam.x}"
fi
# Until the window exists, show what the loader makes of a sample file.
exec build/tools/polymend-cli/polymend-cli info "${@:-samples/cube_textured.x}"
