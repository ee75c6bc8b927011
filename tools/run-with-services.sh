#!/usr/bin/env bash
# Runs an installed Veltora for the user with the local services
# (tools/services.sh), as run.sh does with a display.
#   tools/run-with-services.sh <installation folder>
# The services live as long as the program and whatever it started: when
# Veltora hands over to the updater (KorvanelTea), which starts the new
# Veltora in a session of its own, the services stay up for the new program;
# they stop when the last of them has ended. Ending this script (Ctrl+C,
# SIGTERM, a closed terminal) ends the program and its successors too, then
# the services. The processes are told by a mark in their environment,
# which every process the program starts inherits. One run holds the
# services at a time: a second start while they serve a running program
# leaves them to it and only starts Veltora (which finds its running
# instance).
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

RUN_MARK="VELTORA_RUN=$$-$(date +%s%N)"
# The program and its successors: the processes carrying this run's mark.
# This shell and its commands do not carry it.
family() {
  grep -lszx "$RUN_MARK" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
# A process as it was found: its pid and its start (a pid is given again to
# a later process), e.g. "4711:123456"; nothing once it has ended (an ended
# process that no one has reaped yet has ended too).
identity() {
  local pid=$1 stat
  stat=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || return 0
  # After the name: the state is the first field, the start the twentieth.
  # shellcheck disable=SC2086
  set -- $stat
  [ $# -ge 20 ] || return 0
  case $1 in Z|X|x) return 0;; esac
  echo "$pid:${20}"
}
still_runs() {
  [ "$(identity "${1%%:*}")" = "$1" ]
}
# The program and its successors as two scans find them, and each one ever
# found until it has ended. A scan lists the processes first and reads them
# after: one that hands over to its successor and ends in between is missed,
# and its successor, born after the listing, too; the second scan lists after
# the first has read, so it finds the successor. And one leaves the scans as
# soon as its memory is gone, before the rest of its end (closing what it
# held, which for a program that held much takes a while on a busy machine):
# it counts as ended only once it has. Sets pids (found now) and left (found
# ever, not ended yet); told keeps who was found.
told=
scan_family() {
  local pid id
  pids=$(family; family)
  for pid in $pids; do
    id=$(identity "$pid")
    [ -z "$id" ] || case " $told " in *" $id "*) ;; *) told="$told $id";; esac
  done
  left=
  for id in $told; do ! still_runs "$id" || left="$left ${id%%:*}"; done
}
# Each round ends whoever the scans find, so a successor born while the
# program handed over is ended too, until no one is found and every process
# told to end has ended. After ten seconds the rest are killed.
end_family() {
  local round
  for round in $(seq 200); do
    scan_family
    [ -n "$pids$left" ] || return 0
    # shellcheck disable=SC2086
    if [ "$round" -le 100 ]; then kill $pids 2>/dev/null || true
    else kill -9 $pids $left 2>/dev/null || true; fi
    sleep 0.1
  done
  echo "run: what Veltora started did not end (pid$left)" >&2
}
trap 'tools/services.sh stop >/dev/null 2>&1 9>&- || true' EXIT
trap 'end_family; exit 130' INT
trap 'end_family; exit 143' TERM HUP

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
env "$RUN_MARK" "$PROGRAM_DIR/Veltora" 9>&- &
status=0
wait $! || status=$?
# The services stay until the last of what the program started has ended.
scan_family
if [ -n "$pids$left" ]; then
  echo "run: Veltora has ended; the services stay up for what it started (pid $(echo ${pids:-$left}))"
  until [ -z "$pids$left" ]; do sleep 0.5; scan_family; done
fi
exit "$status"
