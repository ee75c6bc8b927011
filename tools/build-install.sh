#!/usr/bin/env bash
# Builds what the installation holds and installs it, as run.sh does before
# it starts anything: <checkout>/out/install, with KorvanelTea at its root
# and Veltora with its libraries, translations and sounds in bin/32bit.
# Neither the tests nor the benchmarks are built (test.sh builds them).
#   VELTORA_BUILD_DIR  the build folder (default: build, shared with test.sh)
#   VELTORA_JOBS       parallel build jobs (default: all processors)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD_DIR=${VELTORA_BUILD_DIR:-build}
JOBS=${VELTORA_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so another clone reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CCACHE_NOHASHDIR=1
# Configured once: the build re-runs CMake by itself when a CMakeLists.txt
# or a globbed folder changes, while a forced configure would make every
# Qt target regenerate its moc and uic output and recompile what includes
# it, though nothing changed. Configured as test.sh configures it, so that
# the two share the folder.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# veltora_product is everything the installation holds (see CMakeLists.txt).
cmake --build "$BUILD_DIR" -j "$JOBS" --target veltora_product
cmake --install "$BUILD_DIR" --prefix "$ROOT/out/install" >/dev/null
