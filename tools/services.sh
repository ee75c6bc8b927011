#!/usr/bin/env bash
# Local services for running Veltora on one machine: a private nginx on
# loopback with its RTMP module (application "video" for the room's streams)
# and an HTTP site serving every document the program fetches (media lines,
# live configuration, speed-test document, group pictures, update documents,
# download and playback pages) and answering its uploads (documents,
# whiteboard pictures, log archives, snapshots, reports) through
# tools/upload-service.py, plus an endpoints file that points every server
# role at them.
#   tools/services.sh start <program folder>   writes <program folder>/endpoints.ini
#   tools/services.sh stop
#   tools/services.sh status
# VELTORA_SERVICES_DIR holds their state (default: out/services). A start
# keeps the ports of the last one while they are free, so a program still
# running (after nginx died, say) finds the services where they were.
# The update server describes the installed build; <state>/installed-ver
# is that build's manifest as the updater records it in the data folder
# ("ver") after installing it, under the program's own version.
# VELTORA_UPDATE chooses what the server offers:
#   current   (default) the installed build is the latest release
#   newer     a newer release (the same build and one added file) is offered
#   required  that newer release is required
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
STATE=${VELTORA_SERVICES_DIR:-$ROOT/out/services}
PIDFILE="$STATE/nginx.pid"
NGINX=$(readlink -f "$(command -v nginx || echo /usr/sbin/nginx)")
UPLOAD_PIDFILE="$STATE/upload-service.pid"
# Debian's interpreter (tools/install-deps.sh installs it): a version
# manager's shim first in PATH can cost seconds at every call.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

# The version the program reports of itself (the home window's "版本更新").
program_version() {
  local v
  v=$(sed -n 's/^const char kAppVersion\[\] = "\([0-9.]*\)";.*/\1/p' "$ROOT/home/ClassListUpdate.cpp")
  [ -n "$v" ] || { echo "services: the program's version is not found in home/ClassListUpdate.cpp" >&2; exit 1; }
  echo "$v"
}

# PNGs of one colour, for the group pictures: width height RRGGBB file,
# four arguments a picture.
solid_pngs() {
  "$PYTHON" - "$@" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
args = sys.argv[1:]
for i in range(0, len(args), 4):
    w, h, colour, out = int(args[i]), int(args[i + 1]), bytes.fromhex(args[i + 2]), args[i + 3]
    rows = b"".join(b"\0" + colour * w for _ in range(h))
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}

# Free loopback ports, as many as asked, one a line (held together while
# chosen, so they differ).
free_ports() {
  "$PYTHON" - "$1" <<'PY'
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held:
    s.bind(("127.0.0.1", 0))
print("\n".join(str(s.getsockname()[1]) for s in held))
for s in held:
    s.close()
PY
}

# The ports given that are taken on loopback, one a line (none: all free).
# Bound as the servers bind them (address reuse on): a port whose last
# connections are still closing is free for them.
taken_ports() {
  "$PYTHON" - "$@" <<'PY'
import socket, sys
for port in sys.argv[1:]:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", int(port)))
    except OSError:
        print(port)
    finally:
        s.close()
PY
}

# The ports of this start: those of the last start while they are free (a
# running program read them from endpoints.ini at its start and reads them
# only then), else new ones, saying why. Written to <state>/ports as
# "http rtmp upload".
choose_ports() {
  local kept taken
  if [ -f "$STATE/ports" ] && read -r -a kept <"$STATE/ports" && [ ${#kept[@]} = 3 ]; then
    taken=$(taken_ports "${kept[@]}")
    if [ -z "$taken" ]; then
      echo "${kept[*]}" >"$STATE/ports"
      return
    fi
    echo "services: port $(echo $taken) of the last start is taken by another program: new ports are chosen," \
      "and a Veltora still running uses the old ones until it is started again" >&2
  fi
  free_ports 3 | paste -sd ' ' >"$STATE/ports"
}

# The live configuration travels as Base64 of its bytes raised by 3.
encode_config() {
  "$PYTHON" -c 'import base64,sys; print(base64.b64encode(bytes((b+3)%256 for b in sys.argv[1].encode())).decode())' "$1"
}

# The update documents for the installation under <root>, laid out as the
# update server serves them: /version/<app>, /latest/<app> (the manifest)
# and /store/cached/<sha1>. The installed build is the release of the
# program's own version; a newer release (mode "newer" or "required") is the
# same build under a version that grows with the clock, with one added file.
# A file's digest is kept with its size and time of change in
# <state>/digests.json and the store keeps what it holds, so a start with an
# unchanged installation reads and copies nothing. (Not the time of its last
# status change: cmake --install sets every file's permissions again.) A
# file changed in the last two seconds is not kept: a change within the
# same tick of the clock would leave its time as it was.
publish_update() {
  "$PYTHON" - "$1" "$2" "$3" "$4" "$5" "$6" <<'PY'
import hashlib, json, os, sys, time
root, html, mode, installed_ver, installed, digests_file = sys.argv[1:7]
root = os.path.realpath(root)
app = "VeltoraTea"
skip = {"KorvanelTmp", os.path.join("bin", "32bit", "endpoints.ini")}
store = os.path.join(html, "store", "cached")
os.makedirs(store, exist_ok=True)
try:
    with open(digests_file) as f:
        known = json.load(f)
except (OSError, ValueError):
    known = {}

def put(digest, data):
    # Written whole under a passing name, so an interrupted start leaves no
    # short file under a digest.
    target = os.path.join(store, digest)
    if not os.path.exists(target):
        with open(target + ".part", "wb") as f:
            f.write(data)
        os.replace(target + ".part", target)

# rel -> (size, digest)
files, digests = {}, {}
settled = time.time_ns() - 2 * 10**9
if os.path.isdir(root):
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.lower().startswith("log")]
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if rel in skip:
                continue
            st = os.stat(path)
            stamp = [path, st.st_ino, st.st_size, st.st_mtime_ns]
            entry = known.get(rel)
            if entry and entry[:-1] == stamp and os.path.exists(os.path.join(store, entry[-1])):
                digest = entry[-1]
            else:
                with open(path, "rb") as f:
                    data = f.read()
                digest = hashlib.sha1(data).hexdigest()
                put(digest, data)
            files[rel] = (st.st_size, digest)
            if st.st_mtime_ns < settled:
                digests[rel] = stamp + [digest]
with open(digests_file + ".part", "w") as f:
    json.dump(digests, f)
os.replace(digests_file + ".part", digests_file)

def manifest(version, files):
    return {"version": version,
            "files": [{"path": rel.replace(os.sep, "\\"), "size": size, "digest": digest}
                      for rel, (size, digest) in sorted(files.items())]}

current = manifest(installed, files)
with open(installed_ver, "w") as f:
    json.dump(current, f)
if mode == "current":
    latest, minimum = current, "1.0.0"
else:
    now = int(time.time())
    major = int(installed.split(".")[0]) + 1
    version = "%d.%d.%d" % (major, now // 86400, now % 86400)
    notes = ("Veltora %s\n" % version).encode()
    digest = hashlib.sha1(notes).hexdigest()
    put(digest, notes)
    files[os.path.join("bin", "32bit", "release-notes.txt")] = (len(notes), digest)
    latest = manifest(version, files)
    minimum = version if mode == "required" else "1.0.0"
# The store keeps what the two releases name and nothing older.
named = {entry["digest"] for entry in current["files"] + latest["files"]}
for name in os.listdir(store):
    if name not in named:
        os.remove(os.path.join(store, name))
for sub, body in (("version", {"latest-version": latest["version"] + ".json", "minimum-required": minimum}),
                  ("latest", latest)):
    os.makedirs(os.path.join(html, sub), exist_ok=True)
    with open(os.path.join(html, sub, app), "w") as f:
        json.dump(body, f)
print("update server (%s): latest %s, %d files; installed %s" % (mode, latest["version"], len(latest["files"]), installed))
PY
}

# The nginx processes that still hold this state's logs open: the workers
# of a master that was killed (they go on serving, holding its ports).
leftover_nginx() {
  local exe dir
  for exe in $(find /proc/[0-9]*/exe -maxdepth 0 -lname "$NGINX" 2>/dev/null); do
    dir=${exe%/exe}
    find "$dir/fd" -maxdepth 1 -lname "$STATE/logs/*" 2>/dev/null | grep -q . && echo "${dir#/proc/}"
  done
  return 0
}

# Whether a process runs (an ended one that no one has reaped yet does not).
alive() {
  kill -0 "$1" 2>/dev/null && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" != Z ]
}

stop() {
  if [ -f "$PIDFILE" ]; then
    pid=$(cat "$PIDFILE")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$PIDFILE"
  fi
  local left
  left=$(leftover_nginx)
  if [ -n "$left" ]; then
    # shellcheck disable=SC2086
    kill $left 2>/dev/null || true
    for _ in $(seq 50); do [ -n "$(leftover_nginx)" ] || break; sleep 0.1; done
  fi
  if [ -f "$UPLOAD_PIDFILE" ]; then
    pid=$(cat "$UPLOAD_PIDFILE")
    kill "$pid" 2>/dev/null || true
    # Gone before a start binds its port again.
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
    rm -f "$UPLOAD_PIDFILE"
  fi
}

# Serves on the ports in <state>/ports: the media lines, the upload
# service and nginx. Fails when a server cannot bind its port.
serve_on_ports() {
  local program_dir=$1 http_port rtmp_port upload_port
  read -r http_port rtmp_port upload_port <"$STATE/ports"
  local host="127.0.0.1:$rtmp_port"
  cat >"$STATE/html/pc/TeaMediaLine.json" <<JSON
{"mediaLine":[
 {"key":"local","title":"本机线路","pushUrl":"$host","pullUrl":"$host","deskTopPushUrl":"$host","deskTopPullUrl":"$host","default":true},
 {"key":"local2","title":"本机备用线路","pushUrl":"$host","pullUrl":"$host","deskTopPushUrl":"$host","deskTopPullUrl":"$host"}
]}
JSON
  cp "$STATE/html/pc/TeaMediaLine.json" "$STATE/html/pc/TestTeaMediaLine.json"
  local base="http://127.0.0.1:$http_port"
  "$PYTHON" "$ROOT/tools/upload-service.py" "$upload_port" "$STATE" "$base" >>"$STATE/logs/upload-service.log" 2>&1 &
  echo $! >"$UPLOAD_PIDFILE"

  local module=/usr/lib/nginx/modules/ngx_rtmp_module.so
  # The workers open the documents, the uploads and the temporary bodies
  # under the state folder, which lies wherever the clone does: under
  # root's home or a home folder only its owner may enter, too. Started by
  # root, nginx would hand them to an unprivileged user that may not enter
  # it, so they run as the user who runs this script; started by another
  # user, they are that user anyway.
  local workers_user=
  if [ "$(id -u)" = 0 ]; then
    workers_user="user $(id -un) $(id -gn);"
  fi
  cat >"$STATE/nginx.conf" <<CONF
load_module $module;
$workers_user
worker_processes 1;
pid $PIDFILE;
error_log $STATE/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log $STATE/logs/access.log;
  client_body_temp_path $STATE/tmp/body;
  proxy_temp_path $STATE/tmp/proxy;
  fastcgi_temp_path $STATE/tmp/fcgi;
  uwsgi_temp_path $STATE/tmp/uwsgi;
  scgi_temp_path $STATE/tmp/scgi;
  types { application/json json; text/html html; }
  default_type application/octet-stream;
  client_max_body_size 512m;
  server {
    listen 127.0.0.1:$http_port;
    root $STATE/html;
    # The RTMP server's streams, as XML (who publishes what).
    location = /stat { rtmp_stat all; }
    location ~ ^/+(upload|classpreupload|classupload|teacherpreupload|teacherwebupload|docinfo|classdocs|dumpupload|shadow|openapi/) {
      proxy_pass http://127.0.0.1:$upload_port;
      proxy_request_buffering off;
    }
  }
}
rtmp {
  # Its own log, or it opens the system's (which only root may write).
  access_log $STATE/logs/rtmp-access.log;
  server {
    listen 127.0.0.1:$rtmp_port;
    chunk_size 4096;
    application video { live on; record off; publish_notify on; play_restart on; }
    application live { live on; record off; publish_notify on; play_restart on; }
  }
}
CONF
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$upload_port") 2>/dev/null && break
    sleep 0.1
  done
  # A port chosen free may be taken before the servers bind it (another
  # program's connection given it meanwhile): then new ones are chosen.
  if ! alive "$(cat "$UPLOAD_PIDFILE")" ||
     ! nginx -p "$STATE" -c "$STATE/nginx.conf" -e "$STATE/logs/error.log" 2>"$STATE/logs/start.log"; then
    return 1
  fi
  for _ in $(seq 50); do [ -f "$PIDFILE" ] && break; sleep 0.1; done
}

start() {
  local program_dir=${1:?program folder}
  stop
  # The logs tell of this run only.
  rm -rf "$STATE/logs" "$STATE/uploads"
  mkdir -p "$STATE"/{html/pc,html/rqs,html/mirror,html/logo,html/live,html/version,html/latest,html/store/cached,logs,tmp}
  local http_port rtmp_port upload_port version
  version=$(program_version)
  encode_config '{"layout":"1","showUserNumByChat":"1","openSyncLive":"0"}' >"$STATE/html/rqs/liveconfig"
  echo '<html><body>Veltora</body></html>' >"$STATE/html/download_pc.html"
  echo '<html><body>Veltora playback</body></html>' >"$STATE/html/live/index.html"
  echo "{\"version\":\"$version\"}" >"$STATE/html/pc/pcupdate.json"
  # The speed test times any answer; 16 KiB as a small mirror file.
  head -c 16384 /dev/zero >"$STATE/html/mirror/xspeed"
  # The demo school's groups: the room's logo and the whiteboard background.
  # The program asks for "<base>/logo//mainlogo_<group>.png"; nginx merges
  # the slashes.
  local pictures=() group
  for group in 301 302; do
    pictures+=(120 40 2a7fd4 "$STATE/html/logo/mainlogo_$group.png"
               320 180 f4f1e8 "$STATE/html/logo/wbbk1_$group.png"
               64 64 2a7fd4 "$STATE/html/logo/$group.png")
  done
  solid_pngs "${pictures[@]}"
  local update_mode=${VELTORA_UPDATE:-current}
  case "$update_mode" in
    current|newer|required) ;;
    *) echo "VELTORA_UPDATE must be current, newer or required (not '$update_mode')" >&2; exit 2;;
  esac
  publish_update "$program_dir/../.." "$STATE/html" "$update_mode" "$STATE/installed-ver" "$version" \
    "$STATE/digests.json"

  choose_ports
  local attempt
  for attempt in 1 2 3 4; do
    serve_on_ports "$program_dir" && break
    cat "$STATE/logs/start.log" >&2 2>/dev/null || true
    stop
    if [ "$attempt" = 4 ]; then
      echo "services: the servers could not bind their ports" >&2
      exit 1
    fi
    echo "services: a port chosen was taken meanwhile by another program: new ports are chosen" >&2
    free_ports 3 | paste -sd ' ' >"$STATE/ports"
  done
  read -r http_port rtmp_port upload_port <"$STATE/ports"
  local base="http://127.0.0.1:$http_port" host="127.0.0.1:$rtmp_port"
  mkdir -p "$program_dir"
  {
    echo "[production]"
    for role in config web room cms docs mirror live snapshot report log dump files monitor update; do
      echo "$role=$base"
    done
    echo "[test]"
    for role in config room cms docs mirror live snapshot report log dump files monitor update; do
      echo "$role=$base"
    done
    # The client library's simulated students publish their cameras here,
    # and its class-room service looks uploaded documents up here.
    echo "[demo]"
    echo "studentStreams=rtmp://$host/video/"
    echo "documents=$base"
  } >"$program_dir/endpoints.ini"
  echo "services: http $base  rtmp rtmp://$host  (state in $STATE)"
}

case "${1:-}" in
  start) start "${2:-}";;
  stop) stop;;
  status) [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null && echo running || echo stopped;;
  *) echo "usage: $0 start <program folder> | stop | status" >&2; exit 2;;
esac
