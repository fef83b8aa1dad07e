#!/usr/bin/env bash
# Measures build/kelvora --simulate (two channels) side by side with a minimal
# Qt 6 Widgets window, offscreen, over the same 60 s: CPU time, peak resident
# memory, the time to the first reading shown against the protocol's own
# waits, and the polling period. Prints a table of ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${BENCH_SECONDS:-60}
out=build/bench
mkdir -p "$out"
[ -x build/kelvora ] || { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build; }
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC bench/minimal_window.cpp -o "$out/minimal_window" \
    $(pkg-config --cflags --libs Qt6Widgets)

export QT_QPA_PLATFORM=offscreen
# Each reading shown goes to stderr with the seconds since the process started.
QT_LOGGING_RULES="kelvora.readings.debug=true" QT_MESSAGE_PATTERN="%{time process} %{message}" \
    /usr/bin/time -f "%U %S %M" -o "$out/kelvora.time" \
    timeout -s TERM "$seconds" build/kelvora --simulate 2>"$out/kelvora.log" &
kelvora=$!
/usr/bin/time -f "%U %S %M" -o "$out/minimal.time" \
    timeout -s TERM "$seconds" "$out/minimal_window" 2>/dev/null &
minimal=$!

# CPU while polling: the program's own clock ticks between 10 s in and the end.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleep 10
pid=$(pgrep -n -f "build/kelvora --simulate")
poll_start=$(cpu_ticks "$pid")
sleep $((seconds - 11))
poll_ticks=$(( $(cpu_ticks "$pid") - poll_start ))
poll_seconds=$((seconds - 11))
hz=$(getconf CLK_TCK)

wait $kelvora || true
wait $minimal || true

read -r k_user k_sys k_rss < <(tail -n 1 "$out/kelvora.time")
read -r m_user m_sys m_rss < <(tail -n 1 "$out/minimal.time")

# The protocol's own waits before the first full reading: the 350 ms probe
# and 200 ms for each of the two channels.
protocol_ms=750
first_ms=$(awk '/channel 2:/ { printf "%.0f", $1 * 1000; exit }' "$out/kelvora.log")
# Polling period: channel 1's readings after the start-up's first one.
read -r period_mean period_sd period_n < <(awk '
    /channel 1:/ { t[n++] = $1 * 1000 }
    END {
        for (i = 2; i < n; i++) { d = t[i] - t[i-1]; s += d; ss += d * d; k++ }
        if (k == 0) { print "0 0 0"; exit }
        m = s / k; v = ss / k - m * m; if (v < 0) v = 0
        printf "%.1f %.1f %d\n", m, sqrt(v), k
    }' "$out/kelvora.log")

awk -v ku="$k_user" -v ks="$k_sys" -v kr="$k_rss" -v mu="$m_user" -v ms="$m_sys" -v mr="$m_rss" \
    -v secs="$seconds" -v first="$first_ms" -v proto="$protocol_ms" \
    -v pt="$poll_ticks" -v hz="$hz" -v ps="$poll_seconds" -v pm="$period_mean" -v psd="$period_sd" -v pn="$period_n" -v date="$(date -u +%F)" '
BEGIN {
    kc = ku + ks; mc = mu + ms
    printf "Kelvora benchmark, %s, %d s offscreen, two-channel virtual module\n\n", date, secs
    printf "| measure | kelvora --simulate | minimal Qt window | ratio | target | met |\n"
    printf "|---|---|---|---|---|---|\n"
    pc = 100 * pt / hz / ps
    printf "| CPU time, whole run | %.2f s | %.2f s | %.2f | | |\n", kc, mc, (mc > 0 ? kc / mc : 0)
    printf "| CPU while polling | %.2f %% of a core | | | under 0.5 %% of a core | %s |\n", \
        pc, (pc < 0.5 ? "yes" : "no")
    printf "| peak RSS | %.1f MB | %.1f MB | %.2f | within 1.3 x | %s |\n", \
        kr / 1024, mr / 1024, kr / mr, (kr / mr <= 1.3 ? "yes" : "no")
    printf "| first reading shown | %d ms | protocol waits %d ms | +%d ms | within 100 ms | %s |\n", \
        first, proto, first - proto, (first - proto <= 100 ? "yes" : "no")
    printf "| polling period | %.1f ms, sd %.1f ms (%d periods) | 2000 ms | %.4f | 2000 +- 20 ms | %s |\n", \
        pm, psd, pn, pm / 2000, (pm >= 1980 && pm <= 2020 && psd <= 20 ? "yes" : "no")
}'
