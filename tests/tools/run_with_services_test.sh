#!/usr/bin/env bash
# run.sh's start with a display (tools/run-with-services.sh) on a stand-in
# installation whose "Veltora" does what the real one does when it takes an
# update: it starts the updater in a session of its own and ends; the
# updater's stand-in ("the successor") stays until told to end. The services
# must serve the successor and stop only after it has ended, or at once, with
# the successor, when run.sh is stopped. The sound driver is left to SDL.
#   run_with_services_test.sh <source root>
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/run-with-services-XXXXXX)
# nginx's worker may run as another user (nobody, when started by root).
chmod 755 "$work"
export VELTORA_SERVICES_DIR="$work/services" XDG_DATA_HOME="$work/data" MARKS="$work/marks"
unset SDL_AUDIODRIVER VELTORA_UPDATE
runner=
cleanup() {
  [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
  [ ! -f "$MARKS/successor" ] || kill "$(cat "$MARKS/successor")" 2>/dev/null || true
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
gone() { ! kill -0 "$1" 2>/dev/null; }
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
if [ -f "$MARKS/successor" ]; then echo "$VELTORA_ENDPOINTS" >"$MARKS/again"; exit 0; fi
setsid bash -c 'echo $$ >"$MARKS/successor.part" && mv "$MARKS/successor.part" "$MARKS/successor"
  until [ -e "$MARKS/end" ]; do sleep 0.1; done' </dev/null >/dev/null 2>&1 &
SH
chmod +x "$work/install/bin/32bit/Veltora"

# One row per way the run ends: the successor is closed (after run.sh was
# started again meanwhile), or run.sh is stopped while the successor runs.
for ending in closed stopped; do
  rm -rf "$MARKS"
  mkdir -p "$MARKS"
  "$src/tools/run-with-services.sh" "$work/install" >"$work/out" 2>&1 &
  runner=$!
  wait_until test -f "$MARKS/successor" || fail "$ending: the program did not start its successor"
  successor=$(cat "$MARKS/successor")
  # The first program has ended: run.sh says it waits for the successor.
  wait_until said_or_gone || fail "$ending: run.sh neither ended nor waited"
  grep -q "services stay up" "$work/out" || fail "$ending: run.sh did not wait for the successor"
  services_up || fail "$ending: the services stopped while the successor runs"
  [ "$(cat "$MARKS/sound-driver")" = unset ] || fail "$ending: SDL's sound driver was set: $(cat "$MARKS/sound-driver")"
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
  wait_until gone "$runner" || fail "$ending: run.sh did not end after the successor"
  status=0
  wait "$runner" || status=$?
  runner=
  gone "$successor" || fail "$ending: the successor outlived run.sh"
  [ "$("$src/tools/services.sh" status)" = stopped ] || fail "$ending: the services outlived run.sh"
  case $ending in
    closed) [ $status = 0 ] || fail "closed: run.sh ended with status $status";;
    stopped) [ $status = 143 ] || fail "stopped: run.sh ended with status $status";;
  esac
done
echo "the services lived as long as the program's successor, in both endings"
