#!/usr/bin/env bash
# kxcam_interrupt_test.sh - kxcam as a user runs it, where a test needs
# signals or the process's peak memory (Linux only):
#   - Ctrl-C (SIGINT) during stream, capture (both modes), soak and demo: exit
#     status 0, the summary printed, the simulated camera's trace shows the
#     stop and the close, the files captured so far kept and whole;
#   - a second Ctrl-C ends a run at once with status 130, leaving no
#     half-written (.partial) file;
#   - capture's peak memory does not grow with the frame count.
#   kxcam_interrupt_test.sh KXCAM WORK_DIR
set -uo pipefail
kxcam=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Waits (bounded) until the trace shows the camera's acquisition start:
# the write to 0x404 that KXStartSnap makes.
wait_for_start() {
    local trace=$1 pid=$2
    for _ in $(seq 1 300); do
        grep -q '"address":"0x404"' "$trace" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# The trace after the last acquisition start holds the stop (0x408), the
# channel close and the camera close, in this order.
check_stopped_and_closed() {
    local name=$1 trace=$2
    local tail_part
    tail_part=$(awk '/"address":"0x404"/ { part = "" } { part = part $0 "\n" } END { printf "%s", part }' "$trace" |
        grep -v '"op":"read"')
    if ! printf '%s' "$tail_part" | tr '\n' ' ' |
        grep -q '"address":"0x408".*"op":"channel_close".*"op":"close"'; then
        fail "$name: the trace does not end with stop, channel close and close:"$'\n'"$tail_part"
    fi
}

# Runs kxcam in the background with a trace, interrupts it once it streams,
# and checks the exit status, the summary and the trace.
interrupt_case() {
    local name=$1 summary=$2
    shift 2
    local trace=$name.jsonl
    rm -f "$trace"
    QMSIM_TRACE=$trace "$kxcam" "$@" >"$name.out" 2>"$name.err" &
    local pid=$!
    if ! wait_for_start "$trace" $pid; then
        fail "$name: never started streaming"
        kill -9 $pid 2>/dev/null
        return
    fi
    sleep 0.3  # let a few frames arrive
    kill -INT $pid
    wait $pid
    local rc=$?
    [ $rc -eq 0 ] || fail "$name: exit status $rc after Ctrl-C"$'\n'"$(cat "$name.out" "$name.err")"
    grep -Eq "$summary" "$name.out" || fail "$name: no summary /$summary/ in:"$'\n'"$(cat "$name.out")"
    check_stopped_and_closed "$name" "$trace"
}

interrupt_case stream '[0-9]+ frames \(0 failed, 0 missing\) in .*\(interrupted\)' \
    stream --seconds 60 --set window=0,0,64,48
interrupt_case stream_json '"interrupted": true' stream --seconds 60 --json
interrupt_case capture_stream '^[1-9][0-9]* of 100000 frames saved in shots .*\(interrupted\)' \
    capture --mode stream -n 100000 --set window=0,0,64,48 --format pgm -o shots
interrupt_case capture_snapshot '^[1-9][0-9]* of 100000 frames saved in snaps .*\(interrupted\)' \
    capture -n 100000 --set window=0,0,64,48 --format pgm -o snaps
interrupt_case soak 'soak: .* cycles.*\(interrupted\)' soak --seconds 60 --unplug-every 0
interrupt_case demo 'frames \(0 failed\) in .*\(interrupted\)' demo --seconds 60 -o pictures

# The files an interrupted capture reports are there, whole, and nothing half
# written is left.
for run in capture_stream:shots capture_snapshot:snaps; do
    dir=${run#*:}
    saved=$(sed -n 's/^\([0-9]*\) of 100000 frames saved.*/\1/p' "${run%:*}.out")
    count=$(find "$dir" -name '*.pgm' | wc -l)
    [ -n "$saved" ] && [ "$count" -eq "$saved" ] || fail "$dir: $count files, the summary says ${saved:-nothing}"
    [ -z "$(find "$dir" -name '*.partial')" ] || fail "$dir: a partial file was left"
    for file in $(find "$dir" -name '*.pgm'); do
        [ "$(stat -c %s "$file")" -eq $((3072 + 13)) ] || fail "$file is not a whole 64x48 PGM"
    done
done

# A second Ctrl-C ends a run at once: a camera that delivers a frame every
# 100 s (the first at once) keeps KXSnapShot waiting for the second of two,
# which the first Ctrl-C cannot end.
cat >slow.json <<'JSON'
{"cameras": [{"model": "mono", "frame_rate": 0.01}]}
JSON
rm -f slow.jsonl
QMSIM_CONFIG=slow.json QMSIM_TRACE=slow.jsonl "$kxcam" capture -n 2 --timeout 3600000 -o slow >slow.out 2>slow.err &
pid=$!
if wait_for_start slow.jsonl $pid; then
    kill -INT $pid
    for _ in $(seq 1 100); do grep -q "Ctrl-C again" slow.err && break; sleep 0.05; done
    kill -0 $pid 2>/dev/null || fail "the first Ctrl-C ended the process"
    kill -INT $pid
    wait $pid
    rc=$?
    [ $rc -eq 130 ] || fail "second Ctrl-C: exit status $rc, expected 130"
else
    fail "the slow camera never started"
    kill -9 $pid 2>/dev/null
fi

# A second Ctrl-C while a file is being written leaves no .partial file:
# full-size PNG frames keep the writer inside a file most of the time.
for attempt in 1 2 3; do
    dir=quit$attempt
    "$kxcam" capture --mode stream -n 100000 -o "$dir" >"$dir.out" 2>"$dir.err" &
    pid=$!
    for _ in $(seq 1 200); do
        [ -n "$(find "$dir" -name '*.partial' 2>/dev/null)" ] && break
        sleep 0.01
    done
    kill -INT $pid
    # The second signal after the first is seen: two pending ones are one.
    for _ in $(seq 1 200); do grep -q "Ctrl-C again" "$dir.err" && break; sleep 0.005; done
    kill -INT $pid
    wait $pid
    rc=$?
    [ $rc -eq 130 ] || fail "$dir: exit status $rc after two Ctrl-C, expected 130"
    left=$(find "$dir" -name '*.partial')
    [ -z "$left" ] || fail "$dir: a second Ctrl-C left $left"
done

# Peak memory of a capture does not grow with its frame count: 40 full-size
# frames (5 MB each) held at once would add some 180 MB over 4.
peak() {
    /usr/bin/time -f '%M' -o "peak.$1" "$kxcam" capture -n "$1" --mode "$2" -o "mem$1$2" >/dev/null 2>"mem$1.err" ||
        fail "capture -n $1 --mode $2 failed: $(cat "mem$1.err")"
    cat "peak.$1"
}
for mode in snapshot stream; do
    small=$(peak 4 $mode)
    large=$(peak 40 $mode)
    [ "$(find "mem40$mode" -name '*.png' | wc -l)" -eq 40 ] || fail "capture -n 40 --mode $mode saved fewer files"
    # KiB: the growth allowed is a quarter of what holding the frames takes.
    [ $((large - small)) -lt 50000 ] || fail "$mode: peak memory $small KiB for 4 frames, $large KiB for 40"
    echo "$mode: peak resident $small KiB for 4 frames, $large KiB for 40"
done

[ $failures -eq 0 ] && echo "all interrupt and memory cases passed"
exit $((failures != 0))
