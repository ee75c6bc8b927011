#!/usr/bin/env bash
# Runs an installed Veltora for the user with the local services
# (tools/services.sh), as run.sh does with a display.
#   tools/run-with-services.sh <installation folder>
# The services live as long as the program and whatever it started: when
# Veltora hands over to the updater (KorvanelTea), which starts the new
# Veltora in a session of its own, the services stay up for the new program;
# they stop when the last of them has ended. Ending this script (Ctrl+C,
# SIGTERM, a closed terminal) ends the program and its successors too, then
# the services. One run holds the services at a time: a second start while
# they serve a running program leaves them to it and only starts Veltora
# (which finds its running instance).
#   VELTORA_SERVICES_DIR  the services' state (default: out/services)
#   VELTORA_UPDATE        what the update server offers (see tools/services.sh)
set -euo pipefail
INSTALL_DIR=$(cd "${1:?installation folder}" && pwd)
cd "$(dirname "$0")/.."
PROGRAM_DIR="$INSTALL_DIR/bin/32bit"
STATE=${VELTORA_SERVICES_DIR:-out/services}
export VELTORA_ENDPOINTS="$PROGRAM_DIR/endpoints.ini"

# The lock is this shell's alone: what it starts gets no copy (9>&-).
mkdir -p "$STATE"
exec 9>>"$STATE/run.lock"
if ! flock -n 9; then
  echo "run: the services already serve a running Veltora; it is started again with them"
  exec "$PROGRAM_DIR/Veltora" 9>&-
fi

# The program runs under a keeper (tools/keep-family.py) that stays until
# the program and every process it started, in a session of its own or not,
# have ended, and that ends them all when told to end.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
keeper=
end_keeper() {
  [ -z "$keeper" ] || { kill -TERM "$keeper" 2>/dev/null || true; wait "$keeper" 2>/dev/null || true; }
}
trap 'tools/services.sh stop >/dev/null 2>&1 9>&- || true' EXIT
trap 'end_keeper; exit 130' INT
trap 'end_keeper; exit 143' TERM HUP

# Local services: nginx with the RTMP module and the site that serves the
# live configuration, media lines, update documents and uploads, plus an
# endpoints file that points every server role at them. The installation is
# recorded in the data folder as the updater records what it installed, so
# the update server's answer describes this build.
tools/services.sh start "$PROGRAM_DIR" 9>&-
DATA_FOLDER="${XDG_DATA_HOME:-$HOME/.local/share}/VeltoraTea"
mkdir -p "$DATA_FOLDER"
cp "$STATE/installed-ver" "$DATA_FOLDER/ver"

# Started in the background so that a signal to this script is acted on at
# once (a foreground command would hold it until the program ended).
"$PYTHON" tools/keep-family.py "$PROGRAM_DIR/Veltora" 9>&- &
keeper=$!
status=0
wait "$keeper" || status=$?
keeper=
exit "$status"
