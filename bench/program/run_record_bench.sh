#!/usr/bin/env bash
# A class recorded as a teacher records it, for minutes on end: the whole
# program on a private Xvfb with the local services, today's class with its
# four students, the cloud recording on, the teacher's microphone a device
# that delivers as USB and Bluetooth ones do (tools/x-clicks.sh, start_pulse
# uneven: a steady 1000 Hz tone with the probe's bursts, its clock 300 ppm
# slow, blocks from 5 ms to 700 ms and a hiccup of 1.5 s every 30 s; or
# --microphone drift: 10 ms blocks, 300 ppm fast; --microphone stereo-44k:
# the uneven one at 44.1 kHz stereo, 500 ppm fast, with a hiccup of 2.5 s
# every minute). What the stream server
# receives of the recording and of the push is kept and listened to:
#   - the teacher's own band: where the teacher's tone drops out while the
#     students' voices go on (a quiet share cannot see it);
#   - quiet stretches (silencedetect, below -50 dB for 10 ms or more): their
#     share, count and the longest;
#   - the probe's phase, 20 s by 20 s: a step forward is a gap (time put
#     in), a step back a cut (time lost); over the whole class the phase
#     moves as the device's clock against the file's, and what it moves
#     beyond the device's ±300 ppm is the sound's offset from the wall clock
#     that the pictures follow (the final A/V offset); the pictures' own
#     timeline against the wall clock is told beside it; the copies of the
#     probe in each 20 s (a voice heard twice shows two; counted over the
#     whole file, the device's drift alone would smear one copy into two);
#   - each student's pitch heard in every quarter second;
#   - the publish's delay: how far behind the clock the broadcast engine's
#     mix handed its sound over (its log, minute by minute).
# At the end the recording is stopped by its button and the room left; the
# GUI thread's longest stretch outside its event loop's wait (its system
# call sampled every 2 ms) is the longest stall at each, and the longest of
# its own (without what it waited for a processor, as any program may on a
# busy machine).
# Reference, in the same run, as long (at most --ref-seconds): the ffmpeg
# CLI recording the same inputs: four students' streams published outside
# the measured tree, the same microphone and the screen, mixed and encoded
# into a file at the recording's size.
#   bench/program/run_record_bench.sh [--minutes N (10)] [--ref-seconds N (120)] [--build DIR (build)]
#                                     [--microphone uneven|drift|stereo-44k (uneven)] [--hiccup-every S (30; 60)]
#                                     [--hiccup-seconds S (1.5; 2.5)]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
MINUTES=10
REF_SECONDS=120
BUILD=build
MICROPHONE=uneven
HICCUP_EVERY=
HICCUP_SECONDS=
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) MINUTES=$2; shift 2;;
    --ref-seconds) REF_SECONDS=$2; shift 2;;
    --build) BUILD=$2; shift 2;;
    --microphone) MICROPHONE=$2; shift 2;;
    --hiccup-every) HICCUP_EVERY=$2; shift 2;;
    --hiccup-seconds) HICCUP_SECONDS=$2; shift 2;;
    *) echo "usage: $0 [--minutes N] [--ref-seconds N] [--build DIR] [--microphone uneven|drift|stereo-44k] [--hiccup-every S] [--hiccup-seconds S]" >&2
       exit 2;;
  esac
done
STEP_SECONDS=90
TEACHER_HZ=1000
for tool in Xvfb xdotool import ffmpeg ffprobe curl pulseaudio pactl python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

source bench/program/session.sh
REF_PIDS=()
KEEPERS=()
PULSE_PID=
MIC_FEED_PID=
stop_all_media() {
  local pid
  for pid in "${KEEPERS[@]:-}" "${REF_PIDS[@]:-}"; do [ -n "$pid" ] && kill -INT "$pid" 2>/dev/null || true; done
  for pid in "${KEEPERS[@]:-}" "${REF_PIDS[@]:-}"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null || true; done
  KEEPERS=() REF_PIDS=()
  if [ -n "$MIC_FEED_PID" ]; then kill "$MIC_FEED_PID" 2>/dev/null || true; fi
  if [ -n "$PULSE_PID" ]; then kill "$PULSE_PID" 2>/dev/null || true; fi
}
EXTRA_CLEANUP=stop_all_media
begin_session
four_students
case "$MICROPHONE" in
  uneven) DEVICE_PPM=-300; HICCUP_EVERY=${HICCUP_EVERY:-30}; HICCUP_SECONDS=${HICCUP_SECONDS:-1.5};;
  stereo-44k) DEVICE_PPM=500; HICCUP_EVERY=${HICCUP_EVERY:-60}; HICCUP_SECONDS=${HICCUP_SECONDS:-2.5};;
  *) DEVICE_PPM=300;;
esac
export HICCUP_EVERY HICCUP_SECONDS
# How late the microphone's writer brought its blocks, 20 s by 20 s: on a
# busy machine the device itself may be late for a while, which moves its
# sound's line as much as it moves the probe.
export VOICE_LATE_LOG="$work/voice-late"
start_pulse "$work/pulse" "$MICROPHONE" || fail "the sound server did not start"

# The GUI thread's longest stretch outside its event loop's wait (poll),
# sampled every 2 ms for the seconds given, and the longest of its own: a
# stretch without what the thread waited for a processor in it (its run
# queue time, from schedstat), as any program may wait on a busy machine:
# "longest ms (own ms), busy %".
gui_stalls() {
  python3 - "$APP_PID" "$1" <<'PY'
import sys, time
pid, seconds = sys.argv[1], float(sys.argv[2])
path = "/proc/%s/task/%s/syscall" % (pid, pid)
sched = "/proc/%s/task/%s/schedstat" % (pid, pid)
WAITS = {"7", "271"}  # poll, ppoll: the event loop waits for work
def queued():
    try:
        return int(open(sched).read().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0
end = time.monotonic() + seconds
longest = own = busy = 0.0
start = None
startQueued = 0.0
last = time.monotonic()
while time.monotonic() < end:
    now = time.monotonic()
    try:
        call = open(path).read().split()[0]
    except (OSError, IndexError):
        break
    if call in WAITS:
        if start is not None:
            longest = max(longest, now - start)
            own = max(own, now - start - (queued() - startQueued))
            start = None
    elif start is None:
        start = now
        startQueued = queued()
    else:
        busy += now - last
    last = now
    time.sleep(0.002)
if start is not None:
    longest = max(longest, time.monotonic() - start)
    own = max(own, time.monotonic() - start - (queued() - startQueued))
print("%.0f ms (%.0f ms its own), busy %.0f %%" % (1000 * longest, 1000 * own, 100 * busy / seconds))
PY
}

# The probe's phase (s) in each 20 s of a kept file, its audio placed on
# the file's timeline; then gaps, cuts, the phase's drift and the pictures'
# timeline against the wall clock. <file> <wall seconds the file took>
timeline_report() {
  python3 - "$1" "$2" "$PROBE_HZ" "$PROBE_STARTS" "$DEVICE_PPM" <<'PY'
import array, math, subprocess, sys
path, wall, probe_hz = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
ppm = float(sys.argv[5])
starts = [float(v) for v in sys.argv[4].split()]
RATE, HOP, PERIOD = 8000, 80, 200
raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vn", "-af",
                      "aresample=async=1:min_hard_comp=0.01:first_pts=0", "-ac", "1", "-ar", str(RATE),
                      "-f", "s16le", "-"], capture_output=True).stdout
s = array.array("h")
s.frombytes(raw[: len(raw) // 2 * 2])
c = 2 * math.cos(2 * math.pi * probe_hz / RATE)
win = [0.5 - 0.5 * math.cos(2 * math.pi * i / (2 * HOP)) for i in range(2 * HOP)]
env = []
for w in range(0, len(s) - 2 * HOP + 1, HOP):
    a = b = 0.0
    for i in range(2 * HOP):
        a, b = win[i] * s[w + i] + c * a - b, a
    env.append(math.sqrt(max(a * a + b * b - c * a * b, 0.0)))
pattern = [any(st <= ((k + 1) * 0.01) % 2.0 < st + 0.04 for st in starts) for k in range(PERIOD)]
phases, copies = [], []
chunk = 2000  # 20 s of hops
for begin in range(0, len(env) - chunk + 1, chunk):
    part = env[begin : begin + chunk]
    mean = sum(part) / len(part)
    corr = [sum(part[i] - mean for i in range(chunk) if pattern[(i + begin - lag) % PERIOD]) for lag in range(PERIOD)]
    best = max(range(PERIOD), key=corr.__getitem__)
    # The copies of the probe's pattern in this window (as sound_report
    # counts them over a whole file, where the device's drift would smear
    # one copy over more than a burst's width).
    found, taken, strongest = 0, set(), corr[best]
    while strongest > 0:
        peak = max((l for l in range(PERIOD) if l not in taken), key=corr.__getitem__, default=None)
        if peak is None or corr[peak] < 0.35 * strongest:
            break
        found += 1
        taken.update((peak + d) % PERIOD for d in range(-6, 7))
    copies.append(found)
    # Refined between its neighbours (parabola through three points).
    l, m, r = corr[best - 1], corr[best], corr[(best + 1) % PERIOD]
    d = 0.5 * (l - r) / (l - 2 * m + r) if (l - 2 * m + r) != 0 else 0.0
    phases.append((best + d) * 0.01)
def unwrap(p):
    out = [p[0]]
    for v in p[1:]:
        step = (v - out[-1] + 1.0) % 2.0 - 1.0
        out.append(out[-1] + step)
    return out
ph = unwrap(phases) if phases else []
steps = [b - a for a, b in zip(ph, ph[1:])]
expected = -20.0 * ppm * 1e-6  # each 20 s of wall time a device 300 ppm fast gains 6 ms
gaps = [x - expected for x in steps if x - expected > 0.015]
cuts = [expected - x for x in steps if expected - x > 0.015]
seconds = len(s) / RATE
drift = ph[-1] - ph[0] if ph else 0.0
offset = drift - (len(ph) - 1) * expected if ph else 0.0
# How far the probe strayed from its line (where the device's clock alone
# puts it, from the first window on), either way.
strays = [p - ph[0] - i * expected for i, p in enumerate(ph)]
video = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                        "-of", "csv=p=0", path], capture_output=True, text=True).stdout.split()
vts = [float(v) for v in video if v not in ("", "N/A")]
vspan = (max(vts) - min(vts)) if vts else 0.0
print("sound %.1f s on its timeline; probe windows %d (copies in each: %s); gaps %d (%.0f ms); cuts %d (%.0f ms); "
      "probe phase moved %+.0f ms (the device's clock alone: %+.0f ms), off its line %+.0f to %+.0f ms; "
      "sound against the wall clock at the end %+.0f ms; "
      "pictures %.1f s over %.1f s of wall time (%+.0f ms)" % (
      seconds, len(ph), ", ".join("%d in %d" % (n, copies.count(n)) for n in sorted(set(copies))) or "none", len(gaps), 1000 * sum(gaps), len(cuts), 1000 * sum(cuts), 1000 * drift,
      1000 * (len(ph) - 1) * expected, 1000 * min(strays, default=0), 1000 * max(strays, default=0), 1000 * offset, vspan, wall, 1000 * (vspan - wall)))
PY
}

# The teacher's own band in a kept file, from 2 s on: where the teacher's
# tone (<hz>) drops out while the students' voices go on (three band-passes
# keep the students' pitches and the probe's about 35 dB below the tone;
# silencedetect 20 dB below the band's mean level, for 5 ms or more: a gap
# of 15 ms shows as about 10 ms, the filters' ringing fills one under 10 ms).
# <file> <hz>
band_dropouts() {
  python3 - "$1" "$2" <<'PY'
import re, subprocess, sys
path, hz = sys.argv[1], int(sys.argv[2])
band = ",".join(["bandpass=f=%d:width_type=q:w=3" % hz] * 3)
def ffmpeg(filters):
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "info", "-ss", "2", "-i", path, "-vn", "-af", filters, "-f", "null", "-"],
                          capture_output=True, text=True).stderr
m = re.search(r"mean_volume: (-?[\d.]+) dB", ffmpeg(band + ",volumedetect"))
level = float(m.group(1)) if m else -20.0
out = ffmpeg(band + ",silencedetect=n=%.1fdB:d=0.005" % (level - 20))
# A dropout that runs to the file's end (the stop) has no length: not counted.
found = [(float(a), float(b)) for a, b in re.findall(r"silence_end: (-?[\d.]+) \| silence_duration: ([\d.]+)", out)]
lengths = sorted((d for _, d in found), reverse=True)
print("the teacher's own band (%d Hz, %.1f dB): %d dropouts of 5 ms or more, %.0f ms in all, the longest %s" % (
    hz, level, len(found), 1000 * sum(lengths), ", ".join("%.0f ms at %.1f s" % (1000 * d, 2 + e - d)
                                                        for e, d in sorted(found, key=lambda x: -x[1])[:5]) or "none"))
PY
}

# --- The program in the class, recorded.
start_signed_in
enter_class
find_window vtmaintea || fail "the room window went"
RX=$WIN_X RY=$WIN_Y RH=$WIN_H
record=$(streams | awk '$1 ~ /^liveRecord/ { print $1; exit }')
push=$(streams | awk '$1 ~ /^liveTeacher/ { print $1; exit }')
# What the server receives, kept as it comes.
t0=$(now_ms)
ffmpeg -nostdin -v error -y -rw_timeout 8000000 -i "$RTMP_BASE$record" -c copy "$work/recording.flv" &
KEEPERS+=($!)
ffmpeg -nostdin -v error -y -rw_timeout 8000000 -i "$RTMP_BASE$push" -c copy "$work/push.flv" &
KEEPERS+=($!)
c0=$(ticks_of $(tree_pids "$APP_PID"))
echo "recording the class for $MINUTES minutes (load $(load1) on $(nproc) processors)" >&2
end=$(( SECONDS + MINUTES * 60 ))
while [ $SECONDS -lt $end ]; do
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended in the class (see $work/veltora.log)"
  sleep 2
done
c1=$(ticks_of $(tree_pids "$APP_PID"))
t1=$(now_ms)
prog_cpu=$(awk -v c=$(( c1 - c0 )) -v hz="$(getconf CLK_TCK)" -v ms=$(( t1 - t0 )) 'BEGIN { printf "%.3f", c / hz / (ms / 1000) }')

# The recording stopped by its button ("录制", "已停止录制"), then the room
# left; the GUI thread watched through each.
gui_stalls 8 >"$work/stall-stop" &
watcher=$!
sleep 1
click_at $(( RX + 770 )) $(( RY + RH - 36 ))
record_wall=$(awk -v a="$t0" -v b="$(now_ms)" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
wait "$watcher"
kill -INT "${KEEPERS[0]}" 2>/dev/null || true
wait "${KEEPERS[0]}" 2>/dev/null || true
kill -INT "${KEEPERS[1]}" 2>/dev/null || true
wait "${KEEPERS[1]}" 2>/dev/null || true
push_wall=$(awk -v a="$t0" -v b="$(now_ms)" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
KEEPERS=()
gui_stalls 10 >"$work/stall-leave" &
watcher=$!
sleep 1
click_at $(( RX + WIN_W - 17 )) $(( RY + 17 ))
wait_window Form 394 || fail "leaving asked nothing"
click_at $(( WIN_X + 111 )) $(( WIN_Y + 162 ))
wait "$watcher"
stop_app

# --- The reference: the ffmpeg CLI recording the same inputs.
start_student_publishers
wait_streams '^ref_stu' 4 1
inputs=() maps=""
for i in 0 1 2 3; do inputs+=(-i "${RTMP_BASE}ref_stu$i"); done
ffmpeg -nostdin -loglevel error "${inputs[@]}" -f pulse -i microphone -f x11grab -framerate 15 -i "$DISPLAY" \
  -filter_complex "[0:a][1:a][2:a][3:a][4:a]amix=inputs=5:normalize=0[a];[5:v]scale=1920:1080,format=yuv420p[v]" \
  -map '[v]' -map '[a]' -c:v libx264 -preset veryfast -tune zerolatency -b:v 2048k -maxrate 2048k -bufsize 2048k \
  -g 31 -c:a aac -b:a 96k -ac 1 -t "$REF_SECONDS" -y "$work/reference.flv" >/dev/null 2>>"$work/ffmpeg.log" &
ref=$!
r0=$(ticks_of "$ref") rt0=$(now_ms) r1=$r0 rt1=$rt0
# Its ticks while it lives (a process that ended tells none).
while kill -0 "$ref" 2>/dev/null; do
  t=$(ticks_of "$ref")
  [ "$t" -gt 0 ] && r1=$t rt1=$(now_ms)
  sleep 1
done
wait "$ref" || fail "the reference did not record (see $work/ffmpeg.log)"
ref_cpu=$(awk -v c=$(( r1 - r0 )) -v hz="$(getconf CLK_TCK)" -v ms=$(( rt1 - rt0 )) \
  'BEGIN { printf "%.3f", (ms > 0) ? c / hz / (ms / 1000) : 0 }')
stop_all_media

echo
echo "the recording ($work/recording.flv, $record_wall s of wall time):"
# The four students' pitches (tools: the demo school's 30001 to 30004).
echo "  $(sound_report "$work/recording.flv" 2 "$TEACHER_HZ" 385 440 495 550)"
echo "  $(timeline_report "$work/recording.flv" "$record_wall")"
echo "  $(band_dropouts "$work/recording.flv" "$TEACHER_HZ")"
echo "the push ($work/push.flv, $push_wall s of wall time):"
echo "  $(sound_report "$work/push.flv" 2 "$TEACHER_HZ")"
echo "  $(timeline_report "$work/push.flv" "$push_wall")"
echo "  $(band_dropouts "$work/push.flv" "$TEACHER_HZ")"
# The engine tells once a minute how far behind the clock its mix handed the
# sound over to the publish: the longest of the minute (a late device or
# student holds it up that long, for a moment) and its average (what the
# students hear the teacher behind, most of the time).
# The microphone's own lateness (see VOICE_LATE_LOG): the earliest block of
# each 20 s, the range over the class; the probe's line cannot be kept
# closer than the earliest blocks' lateness moves.
echo "the microphone's writer (20 s by 20 s, the earliest block's lateness / the latest's): $(awk '
  { e = $2 + 0; l = $3 + 0; if (n == 0 || e < lo) lo = e; if (n == 0 || e > hi) hi = e; if (l > most) most = l; n++ }
  END { if (n) printf "earliest %.1f to %.1f ms late, the latest block %.0f ms late", lo, hi, most; else printf "not told" }' "$VOICE_LATE_LOG" 2>/dev/null)"
echo "the publish's delay (the engine's mix, minute by minute): $(grep -o 'mix: sound handed over up to [0-9]* ms behind the clock in the last minute, [0-9]* ms on average' "$work/veltora.log" |
  awk '{ longest = $7 + 0; mean = $16 + 0; n++; all = all (n > 1 ? ", " : "") longest "/" mean; if (longest > most) most = longest; sum += mean }
       END { if (n) printf "the longest %d ms, %.0f ms on average; each minute'"'"'s longest/average: %s", most, sum / n, all; else printf "not told" }')"
# The recording reads the same mix further behind, waiting for a late source.
echo "the recording's delay (minute by minute): $(grep -o "the recording's up to [0-9]* ms, [0-9]* ms on average" "$work/veltora.log" |
  awk '{ longest = $5 + 0; mean = $7 + 0; n++; all = all (n > 1 ? ", " : "") longest "/" mean; if (longest > most) most = longest; sum += mean }
       END { if (n) printf "the longest %d ms, %.0f ms on average; each minute'"'"'s longest/average: %s", most, sum / n, all; else printf "not told" }')"
echo "the GUI thread at the recording's stop: longest stall $(cat "$work/stall-stop"); at leaving: $(cat "$work/stall-leave")"
echo "CPU (user + system seconds per wall second): program in the class $prog_cpu (four students' players and"
echo "  pushes, the teacher's push, the recording); reference (ffmpeg CLI mixing and recording the same inputs,"
echo "  $REF_SECONDS s) $ref_cpu"
