#!/usr/bin/env bash
# Measures the trend window offscreen: the median time of one replot with 10
# minutes, 24 hours and 7 days of two-channel readings every 2 s all in view
# (wall clock, and the CPU time of the replotting thread, which other work
# on the machine does not inflate), and the peak resident memory with a week
# shown (recorded live, or loaded from a week's CSV log) against the program
# without the trend window.
# Prints a table. BUILD_DIR chooses the build folder (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target trend_bench
bench="$build/bench/trend_bench"
export QT_QPA_PLATFORM=offscreen

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$bench" write-log "$scratch/week.csv"

echo "Trend window benchmark, $(date -u +%F), offscreen, 1200 x 700," \
    "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"
echo
"$bench" replot 2>/dev/null
echo

# Each case in a process of its own; the median of three runs.
median_rss() {
    for _ in 1 2 3; do "$@" 2>/dev/null; done | sort -n | sed -n 2p
}
none=$(median_rss "$bench" rss none)
live=$(median_rss "$bench" rss live)
log=$(median_rss "$bench" rss log "$scratch/week.csv")
load_report=$("$bench" rss log "$scratch/week.csv" 2>&1 >/dev/null)
load_ms=$(sed -n 's/^load \([0-9]*\) ms$/\1/p' <<<"$load_report")
stall_ms=$(sed -n 's/^longest stall \([0-9]*\) ms$/\1/p' <<<"$load_report")
log_mb=$(du -m "$scratch/week.csv" | cut -f1)

awk -v none="$none" -v live="$live" -v fromlog="$log" -v load="$load_ms" -v size="$log_mb" \
    -v stall="$stall_ms" '
BEGIN {
    printf "| peak RSS | KiB | over the program without it | within 40 MB |\n"
    printf "|---|---|---|---|\n"
    printf "| without the trend window | %d | | |\n", none
    printf "| 7 days recorded live, all in view | %d | %.1f MB | %s |\n", live, (live - none) / 1024, \
        ((live - none) / 1024 <= 40 ? "yes" : "no")
    printf "| 7 days loaded from a %d MB log (%d ms) | %d | %.1f MB | %s |\n", size, load, fromlog, \
        (fromlog - none) / 1024, ((fromlog - none) / 1024 <= 40 ? "yes" : "no")
    printf "\nThe event loop while the log was read (in slices) and shown: longest between two turns %d ms.\n", stall
}'

# The program polling the virtual module with the trend window open and
# following: CPU between 10 s and the end of a minute.
[ -x "$build/kelvora" ] || cmake --build "$build" --target kelvora
seconds=${BENCH_SECONDS:-60}
timeout -s TERM "$seconds" "$build/kelvora" --simulate --trend --no-log 2>/dev/null &
program=$!
sleep 10
pid=$(pgrep -n -f "$build/kelvora --simulate --trend" || true)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
start=$(ticks "$pid")
sleep $((seconds - 11))
used=$(( $(ticks "$pid") - start ))
wait "$program" || true
awk -v t="$used" -v hz="$(getconf CLK_TCK)" -v s=$((seconds - 11)) 'BEGIN {
    c = 100 * t / hz / s
    printf "\n| CPU while polling with the trend window open | %.2f %% of a core | under 1 %% | %s |\n", \
        c, (c < 1 ? "yes" : "no")
}'
