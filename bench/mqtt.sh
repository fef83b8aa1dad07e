#!/usr/bin/env bash
# Measures build/kelvora --simulate publishing to a mosquitto broker of its
# own on 127.0.0.1: the time from a reading shown in the window to its MQTT
# message reaching a subscriber (median and 90th percentile, per channel),
# and CPU while polling with MQTT and a control-socket client watching against
# the same run without either, each over BENCH_SECONDS (60).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${BENCH_SECONDS:-60}
# KELVORA: another build of the program to measure.
program=${KELVORA:-build/kelvora}
out=build/bench/mqtt
rm -rf "$out"
mkdir -p "$out"
[ -x "$program" ] || { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build; }
for tool in mosquitto mosquitto_sub; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
        { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser %s\n' \
    "$port" "$(id -un)" >"$out/mosquitto.conf"
PATH=$PATH:/usr/sbin mosquitto -c "$out/mosquitto.conf" >"$out/mosquitto.log" 2>&1 &
broker=$!
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null &&
        break
    sleep 0.1
done
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'kelvora/bench/#' -F '%U %t %p' >"$out/messages.log" &
subscriber=$!
trap 'kill $subscriber $broker 2>/dev/null || true' EXIT

export QT_QPA_PLATFORM=offscreen TZ=UTC
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# One run: CPU ticks from 10 s in to the end go to $out/$1.ticks; each
# reading shown goes to $out/$1.log with its wall-clock time.
run() {
    local name=$1
    shift
    QT_LOGGING_RULES="kelvora.readings.debug=true" \
        QT_MESSAGE_PATTERN="%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}" \
        timeout -s TERM "$seconds" "$program" --simulate "$@" 2>"$out/$name.log" &
    local shell=$!
    sleep 10
    local pid
    pid=$(pgrep -n -f "$program --simulate${*:+ $*}" || true)
    [ -n "$pid" ] || { echo "$program --simulate $* did not start" >&2; exit 1; }
    local start
    start=$(cpu_ticks "$pid")
    sleep $((seconds - 11))
    echo $(($(cpu_ticks "$pid") - start)) >"$out/$name.ticks"
    wait $shell || true
}

# The control socket active too: a client watching every reading.
cli=$(dirname "$program")/kelvora-cli
(sleep 5 && exec "$cli" --name bench watch >"$out/watch.log" 2>&1) &
watcher=$!
run mqtt --mqtt "mqtt://127.0.0.1:$port" --name bench
kill "$watcher" 2>/dev/null || true
if ! grep -q '^[0-9.]* kelvora/bench/availability online' "$out/messages.log"; then
    echo "$program published nothing to kelvora/bench/ (see $out/mqtt.log)" >&2
    exit 2
fi
[ "$(wc -l <"$out/watch.log")" -gt 10 ] ||
    { echo "the control socket's watcher saw no readings (see $out/watch.log)" >&2; exit 2; }
run plain

python3 - "$out" "$seconds" "$hz" <<'PY'
import datetime, statistics, sys

out, seconds, hz = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def shown(path):
    """(epoch seconds, channel) of each reading the window showed."""
    readings = []
    for line in open(path, encoding="utf-8", errors="replace"):
        parts = line.split(" ", 3)
        if len(parts) >= 3 and parts[1] == "channel" and parts[2] in ("1:", "2:"):
            when = datetime.datetime.strptime(parts[0], "%Y-%m-%dT%H:%M:%S.%f")
            readings.append((when.replace(tzinfo=datetime.timezone.utc).timestamp(),
                             int(parts[2][0])))
    return readings

readings = shown(f"{out}/mqtt.log")
delays = {1: [], 2: []}
for line in open(f"{out}/messages.log", encoding="utf-8", errors="replace"):
    parts = line.split(" ", 2)
    if len(parts) < 2 or not parts[1].endswith("/temperature"):
        continue
    when, channel = float(parts[0]), int(parts[1].split("/")[-2][-1])
    earlier = [t for t, c in readings if c == channel and t <= when + 0.0005]
    if earlier:
        delays[channel].append((when - earlier[-1]) * 1000)

def ticks(name):
    return int(open(f"{out}/{name}.ticks").read()) / hz / (seconds - 11) * 100

print(f"Kelvora MQTT benchmark, {datetime.date.today()}, {seconds} s per run offscreen, "
      "two-channel virtual module, broker on 127.0.0.1\n")
print("| measure | value | target | met |\n|---|---|---|---|")
for channel in (1, 2):
    d = sorted(delays[channel])
    if not d:
        print(f"| channel {channel}: reading shown to message at a subscriber | no messages | | no |")
        continue
    median = statistics.median(d)
    p90 = d[int(0.9 * (len(d) - 1))]
    print(f"| channel {channel}: reading shown to message at a subscriber | median {median:.1f} ms, "
          f"90 % {p90:.1f} ms ({len(d)} readings) | | |")
with_mqtt, without = ticks("mqtt"), ticks("plain")
print(f"| CPU while polling, with MQTT and a socket client watching | {with_mqtt:.2f} % of a core | under 0.5 % of a core | "
      f"{'yes' if with_mqtt < 0.5 else 'no'} |")
print(f"| CPU while polling, without MQTT or socket clients | {without:.2f} % of a core | | |")
PY
