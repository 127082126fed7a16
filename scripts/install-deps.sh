#!/usr/bin/env bash
# Installs the Debian 12 packages Polymend builds, tests and benchmarks with.
# Safe to run repeatedly: it asks apt only for what is missing.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libassimp-dev libstb-dev libjpeg62-turbo-dev
  libsdl2-dev libgtk-3-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libxxhash-dev libmeshoptimizer-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl1-mesa
  xvfb xauth
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
