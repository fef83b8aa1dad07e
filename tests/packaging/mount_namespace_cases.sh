# What the tests of the maintainer scripts share, sourced by them: a private
# mount namespace to run a case in, and the running of a table of cases.

# Sets `namespace` to the command that runs one in a private mount namespace
# (as root, or as a user mapped to root); exits 77 (skipped) where none can be
# made.
need_private_mount_namespace() {
    namespace=(unshare --mount)
    [ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount)
    if ! "${namespace[@]}" true 2>/dev/null; then
        echo "SKIP: no private mount namespace here (${namespace[*]})"
        exit 77
    fi
}

# Runs each "ARGUMENTS|EXPECTED" of the array `cases` as COMMAND... ARGUMENTS
# and compares what it writes with EXPECTED; says how many passed and failed,
# and fails if any did.
run_cases() {
    local case expected actual passed=0 failed=0
    local -a arguments
    for case in "${cases[@]}"; do
        read -ra arguments <<<"${case%%|*}"
        expected=${case#*|}
        actual=$("$@" "${arguments[@]}")
        if [ "$actual" = "$expected" ]; then
            passed=$((passed + 1))
        else
            echo "FAIL: ${case%%|*}: got '${actual//$'\n'/, }', expected '${expected//$'\n'/, }'"
            failed=$((failed + 1))
        fi
    done
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
