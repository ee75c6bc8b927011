# What the whole-program benchmarks share, sourced by them: an installed
# Veltora with the local services and a private Xvfb in a work folder
# removed at the end, a fresh data folder, and the teacher's way through
# the login and home windows by clicks. The sourcing script sets
# STEP_SECONDS and BUILD, and may add to cleanup through EXTRA_CLEANUP
# (a command run first).

source tools/x-clicks.sh

APP_PID=
XVFB_PID=
EXTRA_CLEANUP=:
cleanup() {
  $EXTRA_CLEANUP
  if [ -n "$APP_PID" ]; then stop_app; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  VELTORA_SERVICES_DIR="$work/services" tools/services.sh stop >/dev/null 2>&1 || true
  if [ -n "${VELTORA_BENCH_KEEP:-}" ]; then echo "bench: kept $work" >&2; else rm -rf "$work"; fi
}
fail() { echo "bench: $1" >&2; exit 1; }

# Installs the build into a new work folder, starts the services and the
# display; sets work and VELTORA (the program).
begin_session() {
  work=$(mktemp -d /tmp/veltora-program-bench-XXXXXX)
  chmod 755 "$work"  # nginx's worker may run as another user
  trap cleanup EXIT
  cmake --install "$BUILD" --prefix "$work/install" >/dev/null
  VELTORA="$work/install/bin/32bit/Veltora"
  export VELTORA_SERVICES_DIR="$work/services"
  tools/services.sh start "$work/install/bin/32bit" >/dev/null
  export VELTORA_ENDPOINTS="$work/install/bin/32bit/endpoints.ini"
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/run"
  start_xvfb "$work/display" || fail "Xvfb did not start"
  HTTP_BASE=$(sed -n 's/^config=//p' "$VELTORA_ENDPOINTS" | head -1)
  RTMP_BASE=$(sed -n 's/^studentStreams=//p' "$VELTORA_ENDPOINTS")
}

# The demo school's class, with the student who never comes (joining -1)
# joining like the others: four students in the room.
four_students() {
  python3 - "$ROOT/libs/clientlib/data/demo_school.json" "$work/school.json" <<'PY2'
import json, sys
school = json.load(open(sys.argv[1], encoding="utf-8"))
for i, student in enumerate(school["students"]):
    if student.get("joinAfterMs", 0) < 0:
        student["joinAfterMs"] = 800 + 400 * i
json.dump(school, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY2
  export VELTORA_CLIENTLIB_DATA="$work/school.json"
}

# --- Processes: CPU ticks and memory of a tree, read from /proc; the
# machine's load.
load1() { cut -d' ' -f1 /proc/loadavg; }
tree_pids() {
  local pid=$1 child
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do tree_pids "$child"; done
}
# user + system ticks of the processes given.
ticks_of() {
  local pid sum=0 t
  for pid in "$@"; do
    t=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }') || t=0
    sum=$(( sum + ${t:-0} ))
  done
  echo "$sum"
}

# --- The RTMP server's streams: "name clients publishing" lines.
streams() {
  curl --noproxy '*' -s "$HTTP_BASE/stat" | python3 -c '
import sys, xml.etree.ElementTree as ET
try:
    root = ET.fromstring(sys.stdin.read())
except ET.ParseError:
    sys.exit(0)
for s in root.iter("stream"):
    print(s.findtext("name"), s.findtext("nclients") or "0", "1" if s.find("publishing") is not None else "0")'
}
# Waits until at least count streams whose names match the pattern are
# published and each has at least clients clients (the publisher counts).
wait_streams() {
  local pattern=$1 count=$2 clients=$3 deadline=$(( SECONDS + STEP_SECONDS ))
  until [ "$(streams | awk -v p="$pattern" -v c="$clients" '$1 ~ p && $2 >= c && $3 == 1' | wc -l)" -ge "$count" ]; do
    [ $SECONDS -lt $deadline ] || fail "no $count streams $pattern with $clients clients: $(streams | tr '\n' ' ')"
    if [ -n "$APP_PID" ]; then kill -0 "$APP_PID" 2>/dev/null || fail "the program ended in the room"; fi
    sleep 1
  done
}


# A data folder never used, with the installation recorded in it.
fresh_home() {
  rm -rf "$work/home"
  mkdir -p "$work/home/data/VeltoraTea" "$work/home/config" "$work/home/run"
  chmod 700 "$work/home/run"
  cp "$VELTORA_SERVICES_DIR/installed-ver" "$work/home/data/VeltoraTea/ver"
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Milliseconds from t0 until a window with this title is visible.
ms_until_window() {
  local t0=$1 deadline=$(( SECONDS + STEP_SECONDS ))
  until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "no window $2"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended before $2"
    sleep 0.02
  done
  echo $(( $(now_ms) - t0 ))
}

# In the settled login window: the demo teacher's account and password
# typed; the sign-in button is then at LOGIN_X LOGIN_Y.
type_credentials() {
  wait_settled vtlogintea
  click_at $(( WIN_X + 200 )) $(( WIN_Y + 215 ))
  xdotool type --delay 10 13800138000
  click_at $(( WIN_X + 200 )) $(( WIN_Y + 267 ))
  xdotool type --delay 10 veltora123
  LOGIN_X=$(( WIN_X + 185 )) LOGIN_Y=$(( WIN_Y + 405 ))
}

# In the settled home window: waits until today's lesson offers "进入直播"
# (a teal button); its place is then ENTER_X ENTER_Y.
wait_todays_lesson() {
  wait_colour '#67c0ba' $(( WIN_X + WIN_W - 138 )) $(( WIN_Y + 100 )) 110 34 || fail "today's lesson was not listed"
  ENTER_X=$(( WIN_X + WIN_W - 83 )) ENTER_Y=$(( WIN_Y + 117 ))
}

# The program started on a fresh data folder (APP_PID), the demo teacher
# signed in through the login window.
start_signed_in() {
  fresh_home
  "$VELTORA" >>"$work/veltora.log" 2>&1 &
  APP_PID=$!
  wait_window vtlogintea || fail "the login window did not show"
  type_credentials
  click_at "$LOGIN_X" "$LOGIN_Y"
}

# From the settled home window into today's class, the recording question
# ("开启录制生成回放") answered: waits until the four students play and
# the teacher's camera and the class's recording are published.
enter_class() {
  wait_window vtclasstea || fail "the home window did not show"
  wait_settled vtclasstea
  wait_todays_lesson
  click_at "$ENTER_X" "$ENTER_Y"
  wait_window vtmaintea || fail "the room window did not show"
  wait_window Form 394 30 || fail "the recording question was not asked"
  click_at $(( WIN_X + 111 )) $(( WIN_Y + 162 ))
  wait_window_gone Form 394
  # A student's stream with two clients: the student and the program.
  wait_streams '^stu_' 4 2
  wait_streams '^liveTeacher' 1 1
  wait_streams '^liveRecord' 1 1
}

# Four students as the reference's media work sees them: ffmpeg publishing
# "ref_stu0" to "ref_stu3" at the students' size, rate, bit rate and tones
# (330 to 495 Hz), in the background (STUDENT_PUBS, also added to REF_PIDS).
STUDENT_PUBS=()
start_student_publishers() {
  local i
  for i in 0 1 2 3; do
    ffmpeg -nostdin -loglevel error -re -f lavfi -i "testsrc2=size=320x240:rate=15" -re -f lavfi \
      -i "sine=frequency=$(( 330 + 55 * i )):sample_rate=48000" -c:v libx264 -preset veryfast -tune zerolatency \
      -b:v 300k -maxrate 300k -bufsize 300k -g 31 -c:a aac -b:a 48k -ac 1 -f flv "${RTMP_BASE}ref_stu$i" \
      >/dev/null 2>>"$work/ffmpeg.log" &
    STUDENT_PUBS+=($!)
  done
  REF_PIDS+=("${STUDENT_PUBS[@]}")
}
