#!/usr/bin/env bash
# Where a run's instructions go while it polls, by callgrind: starts
# build/kelvora under valgrind, zeroes the counts once the start-up is over,
# and dumps them after BENCH_SECONDS (default 40) more; prints the functions
# that take the most, their callees included, and leaves the profile in
# build/bench/ for callgrind_annotate or kcachegrind.
#
#   bench/callgrind.sh headless     # --headless --simulate
#   bench/callgrind.sh window       # --simulate, offscreen
#   bench/callgrind.sh metrics      # --headless --simulate --http, /metrics
#                                   # scraped 10 times a second meanwhile
#   bench/callgrind.sh clients      # --headless --simulate --http with
#                                   # BENCH_CLIENTS (50) live clients that
#                                   # ask for changes, as the page does
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-headless}
seconds=${BENCH_SECONDS:-40}
warmup=${BENCH_WARMUP:-20}
out=$PWD/build/bench
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

case "$what" in
headless) arguments=(--headless --simulate) ;;
window) arguments=(--simulate) ;;
metrics | clients) arguments=(--headless --simulate --http "127.0.0.1:$port") ;;
*) echo "usage: bench/callgrind.sh headless|window|metrics|clients" >&2; exit 2 ;;
esac

profile=$out/callgrind.$what
rm -f "$profile".*
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$home" \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
    XDG_RUNTIME_DIR="$home/runtime" \
    valgrind --tool=callgrind --callgrind-out-file="$profile.%p" build/kelvora "${arguments[@]}" \
    2>"$out/callgrind.$what.log" &
run=$!
if [ "$what" = clients ]; then
    # Connected before the counts are zeroed; each reads every update.
    /usr/bin/python3 - "$port" "$((warmup + seconds))" "${BENCH_CLIENTS:-50}" <<'EOF' &
import json, sys, threading, time
import websocket
port, seconds, count = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
end = time.monotonic() + seconds
for _ in range(300):
    try:
        clients = [websocket.create_connection(f"ws://127.0.0.1:{port}/ws", timeout=30)
                   for _ in range(count)]
        break
    except OSError:
        time.sleep(0.1)
received = [0] * count
def read(i):
    clients[i].send(json.dumps({"updates": "changes"}))
    clients[i].settimeout(1)
    while time.monotonic() < end:
        try:
            clients[i].recv()
            received[i] += 1
        except websocket.WebSocketTimeoutException:
            pass
threads = [threading.Thread(target=read, args=(i,)) for i in range(count)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(f"{count} clients, {min(received)} to {max(received)} messages each", file=sys.stderr)
EOF
    readers=$!
fi
sleep "$warmup"
callgrind_control -z "$run" >/dev/null
if [ "$what" = metrics ]; then
    # One kept-alive connection, as a scraper keeps it.
    /usr/bin/python3 - "$port" "$seconds" <<'EOF' &
import http.client, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
end, count = time.monotonic() + seconds - 1, 0
while time.monotonic() < end:
    connection.request("GET", "/metrics")
    connection.getresponse().read()
    count += 1
    time.sleep(0.1)
print(f"{count} scrapes", file=sys.stderr)
EOF
    scraper=$!
fi
sleep "$seconds"
callgrind_control -d "$run" >/dev/null
[ -n "${scraper:-}" ] && wait "$scraper"
[ -n "${readers:-}" ] && wait "$readers"
kill -TERM "$run"
wait "$run" || true
dump=$(ls -t "$profile".*.1 | head -n 1)
echo "profile: $dump"
callgrind_annotate --inclusive=yes "$dump" | sed -n '/^Ir/,$p' | head -n 60 | cut -c1-200
