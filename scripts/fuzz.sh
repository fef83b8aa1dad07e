#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, ASan and UBSan) into
# build-fuzz/ and runs each from its seed corpus for a share of about a
# minute in all (FUZZ_SECONDS to change it). The corpus is copied to a
# scratch folder, so the repository stays as it was. Fails when a target
# finds a crash, a sanitizer error or a broken property; the input that did
# it is kept in build-fuzz/artifacts/. Ends with a table of each target's
# executions, coverage and corpus size.
set -euo pipefail
cd "$(dirname "$0")/.."

total_seconds=${FUZZ_SECONDS:-60}
# Target and the longest input worth trying: a script of exchanges needs
# room, a reply or a field does not.
targets=(
    "temperature_reply_fuzz 256"
    "limit_reply_fuzz 64"
    "exchange_fuzz 512"
    "set_point_text_fuzz 64"
    "decimal_text_fuzz 96"
    "csv_log_reader_fuzz 2048"
    "mqtt_input_fuzz 160"
    "control_line_fuzz 1024"
    "program_file_fuzz 2048"
    "port_record_fuzz 4200"
    "web_input_fuzz 512"
    "run_state_record_fuzz 1024"
)

bash scripts/install-deps.sh
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf build-fuzz/artifacts
mkdir -p build-fuzz/artifacts

seconds=$((total_seconds / ${#targets[@]}))
[ "$seconds" -ge 1 ] || seconds=1
summary=()
failed=()
for entry in "${targets[@]}"; do
    read -r target max_len <<<"$entry"
    corpus="$scratch/$target/corpus"
    log="$scratch/$target/log"
    mkdir -p "$corpus" "$scratch/$target/artifacts"
    cp fuzz/corpus/"$target"/* "$corpus"/
    echo "== $target: ${seconds} s"
    status=0
    build-fuzz/"$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$scratch/$target/artifacts/" "$corpus" >"$log" 2>&1 || status=$?

    # A target that stops while loading its seeds prints no coverage yet.
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -n 1 | cut -d' ' -f2)
    corpus_size=$(find "$corpus" -type f | wc -l)
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        cp "$scratch/$target/artifacts"/* build-fuzz/artifacts/ 2>/dev/null || true
        cp "$log" build-fuzz/artifacts/"$target".log
        grep -E -A8 'property broken|ERROR: |runtime error|deadly signal' "$log" | head -n 40 ||
            tail -n 40 "$log"
    fi
    summary+=("$(printf '%-24s %12s %8s %8s  %s' "$target" "${executions:-?}" "${coverage:-?}" \
        "$corpus_size" "$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")")")
done

echo
printf '%-24s %12s %8s %8s  %s\n' target executions coverage corpus result
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (inputs and logs in build-fuzz/artifacts/)" >&2
    exit 1
fi
