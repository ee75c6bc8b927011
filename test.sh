#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
#   ./test.sh                 all tests
#   ./test.sh -L e2e          extra arguments go to ctest
# VELTORA_BUILD_DIR chooses the build folder (default: build).
# VELTORA_TSAN=0 skips the ThreadSanitizer pass over the threaded tests.
# VELTORA_ASAN=0 skips the AddressSanitizer pass over the libraries' and app's tests.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/install-deps.sh

BUILD_DIR=${VELTORA_BUILD_DIR:-build}
JOBS=${VELTORA_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so another clone reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
export CCACHE_NOHASHDIR=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/veltora-runtime-XXXXXX)
  export XDG_RUNTIME_DIR
fi

# Configured once (the build re-runs CMake itself when a CMakeLists.txt
# changes): a forced configure regenerates every Qt target's moc and uic
# output and recompiles what includes it.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS"

# Tests that need a real X server carry the label xvfb; one private Xvfb
# serves the whole run. Everything else runs on Qt's offscreen platform.
# -noreset: the server would reset each time its last client leaves, and a
# test that connects during that reset is dropped ("could not connect").
XVFB=(xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset")

# Runs ctest in a build folder (the rest of the command line is ctest's);
# when a test fails, what each failed check said is repeated at the end, in
# short, where a long log's tail still shows it.
run_ctest() {
  local dir=$1
  shift
  if (cd "$dir" && "$@"); then
    return 0
  fi
  local log="$dir/Testing/Temporary/LastTest.log"
  if [ -f "$log" ]; then
    echo "What the failed tests' checks said (from $log):"
    grep -E -A6 '(: Failure$|^[^ ]*runtime error|ERROR: (Address|Thread|Leak)Sanitizer|WARNING: ThreadSanitizer)' "$log" |
      grep -v -E '^\[?[0-9]{4}-[0-9]{2}-[0-9]{2} ' | head -n 40 || true
  fi
  return 1
}

run_ctest "$BUILD_DIR" "${XVFB[@]}" ctest --output-on-failure --timeout 600 -j "$JOBS" "$@"

# The threaded tests once more under ThreadSanitizer (only with no ctest
# arguments, i.e. a full run). Qt is not built with the sanitizer, so what
# it does inside its own library (allocating a queued call's event, waking
# a QThread's waiters) goes untracked: its futex locks that order those
# steps are invisible, and tracking them only yields false reports.
if [ "${VELTORA_TSAN:-1}" != "0" ] && [ $# -eq 0 ]; then
  TSAN_DIR="${BUILD_DIR}-tsan"
  if [ ! -f "$TSAN_DIR/build.ninja" ]; then
    cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTORA_SANITIZE=thread \
      -DVELTORA_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$TSAN_DIR" -j "$JOBS" --target tsan_tests
  TSAN_SUPP="$PWD/tools/tsan.supp"  # known reports of Qt's uninstrumented hand-offs
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$TSAN_SUPP" \
    run_ctest "$TSAN_DIR" "${XVFB[@]}" ctest --output-on-failure --timeout 900 -j "$JOBS" -L tsan
fi

# The tests of the libraries (libs/, skinui/, platform/) and of app/ once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, leaks on (only with
# no ctest arguments, i.e. a full run). The windows' tests stay out: built
# and run a second time they would not fit in CI's time on two cores. The
# crash-dump test (common/) faults on purpose and is not among them.
if [ "${VELTORA_ASAN:-1}" != "0" ] && [ $# -eq 0 ]; then
  ASAN_DIR="${BUILD_DIR}-asan"
  if [ ! -f "$ASAN_DIR/build.ninja" ]; then
    cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTORA_SANITIZE=address \
      -DVELTORA_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$ASAN_DIR" -j "$JOBS" --target asan_tests
  LSAN_SUPP="$PWD/tools/lsan.supp"  # leaks inside system libraries, each with its reason
  # No OpenGL for Qt's X windows: Mesa's driver leaks its one-time setup and
  # is unloaded before the leak check, so its reports cannot be told apart.
  QT_XCB_GL_INTEGRATION=none ASAN_OPTIONS="detect_leaks=1" \
    UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" LSAN_OPTIONS="suppressions=$LSAN_SUPP print_suppressions=0" \
    run_ctest "$ASAN_DIR" "${XVFB[@]}" ctest --output-on-failure --timeout 900 -j "$JOBS" -R '^(libs_|skinui\.|platform[._]|app\.)'
fi
