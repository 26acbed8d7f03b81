#!/usr/bin/env bash
# Every command under a limit of address space (`ulimit -v`) at a few sizes either works (exit 0)
# or says "out of memory" and exits 2: never a death by a signal, never another complaint, never a
# temporary file left behind. Not run in sanitizer builds, whose shadow memory cannot live under
# such a limit.
# Usage: KOV=... KOVMODC=... KOVPICC=... memory_limit_cli_test.sh DATA_DIR FIXTURE_DIR OPL_REF_DIR PACK
#   PACK: 1 where kov pack has its template (a build that makes the DOS programs), else 0
set -u
data=$1
fixtures=$2
oplref=$3
pack=$4
# shellcheck source=../cli_test_lib.sh
. "$(dirname "$0")/../cli_test_lib.sh"

demo=$fixtures/demo.kov
script=$(ls "$oplref"/*.txt | head -n 1)
printf '\033[1;33;44mHello\033[0m\r\n\033[5;31mblink\r\n' >"$tmp/art.ans"
out=$tmp/out
mkdir "$out"

# limited KB NAME PROGRAM ARGS...: the program under `ulimit -v KB`; exit 0, or 2 with "out of
# memory". Its exit code is left in $code.
limited() {
    local kb=$1 name=$2
    shift 2
    (ulimit -v "$kb" && exec "$@") >/dev/null 2>"$tmp/err"
    code=$?
    if [ "$code" -ne 0 ] && ! { [ "$code" -eq 2 ] && grep -q "out of memory" "$tmp/err"; }; then
        fail "$name under ulimit -v $kb: exit $code ($(head -c 300 "$tmp/err"))"
    fi
    local left
    left=$(ls -A "$out" | grep '^\.' | tr '\n' ' ')
    [ -z "$left" ] || fail "$name under ulimit -v $kb: left $left"
}

for kb in 50000 100000 200000 400000; do
    limited "$kb" "render 300 s" "$KOV" render "$demo" --seconds 300 -o "$out/r.wav"
    limited "$kb" "render 120 s to FLAC" "$KOV" render "$demo" --seconds 120 -o "$out/r.flac"
    limited "$kb" "render 120 s to standard output" "$KOV" render "$demo" --seconds 120 -o -
    limited "$kb" "render one pass" "$KOV" render "$demo" -o "$out/pass.wav"
    limited "$kb" "opl-render" "$KOV" opl-render "$script" -o "$out/o.wav"
    limited "$kb" "info" "$KOV" info "$demo"
    limited "$kb" "info --json" "$KOV" info --json "$demo"
    limited "$kb" "dump" "$KOV" dump "$demo" -o "$out/d.txt"
    limited "$kb" "trace" "$KOV" trace "$demo" --ticks 20000
    limited "$kb" "screenshot --full" "$KOV" screenshot "$data/screen.txt" --full -o "$out/s.png"
    limited "$kb" "screenshot of an .ans" "$KOV" screenshot "$tmp/art.ans" -o "$out/a.png"
    limited "$kb" "view --headless" "$KOV" view --headless --frames 100 --screenshot "$out/v.png"
    limited "$kb" "play --silent" "$KOV" play --silent --seconds 0.2 "$demo"
    limited "$kb" "kovmodc" "$KOVMODC" "$data/module.txt" "$out/m.kov"
    limited "$kb" "kovpicc" "$KOVPICC" "$data/screen.txt" "$out/p.bin"
    if [ "$pack" = 1 ]; then
        limited "$kb" "pack" "$KOV" pack --screen "$data/screen.txt" --module "$data/module.txt" -o "$out/P.COM"
    fi
done

# An hour of the song at the chip's rate alone takes some 360 MB: under 200 MB that is out of
# memory every time, said as such (the resampler once crashed here instead).
limited 200000 "render 3600 s" "$KOV" render "$demo" --seconds 3600 -o "$out/hour.wav"
[ "$code" = 2 ] || fail "render 3600 s under ulimit -v 200000: exit $code, wanted 2 (out of memory)"

# The edge of enough, where a library that does not check its allocations is the one to fail: the
# smallest limit at which a minute's render works, found by halving, and every 100 KB for 6 MB
# below it. (libsoxr once crashed in a window a few hundred kilobytes wide just under that edge.)
low=20000 high=400000
while [ $((high - low)) -gt 100 ]; do
    mid=$(((low + high) / 2))
    limited "$mid" "render 60 s" "$KOV" render "$demo" --seconds 60 -o "$out/edge.wav"
    if [ "$code" -eq 0 ]; then high=$mid; else low=$mid; fi
done
[ "$high" -lt 400000 ] || fail "render 60 s does not work under ulimit -v 400000"
for kb in $(seq $((high - 6000)) 100 "$high"); do
    limited "$kb" "render 60 s" "$KOV" render "$demo" --seconds 60 -o "$out/edge.wav"
done

[ "$failures" -eq 0 ] && echo "all memory limit checks passed"
exit "$failures"
