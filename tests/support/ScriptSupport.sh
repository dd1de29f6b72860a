# What the test scripts share. Sourcing it makes $work, a scratch folder whose *.log files tell
# what the programs under test said, and $started, the processes that end with the script; the
# folder goes with them.

work="$(mktemp -d)"
started=()
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Ends the test with a reason and the last lines of every log.
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] || continue
        echo "--- $log" >&2
        tail -20 "$log" >&2
    done
    exit 1
}

# Runs a command every tenth of a second until it succeeds or the seconds run out.
within() {
    local seconds=$1
    shift
    for ((i = 0; i < seconds * 10; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Runs a command as one named check and says ok or FAIL; the script goes on to its other checks
# and ends with finish_checks, which fails when any of them did.
failed_checks=0
check() {
    local what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        failed_checks=$((failed_checks + 1))
    fi
}
finish_checks() {
    [ "$failed_checks" -eq 0 ] || fail "$failed_checks checks failed"
}
