#!/usr/bin/env bash
# Measures build/kelvora --port against the virtual module program when the
# module is unplugged and comes back: CPU while disconnected (60 s), the time
# from the module's return to the first frame of the reconnect (median of
# several returns), and the polling period after a return. Offscreen; prints
# a table.
set -euo pipefail
cd "$(dirname "$0")/.."

gone=${BENCH_GONE_SECONDS:-60}
returns=${BENCH_RETURNS:-9}
out=build/bench
mkdir -p "$out"
[ -x build/kelvora ] || { cmake --preset default && cmake --build build; }
export QT_QPA_PLATFORM=offscreen
link_dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$link_dir"' EXIT

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wait_for() { # file text seconds
    local deadline=$((SECONDS + $3))
    until grep -q -- "$2" "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || { echo "timed out waiting for '$2' in $1" >&2; exit 1; }
        sleep 0.1
    done
}
# Frame times in the module's log: "ms frame<CR>" per line.
frames_of() { awk -v f="$2<CR>" '$2 == f { print $1 }' "$1"; }

# 1. One long absence: CPU while disconnected, then the polling period after
#    the return.
module_log="$out/unplug-frames.log"
: >"$module_log"
build/kelvora-virtual-module --channels 2 --vanish-after 11 --replug-after "$gone" \
    --link "$link_dir/module" --log "$module_log" >/dev/null &
module=$!
sleep 0.2
build/kelvora --port "$link_dir/module" 2>"$out/unplug-kelvora.log" &
kelvora=$!
wait_for "$out/unplug-kelvora.log" "link: disconnected" 20
sleep 1
start=$(cpu_ticks "$kelvora")
sleep $((gone - 3))
gone_ticks=$(( $(cpu_ticks "$kelvora") - start ))
hz=$(getconf CLK_TCK)
cpu_percent=$(awk -v t="$gone_ticks" -v hz="$hz" -v s=$((gone - 3)) 'BEGIN { printf "%.3f", 100 * t / hz / s }')
# The returned module's polls: 20 periods.
sleep 48
kill -TERM "$kelvora"; wait "$kelvora" || true
kill -TERM "$module"; wait "$module" || true
read -r period_mean period_sd period_n < <(frames_of "$module_log" "*X01" | awk '
    { t[n++] = $1 }
    END {
        # Channel 1 is read at the start-up and at one poll before the loss,
        # then at the start-up after the return: the periods are those of
        # the polls after that.
        for (i = 4; i < n; i++) { d = t[i] - t[i-1]; s += d; ss += d * d; k++ }
        if (k == 0) { print "0 0 0"; exit }
        m = s / k; v = ss / k - m * m; if (v < 0) v = 0
        printf "%.1f %.1f %d\n", m, sqrt(v), k
    }')

# 2. Many short absences: from the module's return to the first frame of
#    the reconnect. The module comes back `gone_short` s after the frame it
#    vanished on, and vanishes again on its eleventh frame each time.
gone_short=1
module_log="$out/replug-frames.log"
: >"$module_log"
build/kelvora-virtual-module --channels 2 --vanish-after 11 --replug-after "$gone_short" \
    --replug-with "--channels 2 --vanish-after 11" --link "$link_dir/module" \
    --log "$module_log" >/dev/null &
module=$!
sleep 0.2
build/kelvora --port "$link_dir/module" 2>"$out/replug-kelvora.log" &
kelvora=$!
deadline=$((SECONDS + 20 + returns * 10))
while [ "$(wc -l <"$module_log")" -lt $((11 * (returns + 1))) ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.5
done
kill -TERM "$kelvora"; wait "$kelvora" || true
kill -TERM "$module"; wait "$module" || true
# Frame 11k is the vanishing one; frame 11k+1 the first of the next life.
awk -v gone="$gone_short" '
    { t[++n] = $1 }
    END { for (k = 11; k + 1 <= n; k += 11) print t[k + 1] - t[k] - gone * 1000 }' \
    "$module_log" | sort -n >"$out/replug-latencies.txt"
latency_n=$(wc -l <"$out/replug-latencies.txt")
latency_median=$(awk '{ l[NR] = $1 } END { if (NR == 0) print 0; else print (NR % 2 ? l[(NR + 1) / 2] : (l[NR / 2] + l[NR / 2 + 1]) / 2) }' "$out/replug-latencies.txt")

awk -v cpu="$cpu_percent" -v gone="$gone" -v lm="$latency_median" -v ln="$latency_n" \
    -v pm="$period_mean" -v psd="$period_sd" -v pn="$period_n" -v date="$(date -u +%F)" 'BEGIN {
    printf "Kelvora unplugged and back, %s, offscreen, kelvora --port against the virtual module program\n\n", date
    printf "| measure | measured | target | met |\n|---|---|---|---|\n"
    printf "| CPU while disconnected (%d s) | %.3f %% of a core | under 0.1 %% | %s |\n", \
        gone - 3, cpu, (cpu < 0.1 ? "yes" : "no")
    printf "| module back to first frame | median %d ms (%d returns) | under 500 ms | %s |\n", \
        lm, ln, (lm < 500 ? "yes" : "no")
    printf "| polling period after the return | %.1f ms, sd %.1f ms (%d periods) | 2000 +- 20 ms | %s |\n", \
        pm, psd, pn, (pm >= 1980 && pm <= 2020 && psd <= 20 ? "yes" : "no")
}'
