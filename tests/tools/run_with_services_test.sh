#!/usr/bin/env bash
# run.sh's start with a display (tools/run-with-services.sh) on a stand-in
# installation whose "Veltora" does what the real one does when it takes an
# update: it starts the updater in a session of its own and ends; the
# updater starts the new program ("the successor") and ends; the successor
# stays until told to end. The services
# must serve the successor and stop only after it has ended, or at once, with
# the successor, when run.sh is stopped. The sound driver is left to SDL.
#   run_with_services_test.sh <source root>
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/run-with-services-XXXXXX)
# Only its owner may enter the folder, as root's home or a home folder
# Debian makes: the services serve from it all the same.
chmod 700 "$work"
export VELTORA_SERVICES_DIR="$work/services" XDG_DATA_HOME="$work/data" MARKS="$work/marks"
unset SDL_AUDIODRIVER VELTORA_UPDATE
runner=
cleanup() {
  [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
  [ ! -f "$MARKS/last" ] || kill "$(cat "$MARKS/last")" 2>/dev/null || true
  "$src/tools/services.sh" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- run-with-services output"; cat "$work/out" >&2 || true; exit 1; }

# Waits up to a minute for a condition (a command).
wait_until() {
  local deadline=$(( SECONDS + 60 ))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
# An ended process that no one has reaped yet is gone too.
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]; }
said_or_gone() { grep -q "services stay up" "$work/out" || gone "$runner"; }
services_up() {
  local base
  base=$(sed -n 's/^config=//p' "$work/install/bin/32bit/endpoints.ini" | head -1)
  [ "$("$src/tools/services.sh" status)" = running ] &&
    curl -sf -o /dev/null "$base/pc/TeaMediaLine.json"
}

mkdir -p "$work/install/bin/32bit"
cat >"$work/install/bin/32bit/Veltora" <<'SH'
#!/usr/bin/env bash
echo "${SDL_AUDIODRIVER-unset}" >"$MARKS/sound-driver"
# A second start finds the running instance and ends.
if [ -f "$MARKS/last" ]; then echo "$VELTORA_ENDPOINTS" >"$MARKS/again"; exit 0; fi
if [ -f "$MARKS/hold" ]; then
  echo $$ >"$MARKS/last"
  until [ -e "$MARKS/end" ]; do sleep 0.1; done
  exit 0
fi
# The updater, in a session of its own, starts the new program (in another)
# and ends.
setsid bash -c 'setsid bash "$0" </dev/null >/dev/null 2>&1 &' "$(dirname "$0")/successor" </dev/null >/dev/null 2>&1 &
SH
cat >"$work/install/bin/32bit/successor" <<'SH'
#!/usr/bin/env bash
# The new program. One told to end may hand its end to a reporter that takes
# its place (the same process, another image) and takes a while.
if [ -f "$MARKS/report" ]; then trap 'exec sleep 2' TERM; fi
echo $$ >"$MARKS/last.part" && mv "$MARKS/last.part" "$MARKS/last"
until [ -e "$MARKS/end" ]; do sleep 0.1; done
SH
chmod +x "$work/install/bin/32bit/Veltora"

# One row per way the run goes: the program takes an update and its
# successor is closed (run.sh being started again meanwhile); the same, but
# run.sh is stopped while the successor runs; the same, with a successor
# that ends through its reporter; run.sh is stopped while the program itself
# runs.
for row in "update closed 0" "update stopped 143" "report stopped 143" "hold stopped 143"; do
  read -r way ending expected <<<"$row"
  rm -rf "$MARKS"
  mkdir -p "$MARKS"
  [ "$way" != hold ] || touch "$MARKS/hold"
  [ "$way" != report ] || touch "$MARKS/report"
  "$src/tools/run-with-services.sh" "$work/install" >"$work/out" 2>&1 &
  runner=$!
  wait_until test -f "$MARKS/last" || fail "$row: the program did not start"
  last=$(cat "$MARKS/last")
  if [ "$way" != hold ]; then
    # The first program has ended: run.sh says it waits for the successor.
    wait_until said_or_gone || fail "$row: run.sh neither ended nor waited"
    grep -q "services stay up" "$work/out" || fail "$row: run.sh did not wait for the successor"
  fi
  services_up || fail "$row: the services are not up while the program runs"
  [ "$(cat "$MARKS/sound-driver")" = unset ] || fail "$row: SDL's sound driver was set: $(cat "$MARKS/sound-driver")"
  case $ending in
    closed)
      # A second start leaves the services to the running program.
      endpoints=$(cat "$work/install/bin/32bit/endpoints.ini")
      "$src/tools/run-with-services.sh" "$work/install" >"$work/out-again" 2>&1 || fail "the second start failed"
      [ -f "$MARKS/again" ] || fail "the second start did not start the program"
      [ "$(cat "$work/install/bin/32bit/endpoints.ini")" = "$endpoints" ] || fail "the second start moved the services"
      services_up || fail "the second start stopped the services"
      touch "$MARKS/end";;
    stopped) kill -TERM "$runner";;
  esac
  wait_until gone "$runner" || fail "$row: run.sh did not end"
  status=0
  wait "$runner" || status=$?
  runner=
  gone "$last" || fail "$row: the program outlived run.sh"
  [ "$("$src/tools/services.sh" status)" = stopped ] || fail "$row: the services outlived run.sh"
  [ "$status" = "$expected" ] || fail "$row: run.sh ended with status $status"
done
echo "the services lived as long as the program and its successor"
