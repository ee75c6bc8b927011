#!/usr/bin/env bash
# Runs the whole test list as test.sh runs it (one private Xvfb, the same
# ctest options) while every processor is kept busy by a plain CPU hog, with
# twice as many tests at once as there are processors: a test that holds
# only on a quiet machine fails here.
#   tools/suite-under-load.sh [build folder] [ctest arguments...]
# The build folder defaults to VELTORA_BUILD_DIR, then build; it must be
# built already (test.sh builds it). Prints the load average before, during
# (every minute) and after the run; the exit status is ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${VELTORA_BUILD_DIR:-build}
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  BUILD_DIR=$1
  shift
fi
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  echo "suite-under-load: $BUILD_DIR holds no built tests (run test.sh first)" >&2
  exit 2
fi

CPUS=$(nproc)
JOBS=$((2 * CPUS))
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/veltora-runtime-XXXXXX)
  export XDG_RUNTIME_DIR
fi

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# One busy loop per processor, and a reporter of the load; all stopped on
# the way out, however the run ends.
HOGS=()
REPORTER=
stop_all() {
  local pid
  for pid in "${HOGS[@]}" $REPORTER; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${HOGS[@]}" $REPORTER; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

echo "suite-under-load: load before: $(loadavg); $CPUS processors, $CPUS hogs, ctest -j $JOBS"
for _ in $(seq "$CPUS"); do
  sh -c 'while :; do :; done' &
  HOGS+=($!)
done
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  while :; do
    sleep 60 &
    nap=$!
    wait "$nap"
    echo "suite-under-load: load now: $(loadavg)"
  done
) &
REPORTER=$!

XVFB=(xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset")
started=$(date +%s)
status=0
(cd "$BUILD_DIR" && "${XVFB[@]}" ctest --output-on-failure --timeout 600 -j "$JOBS" "$@") || status=$?
echo "suite-under-load: load at the end: $(loadavg); $(( $(date +%s) - started )) s; ctest status $status"
exit $status
