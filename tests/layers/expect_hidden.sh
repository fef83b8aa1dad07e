#!/usr/bin/env bash
# Builds a probe that includes a header its layer may not see, and passes only
# when the build fails because that header was not found (not for any other
# reason). With "visible" instead of a header, the probe must build.
#   expect_hidden.sh BUILD_DIR TARGET HEADER|visible
set -uo pipefail
build=$1 target=$2 header=$3
output=$(cmake --build "$build" --target "$target" 2>&1)
status=$?
if [ "$header" = visible ]; then
    [ $status -eq 0 ] && exit 0
    echo "$output"
    echo "FAIL: $target did not build" >&2
    exit 1
fi
if [ $status -ne 0 ] && grep -q "fatal error: $header: No such file or directory" <<<"$output"; then
    echo "$target: $header is out of sight, as it should be"
    exit 0
fi
echo "$output"
echo "FAIL: $target built, or failed for another reason than $header out of sight" >&2
exit 1
