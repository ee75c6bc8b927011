#!/usr/bin/env bash
# The teacher's day by clicks (tools/day-by-clicks.sh) on a fresh
# installation of this build, with services, data and display of its own,
# from the microphone named (VELTORA_MICROPHONE), the whole day or its
# recordings (VELTORA_DAY). Screenshots go to
# <build>/screenshots/day_by_clicks/<microphone>-<day>/.
# VELTORA_KEEP_DIR, when set, is where the run's data and log folder
# (demo/: the program's log, the recordings) is kept.
#   day_by_clicks_test.sh <source root> <build folder> <microphone> <day>
set -euo pipefail
src=$1 build=$2 microphone=$3 day=$4
work=$(mktemp -d /tmp/day-by-clicks-XXXXXX)
keep() {
  if [ -n "${VELTORA_KEEP_DIR:-}" ] && [ -d "$work/demo" ]; then
    mkdir -p "$VELTORA_KEEP_DIR" && cp -a "$work/demo" "$VELTORA_KEEP_DIR/" || true
  fi
  rm -rf "$work"
}
trap keep EXIT
# Only its owner may enter the folder, as root's home or a home folder
# Debian makes: the services serve from it all the same.
chmod 700 "$work"
cmake --install "$build" --prefix "$work/install" >/dev/null
VELTORA_SERVICES_DIR="$work/services" VELTORA_WORK_DIR="$work/demo" \
  VELTORA_SHOTS_DIR="$build/screenshots/day_by_clicks/$microphone-$day" \
  VELTORA_MICROPHONE="$microphone" VELTORA_DAY="$day" \
  "$src/tools/day-by-clicks.sh" "$work/install" || {
  status=$?
  echo "--- the program's log (last lines)"
  tail -40 "$work/demo/veltora.log" 2>/dev/null || true
  exit "$status"
}
