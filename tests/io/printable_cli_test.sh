#!/usr/bin/env bash
# Nothing raw from outside reaches a terminal: ESC sequences, C1 controls (as bytes and as UTF-8),
# DEL and invalid UTF-8, carried in file names, text sources, a register script and a module's
# description, go through every command and converter; standard output and standard error must
# hold only printable text (valid UTF-8, no control but the line break), and the message must
# still show what came in, escaped.
# Usage: KOV=... KOVMODC=... KOVPICC=... printable_cli_test.sh DATA_DIR FIXTURE_DIR PACK
#   PACK: 1 where kov pack has its template (a build that makes the DOS programs), else 0
set -u
data=$1
fixtures=$2
pack=$3
# shellcheck source=../cli_test_lib.sh
. "$(dirname "$0")/../cli_test_lib.sh"

demo=$fixtures/demo.kov
# OSC 0 (the window's title) ended by BEL, ED 2 (clear the screen), CSI as a byte, CSI as UTF-8,
# DEL, a byte that is never UTF-8.
evil=$'evil\e]0;PWNED\a\e[2J\x9b31m\xc2\x9b\x7f\xff'
# How the messages show the start of it.
shown='evil\x1b]0;PWNED\x07\x1b[2J\x9b31m\xc2\x9b\x7f\xff'

mkdir "$tmp/w"
cd "$tmp/w" || exit 1
printf 'not a module' >"$evil.kov"
printf 'not a picture\n' >"$evil.txt"
printf 'rate 49716\nlength 10\n0 \033[2J\302\233 20\n' >script.txt
printf 'colour 7 = \033]2;PWNED\007\033[2J\n' >picture.txt
printf 'speed 4\nrate 50\n\2332J\177\302\205 4\n' >module.txt
# A module that carries them in its description.
printf 'speed 4\nrate 50\ndescription-bytes 0x1b 0x5d 0x30 0x3b 0x50 0x07 0x1b 0x5b 0x32 0x4a 0x9b 0xc2 0x9b 0x7f 0xff\norder 0\npattern 0\n' >described.txt
"$KOVMODC" described.txt described.kov || fail "kovmodc: cannot compile the module with a description"

# printable NAME: what the last run wrote is printable text.
printable() {
    python3 - "$1" "$tmp/out" "$tmp/err" <<'CHECK' || fail "$(cat "$tmp/why")"
import sys
name, paths = sys.argv[1], sys.argv[2:]
for path, stream in zip(paths, ("standard output", "standard error")):
    data = open(path, "rb").read()
    why = None
    try:
        text = data.decode("utf-8")
        bad = [c for c in text if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F]
        if bad:
            why = "control %r" % bad[0]
    except UnicodeDecodeError as e:
        why = "not UTF-8 (%s)" % e.reason
    if why:
        open(sys.argv[2].rsplit("/", 1)[0] + "/why", "w").write(
            "%s: %s holds %s: %r" % (name, stream, why, data[:300]))
        sys.exit(1)
CHECK
}

# shows NAME TEXT COMMAND...: runs the command (any exit code); its output is printable and its
# standard error shows TEXT (what came in, escaped). kov pack only where it can pack.
shows() {
    local name=$1 text=$2
    shift 2
    [ "$pack" = 1 ] || [ "${2-}" != pack ] || return 0
    "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
    printable "$name"
    grep -qF -- "$text" "$tmp/err" || fail "$name: stderr does not show '$text': $(head -c 300 "$tmp/err")"
}

# File names, of inputs that are missing and inputs that are refused, and of outputs.
for suffix in "" .kov; do
    what=missing
    [ -n "$suffix" ] && what=refused
    shows "trace, $what" "$shown" "$KOV" trace "$evil$suffix"
    shows "render, $what" "$shown" "$KOV" render "$evil$suffix" -o out.wav
    shows "play, $what" "$shown" "$KOV" play --silent "$evil$suffix"
    shows "info, $what" "$shown" "$KOV" info "$evil$suffix"
    shows "info --json, $what" "$shown" "$KOV" info --json "$evil$suffix"
    shows "dump, $what" "$shown" "$KOV" dump "$evil$suffix" -o -
    shows "view --module, $what" "$shown" "$KOV" view --headless --frames 5 --module "$evil$suffix"
    shows "pack --module, $what" "$shown" "$KOV" pack --screen "$data/screen.txt" --module "$evil$suffix" -o out.com
    shows "kovmodc, $what" "$shown" "$KOVMODC" "$evil$suffix" out.kov
done
for suffix in "" .txt; do
    shows "screenshot $suffix" "$shown" "$KOV" screenshot "$evil$suffix" -o out.png
    shows "view --screen $suffix" "$shown" "$KOV" view --headless --frames 5 --screen "$evil$suffix"
    shows "opl-render $suffix" "$shown" "$KOV" opl-render "$evil$suffix" -o out.wav
    shows "kovpicc $suffix" "$shown" "$KOVPICC" "$evil$suffix" out.bin
done
shows "render output" "$shown" "$KOV" render "$demo" --seconds 0.1 -o "$evil.mp3"
shows "render output folder" "$shown" "$KOV" render "$demo" --seconds 0.1 -o "$evil/out.wav"
shows "dump output folder" "$shown" "$KOV" dump "$demo" -o "$evil/out.txt"
shows "screenshot output folder" "$shown" "$KOV" screenshot "$data/screen.txt" -o "$evil/out.png"
shows "view --screenshot folder" "$shown" "$KOV" view --headless --frames 5 --screenshot "$evil/out.png"
shows "kovmodc output folder" "$shown" "$KOVMODC" "$data/module.txt" "$evil/out.kov"
shows "unknown command" "$shown" "$KOV" "$evil"
shows "an option's value" '\x1b[2J' "$KOV" render "$demo" -o out.wav --seconds $'\e[2J'
shows "an unexpected argument" "$shown" "$KOV" trace "$demo" "$evil"

# Text sources and a register script whose text the messages quote.
shows "kovpicc source" '\x1b]2;PWNED\x07\x1b[2J' "$KOVPICC" picture.txt out.bin
shows "screenshot source" '\x1b]2;PWNED\x07\x1b[2J' "$KOV" screenshot picture.txt -o out.png
shows "view --screen source" '\x1b]2;PWNED\x07\x1b[2J' "$KOV" view --headless --frames 5 --screen picture.txt
shows "pack --screen source" '\x1b]2;PWNED\x07\x1b[2J' "$KOV" pack --screen picture.txt --module "$demo" -o out.com
shows "kovmodc source" '\x9b2J\x7f\xc2\x85' "$KOVMODC" module.txt out.kov
shows "pack --module source" '\x9b2J\x7f\xc2\x85' "$KOV" pack --screen "$data/screen.txt" --module module.txt -o out.com
shows "opl-render script" '\x1b[2J\xc2\x9b' "$KOV" opl-render script.txt -o out.wav

# A description: shown escaped by info, in its JSON as \u escapes (controls) and \udcXX (bytes that
# are not UTF-8), as byte values by dump.
"$KOV" info described.kov >"$tmp/out" 2>"$tmp/err" || fail "info of the described module: exit $?"
printable "info description"
grep -qF 'description  \x1b]0;P\x07\x1b[2J\x9b\xc2\x9b\x7f\xff' "$tmp/out" ||
    fail "info: the description is not shown escaped: $(grep description "$tmp/out")"
"$KOV" info --json described.kov >"$tmp/out" 2>"$tmp/err" || fail "info --json of the described module: exit $?"
printable "info --json description"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
want = b"\x1b]0;P\x07\x1b[2J\x9b\xc2\x9b\x7f\xff"
sys.exit(0 if d["description"].encode("utf-8", "surrogateescape") == want else 1)' "$tmp/out" ||
    fail "info --json: the description's bytes are not carried"
"$KOV" dump described.kov -o - >"$tmp/out" 2>"$tmp/err" || fail "dump of the described module: exit $?"
printable "dump description"
"$KOVMODC" "$tmp/out" again.kov || fail "the dump does not compile back"
cmp -s described.kov again.kov || fail "the dump does not give the module back"
for command in trace render; do
    if [ "$command" = trace ]; then set -- trace described.kov --ticks 5; else set -- render described.kov --seconds 0.1 -o out.wav; fi
    "$KOV" "$@" >"$tmp/out" 2>"$tmp/err" || fail "$command of the described module: exit $?"
    printable "$command of the described module"
done

[ "$failures" -eq 0 ] && echo "all printable text checks passed"
exit "$failures"
