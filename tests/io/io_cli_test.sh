#!/usr/bin/env bash
# The converters and `kov` from the outside: exit codes, refused inputs, standard output checked,
# no temporary file left behind, no link written through.
# Usage: KOV=... KOVMODC=... KOVPICC=... io_cli_test.sh DATA_DIR FIXTURE_DIR OPL_REF_DIR
set -u
data=$1
fixtures=$2
oplref=$3
# shellcheck source=../cli_test_lib.sh
. "$(dirname "$0")/../cli_test_lib.sh"

# expect CODE TEXT NAME -- COMMAND...: the command exits CODE and its stderr contains TEXT.
expect() {
    local code=$1 text=$2 name=$3
    shift 4
    "$@" >"$tmp/out" 2>"$tmp/err"
    local rc=$?
    [ "$rc" -eq "$code" ] || fail "$name: exit $rc, wanted $code ($(head -c 300 "$tmp/err"))"
    grep -qF -- "$text" "$tmp/err" || fail "$name: stderr lacks '$text': $(head -c 300 "$tmp/err")"
}

# Only the named files are in the folder (dot files count).
only() {
    local dir=$1
    shift
    local got want
    got=$(ls -A "$dir" | sort | tr '\n' ' ')
    want=$( ([ $# -gt 0 ] && printf '%s\n' "$@") | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "$dir holds '$got', wanted '$want'"
}

mkdir "$tmp/folder"
mkfifo "$tmp/fifo"
head -c 1048577 /dev/zero | tr '\0' '#' >"$tmp/huge.txt"
printf 'speed 4\nrate 50\norder 0 jump 1\npattern 0\n' >"$tmp/badmod.txt"
printf 'colour . = pink\n' >"$tmp/badpic.txt"

for tool in kovmodc kovpicc; do
    if [ "$tool" = kovmodc ]; then
        bin=$KOVMODC source=$data/module.txt bad=$tmp/badmod.txt
    else
        bin=$KOVPICC source=$data/screen.txt bad=$tmp/badpic.txt
    fi
    "$bin" --help >"$tmp/out" 2>&1 || fail "$tool --help exits $?"
    grep -q "usage: $tool SOURCE OUTPUT" "$tmp/out" || fail "$tool --help: no usage"
    grep -q "1,048,576 bytes" "$tmp/out" || fail "$tool --help: the size limit is not named"

    w="$tmp/$tool"
    mkdir "$w"
    expect 2 "usage: $tool" "$tool without arguments" -- "$bin"
    expect 2 "$tmp/none.txt: cannot open for reading: No such file" "$tool missing input" -- "$bin" "$tmp/none.txt" "$w/o"
    expect 2 "$tmp/folder: is a folder, not a file" "$tool directory input" -- "$bin" "$tmp/folder" "$w/o"
    expect 2 "$tmp/fifo: is a pipe, not a file" "$tool FIFO input" -- timeout 10 "$bin" "$tmp/fifo" "$w/o"
    expect 2 "/dev/zero: is a character device, not a file" "$tool /dev/zero" -- "$bin" /dev/zero "$w/o"
    expect 2 "larger than 1,048,576 bytes" "$tool huge input" -- "$bin" "$tmp/huge.txt" "$w/o"
    expect 2 "$bad:" "$tool fault in the source" -- "$bin" "$bad" "$w/o"
    only "$w"

    # An OUTPUT that is the SOURCE itself, by its name or through a link, is refused untouched.
    cp "$source" "$w/own.txt"
    ln -s own.txt "$w/own-link.txt"
    expect 2 "cannot write '$w/own.txt': it is the input" "$tool over its source" -- "$bin" "$w/own.txt" "$w/own.txt"
    expect 2 "it is the input '$w/own.txt'" "$tool over a link to its source" -- "$bin" "$w/own.txt" "$w/own-link.txt"
    cmp -s "$source" "$w/own.txt" || fail "$tool: a refused run changed its source"
    rm "$w/own.txt" "$w/own-link.txt"

    # "-" is standard output: the same bytes as the file, and a full device is an error.
    "$bin" "$source" "$w/file.bin" || fail "$tool: cannot compile $source"
    "$bin" "$source" - >"$w/stdout.bin" || fail "$tool to standard output exits $?"
    cmp -s "$w/file.bin" "$w/stdout.bin" || fail "$tool: standard output differs from the file"
    [ -e "$w/-" ] && fail "$tool: made a file named -"
    expect 2 "standard output: No space left on device" "$tool - to /dev/full" -- sh -c 'exec "$@" >/dev/full' _ "$bin" "$source" -

    # A byte-order mark before the source changes nothing.
    printf '\xef\xbb\xbf' | cat - "$source" >"$w/bom.txt"
    "$bin" "$w/bom.txt" "$w/bom.bin" 2>"$tmp/err" || fail "$tool refuses a byte-order mark: $(cat "$tmp/err")"
    cmp -s "$w/file.bin" "$w/bom.bin" || fail "$tool: a byte-order mark changes the output"

    # Links at the output's name are replaced, not written through.
    echo untouched >"$w/victim"
    ln -s "$w/victim" "$w/link.bin"
    "$bin" "$source" "$w/link.bin" || fail "$tool: cannot write over a link"
    [ "$(cat "$w/victim")" = untouched ] || fail "$tool wrote through a link"
    [ -L "$w/link.bin" ] && fail "$tool left the link in place"

    # A write past `ulimit -f` fails cleanly: exit 2, the output named, nothing left behind.
    echo previous >"$w/kept.bin"
    expect 2 "cannot write '$w/kept.bin': File too large" "$tool past ulimit -f" -- bash -c 'ulimit -f 1; exec "$@"' _ "$bin" "$source" "$w/kept.bin"
    [ "$(cat "$w/kept.bin")" = previous ] || fail "$tool: a failed write changed the output"
    only "$w" bom.bin bom.txt file.bin kept.bin link.bin stdout.bin victim
done

# kov: version, suggestions, bounded inputs, checked standard output.
"$KOV" --version >"$tmp/out" 2>&1 || fail "kov --version exits $?"
grep -q "^kov [0-9]" "$tmp/out" || fail "kov --version prints '$(cat "$tmp/out")'"
expect 2 "unknown command 'trac'; did you mean 'trace'?" "kov trac" -- "$KOV" trac x.kov
expect 2 "did you mean 'render'?" "kov rendr" -- "$KOV" rendr
expect 2 "did you mean 'opl-render'?" "kov opl" -- "$KOV" opl
expect 2 "unknown command 'frobnicate' (the commands are " "kov frobnicate" -- "$KOV" frobnicate

script=$(ls "$oplref"/*.txt | head -n 1)
expect 2 "/dev/zero: is a character device, not a file" "opl-render /dev/zero" -- "$KOV" opl-render /dev/zero -o "$tmp/z.wav"
expect 2 "$tmp/folder: is a folder, not a file" "opl-render directory" -- "$KOV" opl-render "$tmp/folder" -o "$tmp/z.wav"
expect 2 "$tmp/folder: is a folder, not a file" "trace directory" -- "$KOV" trace "$tmp/folder"
expect 2 "/dev/zero: is a character device, not a file" "trace /dev/zero" -- "$KOV" trace /dev/zero
mkdir "$tmp/render"
expect 2 "File too large" "opl-render past ulimit -f" -- bash -c 'ulimit -f 4; exec "$@"' _ "$KOV" opl-render "$script" -o "$tmp/render/r.wav"
only "$tmp/render"

# The WAV on standard output is the file's bytes.
"$KOV" opl-render "$script" -o "$tmp/render/file.wav" || fail "opl-render to a file"
"$KOV" opl-render "$script" -o - >"$tmp/render/stdout.wav" || fail "opl-render -o - exits $?"
cmp -s "$tmp/render/file.wav" "$tmp/render/stdout.wav" || fail "opl-render -o -: differs from the file"
expect 2 "standard output: No space left on device" "opl-render -o - to /dev/full" -- sh -c 'exec "$@" >/dev/full' _ "$KOV" opl-render "$script" -o -
"$KOV" render "$fixtures/demo.kov" --seconds 1 -o "$tmp/render/demo.wav" || fail "render to a file"
"$KOV" render "$fixtures/demo.kov" --seconds 1 -o - >"$tmp/render/demo-stdout.wav" || fail "render -o - exits $?"
# (renders of a module may differ from run to run in the last bits of a sample: header and length)
cmp -s -n 44 "$tmp/render/demo.wav" "$tmp/render/demo-stdout.wav" || fail "render -o -: header differs from the file's"
[ "$(stat -c %s "$tmp/render/demo.wav")" = "$(stat -c %s "$tmp/render/demo-stdout.wav")" ] || fail "render -o -: length differs from the file's"

# Output lost to a full device is never a success.
expect 2 "standard output: " "trace to /dev/full" -- sh -c 'exec "$@" >/dev/full' _ "$KOV" trace "$fixtures/demo.kov" --ticks 50
expect 2 "standard output: " "view --trace to /dev/full" -- sh -c 'exec "$@" >/dev/full' _ "$KOV" view --headless --keys 5:01 --trace

# A reader that has gone is a write failure like any other: exit 2 and one line, not death by
# SIGPIPE. (Each writes more than a pipe holds, so the write after `head` has gone fails.)
pipe_check() {
    local name=$1
    shift
    "$@" 2>"$tmp/pipe.err" | head -c1 >/dev/null
    local rc=${PIPESTATUS[0]}
    [ "$rc" -eq 2 ] || fail "$name | head -c1: exit $rc, wanted 2"
    [ "$(wc -l <"$tmp/pipe.err")" -eq 1 ] && grep -q ": standard output: Broken pipe$" "$tmp/pipe.err" ||
        fail "$name | head -c1: stderr is not one line about the pipe: $(head -c 300 "$tmp/pipe.err")"
}
pipe_check "render -o -" "$KOV" render "$fixtures/demo.kov" --seconds 5 -o -
pipe_check "trace" "$KOV" trace "$fixtures/demo.kov" --ticks 100000

# Every signal that ends the program from outside removes the temporary output: a FLAC render is
# stopped while it encodes into its temporary file, and ends by that signal with nothing left.
# (env puts back the default actions of INT and QUIT, which a background job starts with ignored.)
mkdir "$tmp/signals"
for sig in HUP QUIT INT TERM; do
    echo previous >"$tmp/signals/long.flac"
    env --default-signal=INT,QUIT "$KOV" render "$fixtures/demo.kov" --seconds 300 -o "$tmp/signals/long.flac" 2>/dev/null &
    pid=$!
    seen=""
    while [ -z "$seen" ] && kill -0 "$pid" 2>/dev/null; do
        for f in "$tmp/signals"/.long.flac.*; do [ -e "$f" ] && seen=$f; done
    done
    [ -n "$seen" ] || fail "SIG$sig: the render ended before its temporary file was seen"
    kill "-$sig" "$pid"
    wait "$pid" 2>/dev/null
    rc=$?
    [ "$rc" -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit $rc, wanted the signal's"
    only "$tmp/signals" long.flac
    [ "$(cat "$tmp/signals/long.flac")" = previous ] || fail "SIG$sig: the output was replaced"
done

# A name as long as the file system takes is written, though the temporary name adds 8 bytes; a
# replaced file keeps its permission bits.
mkdir "$tmp/names"
long=$(printf 'n%.0s' $(seq 251)).txt
"$KOV" dump "$fixtures/demo.kov" -o "$tmp/names/$long" 2>"$tmp/err" || fail "dump to a 255-byte name: $(cat "$tmp/err")"
only "$tmp/names" "$long"
echo private >"$tmp/names/private.txt"
chmod 600 "$tmp/names/private.txt"
"$KOV" dump "$fixtures/demo.kov" -o "$tmp/names/private.txt" || fail "dump over a 0600 file"
[ "$(stat -c %a "$tmp/names/private.txt")" = 600 ] || fail "a replaced 0600 file is $(stat -c %a "$tmp/names/private.txt")"

[ "$failures" -eq 0 ] && echo "all io checks passed"
exit "$failures"
