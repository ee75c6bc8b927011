# Helpers for driving the programs' windows as a user does, on an X
# display: find windows by title, click, fingerprint pixels, wait for what a
# click shows. Sourced by tools/day-by-clicks.sh and the start benchmark.
# The sourcing script sets STEP_SECONDS (the longest a wait lasts), APP_PID
# (the program; waits end early when it has gone) and a function fail
# (message) that ends the run.

# Starts a private Xvfb of 1600 x 1000 on a free display number, written to
# <file>; sets XVFB_PID and exports DISPLAY. The number is known before the
# server has set itself up, which takes a busy machine a while: it is taken
# once a client is answered (30 s at most), and a server that ended
# meanwhile is started again (three times at most).
start_xvfb() {
  local _try
  for _try in 1 2 3; do
    rm -f "$1"
    Xvfb -displayfd 6 -screen 0 1600x1000x24 -nolisten tcp -noreset 6>"$1" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 200); do [ -s "$1" ] && break; sleep 0.1; done
    if [ -s "$1" ]; then
      export DISPLAY=":$(head -1 "$1")"
      for _ in $(seq 300); do
        kill -0 "$XVFB_PID" 2>/dev/null || break
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
      done
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  done
  return 1
}

# A fingerprint of the pixels of a part of the screen: x y width height.
pixels() {
  import -display "$DISPLAY" -window root -crop "${3}x${4}+${1}+${2}" rgb:- 2>/dev/null | md5sum
}
# Waits until a part of the screen (x y width height) differs from the
# fingerprint given, that is, until the click shows.
wait_changed() {
  local what=$1 before=$2 deadline=$(( SECONDS + STEP_SECONDS ))
  shift 2
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$(pixels "$@")" != "$before" ] && return 0
    sleep 0.2
  done
  fail "$what did not show"
}
# Waits (at most STEP_SECONDS, or the sixth argument) until at least 40%
# of a part of the screen (colour x y width height) shows about this colour.
wait_colour() {
  local deadline=$(( SECONDS + ${6:-$STEP_SECONDS} ))
  until has_colour "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
# Whether at least 40% of a part of the screen (colour x y width height)
# shows about this colour.
has_colour() { awk -v v="$(share_of_colour "$1" "$2" "$3" "$4" "$5")" 'BEGIN { exit !(v > 0.4) }'; }
# Whether a part of the screen (x y width height) holds more than a plain
# background of this colour (some text or picture on it).
has_marks() { awk -v v="$(share_of_colour "$@")" 'BEGIN { exit !(v < 0.99) }'; }
# Whether a part of the screen (x y width height) is more than dark: its
# mean grey is over a tenth.
shows_light() {
  local mean
  mean=$(import -display "$DISPLAY" -window root -crop "${3}x${4}+${1}+${2}" png:- 2>/dev/null |
    convert - -colorspace Gray -format "%[fx:mean]" info: 2>/dev/null || echo 0)
  awk -v m="${mean:-0}" 'BEGIN { exit !(m > 0.1) }'
}
# Waits until a test (a command with its arguments) passes.
wait_until() {
  local what=$1 deadline=$(( SECONDS + STEP_SECONDS ))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "$what did not show"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while waiting for $what"
    sleep 0.2
  done
}
# Waits for a visible window with this exact title (and, when given, this
# width) and sets WIN_X WIN_Y WIN_W WIN_H to its geometry.
find_window() {
  local id geometry
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
    geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    WIN_X=$(sed -n 's/^X=//p' <<<"$geometry"); WIN_Y=$(sed -n 's/^Y=//p' <<<"$geometry")
    WIN_W=$(sed -n 's/^WIDTH=//p' <<<"$geometry"); WIN_H=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    if [ -z "${2:-}" ] || [ "$WIN_W" = "$2" ]; then return 0; fi
  done
  return 1
}
wait_window() {
  local deadline=$(( SECONDS + ${3:-$STEP_SECONDS} ))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$APP_PID" 2>/dev/null || return 1
    find_window "$1" "${2:-}" && return 0
    sleep 0.2
  done
  return 1
}
# Waits until no visible window has this title (and width).
wait_window_gone() {
  local deadline=$(( SECONDS + STEP_SECONDS ))
  while [ $SECONDS -lt $deadline ]; do
    find_window "$1" "${2:-}" || return 0
    sleep 0.2
  done
  fail "the window $1 did not close"
}
# Waits until a window stops moving and resizing (it is laid out). A look
# that misses it (a busy X server answers between a change and the next)
# only means it has not settled yet; it has gone when it is still missing
# at the step's end.
wait_settled() {
  local last="" now deadline=$(( SECONDS + STEP_SECONDS ))
  while [ $SECONDS -lt $deadline ]; do
    if find_window "$1" "${2:-}"; then
      now="$WIN_X $WIN_Y $WIN_W $WIN_H"
      [ "$now" = "$last" ] && return 0
      last=$now
    else
      last=""
    fi
    sleep 0.5
  done
  find_window "$1" "${2:-}" || fail "the window $1 went"
}
# The share (0 to 1) of a part of the screen (x y width height) drawn in
# about this colour.
share_of_colour() {
  import -display "$DISPLAY" -window root -crop "${4}x${5}+${2}+${3}" png:- 2>/dev/null |
    convert - -alpha off -fuzz 12% -fill black +opaque "$1" -fill white -opaque "$1" -format "%[fx:mean]" info: \
      2>/dev/null || echo 0
}
click_at() { xdotool mousemove --sync "$1" "$2" sleep 0.1 click 1; }
# Clicks at x y and waits until the part x0 y0 w h of the screen changes.
click_shows() {
  local what=$1 x=$2 y=$3 before
  shift 3
  before=$(pixels "$@")
  click_at "$x" "$y"
  wait_changed "$what" "$before" "$@"
}

# Ends the program: asked first, then forced when it is still there after
# ten seconds (a media library may take the request for itself).
stop_app() {
  kill "$APP_PID" 2>/dev/null || { APP_PID=; return 0; }
  for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
}

# The fingerprint of a part of the screen (x y width height) once it stays
# the same over two looks.
steady_pixels() {
  local last now
  last=$(pixels "$@")
  for _ in $(seq 50); do
    sleep 0.3
    now=$(pixels "$@")
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$now"
}
# Waits until a part of the screen (x y width height) shows again what the
# fingerprint was taken of.
wait_same() {
  local what=$1 before=$2 deadline=$(( SECONDS + STEP_SECONDS ))
  shift 2
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$(pixels "$@")" = "$before" ] && return 0
    sleep 0.2
  done
  fail "$what did not show"
}

# A private sound server in <folder>: the speaker "Speaker" (the default
# output; its monitor is what a listener hears) and the microphone
# "Microphone" (the default input), of one of these kinds:
#   sine-2s    (the default) the server's own 1000 Hz sine (module-sine-source), whose
#              latency is fixed at 2 s: it delivers blocks of about 2 s
#   feed-20ms  the teacher's voice (a steady TEACHER_HZ tone with the
#              probe's bursts, see teacher_voice) fed in blocks of 20 ms
#   drift      the same voice, in blocks of 10 ms, from a device whose
#              clock runs 300 ppm fast: 48014.4 samples a second
#   uneven     the same voice from a device whose clock runs 300 ppm slow,
#              as USB and Bluetooth ones deliver: blocks from 5 ms to 700 ms
#              (a long one after a run of short ones), and every
#              HICCUP_EVERY seconds (30) nothing for HICCUP_SECONDS (1.5),
#              then all of it
#   stereo-44k the same uneven device, 44.1 kHz stereo and its clock
#              500 ppm fast, with a hiccup of HICCUP_SECONDS (2.5) every
#              HICCUP_EVERY seconds (60)
# Sets PULSE_PID (and MIC_FEED_PID for a fed microphone) and exports
# PULSE_SERVER.
start_pulse() {
  local dir=$1 kind=${2:-sine-2s} microphone
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  case "$kind" in
    sine-2s) microphone="module-sine-source source_name=microphone rate=48000 frequency=${TEACHER_HZ:-1000}";;
    feed-20ms|drift|uneven)
      microphone="module-pipe-source source_name=microphone file=$dir/microphone.fifo format=s16le rate=48000 channels=1";;
    stereo-44k)
      microphone="module-pipe-source source_name=microphone file=$dir/microphone.fifo format=s16le rate=44100 channels=2";;
    *) echo "start_pulse: no microphone of the kind $kind" >&2; return 1;;
  esac
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    PULSE_RUNTIME_PATH="$dir/runtime" XDG_CONFIG_HOME="$dir/home" \
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit --use-pid-file=false \
    --log-target=file:"$dir/pulse.log" \
    -L "module-null-sink sink_name=speaker sink_properties=device.description=Speaker" \
    -L "$microphone source_properties=device.description=Microphone" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >/dev/null 2>&1 &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/native"
  for _ in $(seq 150); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink speaker && pactl set-default-source microphone || return 1
      case "$kind" in
        feed-20ms) teacher_voice "$dir/microphone.fifo" 48000 0.02 & MIC_FEED_PID=$!;;
        drift) teacher_voice "$dir/microphone.fifo" 48014.4 0.01 & MIC_FEED_PID=$!;;
        uneven) VOICE_BLOCKS="0.005 0.01 0.02 0.005 0.005 0.01 0.7 0.02 0.015 0.005 0.005 0.005 0.01 0.3 0.04 0.5 0.02" \
          VOICE_HICCUP="${HICCUP_EVERY:-30} ${HICCUP_SECONDS:-1.5}" teacher_voice "$dir/microphone.fifo" 47985.6 0.02 & MIC_FEED_PID=$!;;
        stereo-44k) VOICE_BLOCKS="0.005 0.01 0.02 0.005 0.005 0.01 0.7 0.02 0.015 0.005 0.005 0.005 0.01 0.3 0.04 0.5 0.02" \
          VOICE_HICCUP="${HICCUP_EVERY:-60} ${HICCUP_SECONDS:-2.5}" VOICE_DEVICE_RATE=44100 VOICE_CHANNELS=2 \
          teacher_voice "$dir/microphone.fifo" 44122.05 0.02 & MIC_FEED_PID=$!;;
      esac
      return
    fi
    kill -0 "$PULSE_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The probe in the teacher's voice: bursts of 40 ms at 1500 Hz at these
# moments of every 2 s, each pair of them at a distance of its own, so that
# a voice heard twice shows two copies of the pattern.
PROBE_HZ=1500
PROBE_STARTS="0 0.23 0.60 0.74 1.04"
# The teacher speaking into a microphone device: writes a steady
# TEACHER_HZ tone and the probe (each at 1/8 of full scale; signed 16-bit
# mono, the device's own 48000 samples a second; VOICE_DEVICE_RATE and
# VOICE_CHANNELS for another device, each channel the same) into the fifo
# <file>, at <rate> samples a second of the system's clock, in blocks of
# <seconds>.
# A block the device's reader does not take in time is lost, as a device's
# is; the device's time goes on. VOICE_BLOCKS: the blocks' lengths (s), over
# and over, in place of <seconds>; VOICE_HICCUP="<every s> <s>": every so
# often nothing for a while, then all of it at once. VOICE_LATE_LOG=<file>:
# for each 20 s of the device's time, a line "<s> <earliest ms> <latest ms>"
# of how late after its last sample was due a block was written (a busy
# machine holds the writer up: where the earliest of a stretch lies is
# where this device's own clock put its sound then).
#   teacher_voice <file> <rate> <seconds>
teacher_voice() {
  exec python3 - "$@" "${TEACHER_HZ:-1000}" "$PROBE_HZ" $PROBE_STARTS <<'PY'
import array, errno, fcntl, math, os, sys, time
path, rate, block, tone, probe = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
starts = [float(v) for v in sys.argv[6:]]
device_rate = int(os.environ.get("VOICE_DEVICE_RATE", "48000"))
channels = int(os.environ.get("VOICE_CHANNELS", "1"))
blocks = [int(device_rate * float(v)) for v in os.environ.get("VOICE_BLOCKS", "").split()] or [int(device_rate * block)]
hiccup = [int(device_rate * float(v)) for v in os.environ.get("VOICE_HICCUP", "").split()]
out = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
try:
    fcntl.fcntl(out, 1031, 1 << 20)  # F_SETPIPE_SZ: a hiccup's burst fits in the pipe
except OSError:
    pass
late_log = open(os.environ["VOICE_LATE_LOG"], "a", buffering=1) if os.environ.get("VOICE_LATE_LOG") else None
LATE_WINDOW = 20 * device_rate
late_window, earliest, latest = 0, None, None
begin = time.monotonic()
written = 0
count = 0
while True:
    n = blocks[count % len(blocks)]
    count += 1
    if len(hiccup) == 2 and hiccup[0] > 0:
        # Within a hiccup the device holds its sound back: all of it comes at its end.
        inside = (written + n) % hiccup[0]
        if written + n >= hiccup[0] and inside < hiccup[1]:
            n += hiccup[1] - inside
    # An uneven device delivers a block once its last sample is captured.
    uneven = len(blocks) > 1 or len(hiccup) == 2
    if uneven:
        delay = begin + (written + n) / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    samples = array.array("h")
    for i in range(written, written + n):
        t = i / device_rate
        v = math.sin(2 * math.pi * tone * t)
        if any(s <= t % 2.0 < s + 0.04 for s in starts):
            v += math.sin(2 * math.pi * probe * t)
        samples.extend([int(4096 * v)] * channels)
    if late_log is not None:
        late = time.monotonic() - (begin + (written + n) / rate)
        if (written + n) // LATE_WINDOW != late_window:
            if earliest is not None:
                late_log.write("%d %.1f %.1f\n" % (late_window * 20, 1000 * earliest, 1000 * latest))
            late_window, earliest, latest = (written + n) // LATE_WINDOW, None, None
    try:
        os.write(out, samples.tobytes())
    except OSError as e:
        if e.errno != errno.EAGAIN:
            raise
    if late_log is not None:
        earliest = late if earliest is None else min(earliest, late)
        latest = late if latest is None else max(latest, late)
    written += n
    delay = begin + written / rate - time.monotonic()
    if delay > 0 and not uneven:
        time.sleep(delay)
PY
}

# What a recording holds, as a listener hears it (the ffmpeg CLI decodes
# it, from <skip> seconds on): its level; its quiet stretches as
# silencedetect finds them (below -50 dB for 10 ms or more): their share and
# the longest; for each pitch asked (Hz), the share of its quarter seconds in
# which that pitch alone (a Hann-windowed bin about 4 Hz wide) is at least
# -45 dB loud; with "probe", the copies of the probe's pattern (peaks of the
# cross-correlation of its pitch, 10 ms by 10 ms, at a third or more of the
# strongest). One line: "read S s, level L dB, quiet Q % in N stretches,
# longest G ms, heard HZ:PCT ..., probe copies C". A pitch heard in half of
# the quarters or more, but not in all, is told on stderr with the times
# and levels of the quarters it was missed in.
#   sound_report <file> <skip> [probe] <hz>...
sound_report() {
  python3 - "$PROBE_HZ" "$PROBE_STARTS" "$@" <<'PY'
import array, math, re, subprocess, sys
probe_hz, starts = int(sys.argv[1]), [float(v) for v in sys.argv[2].split()]
path, skip = sys.argv[3], float(sys.argv[4])
args = sys.argv[5:]
with_probe = bool(args) and args[0] == "probe"
pitches = [int(v) for v in args[1:]] if with_probe else [int(v) for v in args]
RATE = 8000
raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vn", "-ss", str(skip), "-ac", "1",
                      "-ar", str(RATE), "-f", "s16le", "-"], capture_output=True).stdout
s = array.array("h")
s.frombytes(raw[: len(raw) // 2 * 2])
quiet = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-vn", "-af",
                        "asetpts=PTS-STARTPTS,atrim=start=%g,asetpts=PTS-STARTPTS,silencedetect=n=-50dB:d=0.01" % skip,
                        "-f", "null", "-"], capture_output=True, text=True).stderr
read = len(s) / RATE
stretches, start = [], None
for line in quiet.splitlines():
    m = re.search(r"silence_start: (-?[\d.]+)", line)
    if m:
        start = max(0.0, float(m.group(1)))
    m = re.search(r"silence_end: (-?[\d.]+)", line)
    if m and start is not None:
        stretches.append(float(m.group(1)) - start)
        start = None
if start is not None and read > start:
    stretches.append(read - start)
energy = sum(v * v for v in s)
level = 10 * math.log10(energy / len(s) / 32768.0 ** 2) if energy else -120.0

def power_at(begin, n, hz, window):
    c = 2 * math.cos(2 * math.pi * hz / RATE)
    a = b = 0.0
    for i in range(n):
        a, b = window[i] * s[begin + i] + c * a - b, a
    return (a * a + b * b - c * a * b) * 8 / (n * n) / 32768.0 ** 2

def hann(n):
    return [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]

def db(p):
    return 10 * math.log10(p) if p > 1e-12 else -120.0

quarter = RATE // 4
qw = hann(quarter)
heard = []
for hz in pitches:
    levels = [db(power_at(w, quarter, hz, qw)) for w in range(0, len(s) - quarter + 1, quarter)]
    share = sum(1 for l in levels if l >= -45) / len(levels) if levels else 0.0
    heard.append("%d:%d" % (hz, round(100 * share)))
    # Where a voice that is there was missed, for whoever reads a failure.
    if 0.5 <= share < 1:
        print("%s: %d Hz missed at %s" % (path, hz, ", ".join(
            "%.2f s (%.0f dB)" % (skip + i / 4, l) for i, l in enumerate(levels) if l < -45)), file=sys.stderr)
out = "read %.1f s, level %.1f dB, quiet %.2f %% in %d stretches, longest %d ms, heard %s" % (
    read, level, 100 * sum(stretches) / read if read else 100, len(stretches),
    round(1000 * max(stretches, default=0)), " ".join(heard))
if with_probe:
    hop, period = RATE // 100, 200
    hw = hann(2 * hop)
    env = [math.sqrt(power_at(w, 2 * hop, probe_hz, hw)) for w in range(0, len(s) - 2 * hop + 1, hop)]
    copies = 0
    # Heard at all: -60 dB or more at the probe's pitch.
    if len(env) >= period and max(env) > 1e-3:
        mean = sum(env) / len(env)
        pattern = [any(st <= ((k + 1) * 0.01) % 2.0 < st + 0.04 for st in starts) for k in range(period)]
        corr = [sum(env[i] - mean for i in range(len(env)) if pattern[(i - lag) % period]) for lag in range(period)]
        taken, strongest = set(), max(corr)
        while strongest > 0:
            best = max((l for l in range(period) if l not in taken), key=corr.__getitem__, default=None)
            if best is None or corr[best] < 0.35 * strongest:
                break
            copies += 1
            taken.update((best + d) % period for d in range(-6, 7))
    out += ", probe copies %d" % copies
print(out)
PY
}

# Which of the reference sounds (raw signed 16-bit mono at 8000 Hz) a
# recording of the same kind holds: prints the index of the one whose
# loudness and pitch over time match the recording best, or -1 when the
# recording is silent.
heard_sound() {
  python3 - "$@" <<'PY'
import array, math, sys

FRAME = 160  # 20 ms

def features(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 2 * 2])
    out = []
    for start in range(0, len(samples) - FRAME + 1, FRAME):
        frame = samples[start : start + FRAME]
        rms = math.sqrt(sum(s * s for s in frame) / FRAME)
        crossings = sum(1 for a, b in zip(frame, frame[1:]) if (a < 0) != (b < 0))
        out.append((rms, crossings))
    return out

def trimmed(frames):
    # The sound only: the frames from the first to the last loud one.
    peak = max((r for r, _ in frames), default=0)
    if peak < 300:
        return []
    loud = [i for i, (r, _) in enumerate(frames) if r > peak * 0.1]
    return frames[loud[0] : loud[-1] + 1]

def distance(a, b):
    # Loudness relative to each sound's peak, pitch by zero crossings;
    # the shorter sound is slid along the longer one.
    if len(a) > len(b):
        a, b = b, a
    pa = max(r for r, _ in a) or 1
    pb = max(r for r, _ in b) or 1
    best = None
    for lag in range(0, len(b) - len(a) + 1):
        d = 0.0
        for (ra, za), (rb, zb) in zip(a, b[lag:]):
            d += abs(ra / pa - rb / pb) + abs(za - zb) / 20.0
        d = d / len(a) + (len(b) - len(a)) / len(b)
        best = d if best is None or d < best else best
    return best

heard = trimmed(features(sys.argv[1]))
if not heard:
    print(-1)
    sys.exit(0)
scores = [distance(heard, trimmed(features(ref))) for ref in sys.argv[2:]]
print(min(range(len(scores)), key=scores.__getitem__))
PY
}
