#!/usr/bin/env bash
# Installs what is missing, builds, starts the local services and Veltora.
# With a display, Veltora starts for the user as usual
# (tools/run-with-services.sh): the services stay up while Veltora, or the
# new Veltora an update started, runs, and stop when the last of them ends
# (Ctrl+C ends the program and the services). With no display, the
# teacher's day runs on a private Xvfb with a data folder of its own, driven
# by clicks and keys as a user drives it (tools/day-by-clicks.sh): a
# screenshot of each step is saved and their paths printed; then
# everything ends.
#   ./run.sh --install-only   installs what is missing, builds and installs
#                             into out/install (tools/build-install.sh);
#                             starts nothing
#   VELTORA_SHOTS_DIR   where screenshots go (default: out/screenshots)
#   VELTORA_RUN_SECONDS the longest the headless day waits for each step
#                       (default: 60)
#   VELTORA_UPDATE      what the local update server offers: current
#                       (default), newer or required (see tools/services.sh)
#   VELTORA_JOBS        parallel build jobs (default: all processors)
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  ""|--install-only) ;;
  *) echo "usage: $0 [--install-only]" >&2; exit 2;;
esac

bash tools/install-deps.sh
# An installation tree as the programs expect it: <root>/KorvanelTea and
# <root>/bin/32bit/Veltora.
tools/build-install.sh
INSTALL_DIR=out/install
if [ "${1:-}" = "--install-only" ]; then
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec tools/day-by-clicks.sh "$INSTALL_DIR"
fi
exec tools/run-with-services.sh "$INSTALL_DIR"
