#!/usr/bin/env bash
# tools/services.sh started again while a program runs: the program read
# endpoints.ini at its own start only, so the services come back on the
# ports they had (here after their nginx's master was killed, leaving its
# workers behind), and only when another program took one of those ports do
# they move, saying why.
#   services_keep_ports_test.sh <source root>
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/services-keep-ports-XXXXXX)
export VELTORA_SERVICES_DIR="$work/services"
unset VELTORA_UPDATE
program="$work/install/bin/32bit"
stranger=
cleanup() {
  [ -z "$stranger" ] || kill "$stranger" 2>/dev/null || true
  "$src/tools/services.sh" stop >/dev/null 2>&1 || true
  # nginx workers of this state left running (when the services failed to
  # end them), told by the logs they hold open.
  local exe
  for exe in $(find /proc/[0-9]*/exe -maxdepth 0 -lname "$(readlink -f "$(command -v nginx)")" 2>/dev/null); do
    ! find "${exe%/exe}/fd" -maxdepth 1 -lname "$work/*" 2>/dev/null | grep -q . || kill "$(basename "${exe%/exe}")" || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$program"

base() { sed -n 's/^config=//p' "$program/endpoints.ini" | head -1; }
rtmp() { sed -n 's|^studentStreams=rtmp://\([^/]*\)/.*|\1|p' "$program/endpoints.ini"; }
# The services answer where endpoints.ini says: the site and the RTMP port.
answering() {
  local where
  curl -sf -o /dev/null --max-time 10 "$(base)/pc/TeaMediaLine.json" || return 1
  where=$(rtmp)
  (exec 3<>"/dev/tcp/${where%:*}/${where#*:}") 2>/dev/null
}
start() { "$src/tools/services.sh" start "$program" >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "start failed"; }; }

start
answering || fail "the first start does not answer"
first=$(cat "$program/endpoints.ini")

# nginx's master dies (its workers go on holding the ports); the services
# are started again while the program would still be running.
master=$(cat "$VELTORA_SERVICES_DIR/nginx.pid")
kill -9 "$master"
while kill -0 "$master" 2>/dev/null && [ "$(sed "s/.*) //" "/proc/$master/stat" 2>/dev/null | cut -c1)" != Z ]; do sleep 0.1; done
start
[ "$(cat "$program/endpoints.ini")" = "$first" ] ||
  fail "the services moved: $(diff <(echo "$first") "$program/endpoints.ini" || true)"
answering || fail "the services do not answer on their kept ports"

# Another program takes the site's port while the services are down: they
# move, and say why.
old=$(base)
port=${old##*:}
"$src/tools/services.sh" stop
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
print("listening", flush=True); time.sleep(600)' "$port" >"$work/stranger" &
stranger=$!
for _ in $(seq 100); do grep -q listening "$work/stranger" && break; sleep 0.1; done
grep -q listening "$work/stranger" || fail "the stranger could not take port $port"
start
grep -q "port $port of the last start is taken" "$work/out" || fail "no word of the taken port: $(cat "$work/out")"
[ "$(base)" != "$old" ] || fail "the services kept a port another program holds"
answering || fail "the services do not answer on their new ports"

# A port chosen free is taken before nginx binds it (another program's
# connection was given it meanwhile): the services choose new ones and start.
kill "$stranger"
stranger=
"$src/tools/services.sh" stop
mkdir -p "$work/bin"
cat >"$work/bin/nginx" <<FAKE
#!/bin/sh
if [ ! -e "$work/bind-failed" ]; then
  touch "$work/bind-failed"
  echo "nginx: [emerg] bind() to 127.0.0.1:$port failed (98: Address already in use)" >&2
  exit 1
fi
exec "$(command -v nginx)" "\$@"
FAKE
chmod +x "$work/bin/nginx"
PATH="$work/bin:$PATH" "$src/tools/services.sh" start "$program" >"$work/out" 2>&1 ||
  { cat "$work/out" >&2; fail "a port taken at the bind ended the start"; }
[ -e "$work/bind-failed" ] || fail "the servers' start was not tried on a taken port"
grep -q "taken meanwhile" "$work/out" || fail "no word of the port taken meanwhile: $(cat "$work/out")"
answering || fail "the services do not answer on the ports chosen again"
echo "PASS"
