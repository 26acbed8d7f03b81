#!/usr/bin/env bash
# `kov info` and `kov dump` from the outside: reports, JSON, the dump compiled back, exit codes
# and errors, and no file left behind by a dump that fails.
# Usage: KOV=path/to/kov KOVMODC=path/to/kovmodc info_dump_cli_test.sh FIXTURE_DIR
set -u
fixtures=$1
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

demo=$fixtures/demo.kov

# The report for people: the parts of the module, the pass, no broken rules.
run info 0 info "$demo"
for text in "signature " "version      0x10" "instruments " "order " "patterns " "one pass " \
            "rules broken none"; do
    grep -q -F "$text" "$tmp/info.out" || fail "info: no '$text'"
done
[ -s "$tmp/info.err" ] && fail "info: stderr not empty"

# JSON for scripts: it parses, and says the same as the text.
run json 0 info "$demo" --json
python3 - "$tmp/json.out" "$tmp/info.out" <<'PY' || fail "json: not the module's facts"
import json, re, sys
d = json.load(open(sys.argv[1]))
text = open(sys.argv[2]).read()
assert d["signature"].startswith("KOV "), d["signature"]
assert d["version"] == 16
assert d["broken_rules"] == []
assert d["pass"]["ticks"] > 0 and d["pass"]["seconds"] > 0
ticks = int(re.search(r"one pass +([\d,]+) ticks", text).group(1).replace(",", ""))
assert ticks == d["pass"]["ticks"], (ticks, d["pass"])
assert len(d["instruments"]) == int(re.search(r"instruments +(\d+)", text).group(1))
for ins in d["instruments"]:
    assert set(ins["carrier"]) >= {"multiplier", "attenuation", "attack_rate", "waveform"}
PY

# One pass of 64 empty lines at speed 4 is 256 ticks, at 50 ticks a second about 5.1 s.
printf 'speed 4\nrate 50\norder 0\npattern 0\n' >"$tmp/empty.txt"
"$KOVMODC" "$tmp/empty.txt" "$tmp/empty64.kov" || fail "kovmodc: empty pattern"
run pass 0 info "$tmp/empty64.kov"
grep -q -E '^one pass +256 ticks, 5\.[12][0-9] s$' "$tmp/pass.out" || fail "pass: $(grep 'one pass' "$tmp/pass.out")"

# Bytes in JSON strings: valid UTF-8 as it is (a file name in any script reads as itself); quotes,
# backslashes and control bytes escaped; a byte that is not UTF-8 as \udcXX, which Python's
# surrogateescape turns back into the byte.
name="$tmp/s\xc3\xa5ng \xce\xbc\xe2\x99\xaa \xff.kov"
name=$(printf '%b' "$name")
{ printf 'KOV by VELNORA!!\x10\x84q"b\\s\nc\x01\xc3\xa5\xc2\x85\xff\x00\x00\x01\x00'; head -c 64 /dev/zero; } >"$name"
run desc 0 info "$name" --json
python3 -c '
import json, os, sys
raw = open(sys.argv[1], "rb").read()
d = json.loads(raw)
assert d["description"] == "q\"b\\s\nc\x01\u00e5\x85\udcff", repr(d["description"])
assert d["description"].encode("utf-8", "surrogateescape") == b"q\"b\\s\nc\x01\xc3\xa5\xc2\x85\xff"
assert d["file"].encode("utf-8", "surrogateescape") == os.fsencode(sys.argv[2]), repr(d["file"])
assert "s\u00e5ng \u03bc\u266a \udcff.kov" in d["file"], repr(d["file"])
# UTF-8 comes through as UTF-8, not as escapes of its bytes
assert "s\xc3\xa5ng \xce\xbc\xe2\x99\xaa".encode("latin-1") in raw, raw[:200]
assert b"\\udcff" in raw and b"\\u0085" in raw, raw[:200]
' "$tmp/desc.out" "$name" || fail "desc: strings not UTF-8 with their other bytes escaped"

# The dump compiles with kovmodc to a module that plays the same; '-o -' writes the same text.
run dump 0 dump "$demo" -o "$tmp/demo.txt"
"$KOVMODC" "$tmp/demo.txt" "$tmp/back.kov" 2>"$tmp/kovmodc.err" || fail "dump: kovmodc refuses it: $(cat "$tmp/kovmodc.err")"
run trace_demo 0 trace "$demo" --ticks 3000
run trace_back 0 trace "$tmp/back.kov" --ticks 3000
cmp -s "$tmp/trace_demo.out" "$tmp/trace_back.out" || fail "dump: the compiled dump plays otherwise"
run dump_stdout 0 dump "$demo" -o -
cmp -s "$tmp/demo.txt" "$tmp/dump_stdout.out" || fail "dump -o -: not the text of -o FILE"
# Compiled back, the dump's module is in the compiler's layout: its dump gives its bytes again.
run dump_again 0 dump "$tmp/back.kov" -o "$tmp/back.txt"
"$KOVMODC" "$tmp/back.txt" "$tmp/back2.kov" && cmp -s "$tmp/back.kov" "$tmp/back2.kov" ||
    fail "dump: the compiler's layout does not come back byte for byte"

# A module with a rule broken that plays in a defined way: info names it with its offset and
# exits 0; dump refuses it.
cp "$demo" "$tmp/note13.kov"
offset=$(python3 - "$tmp/json.out" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
table = min(p["offset"] for p in d["patterns"] if p["offset"]) - 64
first = [p for p in d["patterns"] if p["offset"] and p["used"]][0]["offset"]
print(first + 2)   # the note byte of the pattern's first entry
PY
)
printf '\x4d' | dd of="$tmp/note13.kov" bs=1 seek="$offset" conv=notrunc status=none
run note13 0 info "$tmp/note13.kov"
grep -q "offset $((offset - 1)): .*note number 13" "$tmp/note13.out" || fail "note13: rule or offset missing: $(grep -A3 'rules' "$tmp/note13.out")"
mkdir "$tmp/out"
run note13_dump 2 dump "$tmp/note13.kov" -o "$tmp/out/x.txt"
grep -q "offset $((offset - 1))" "$tmp/note13_dump.err" || fail "note13 dump: offset not named"

# A report is bounded by the module, not by the rules it breaks: a 65,220-byte module whose 32
# patterns share one offset, each of its 16,276 records a rule broken (line 64, never played), is
# described in under 64 KB: the shared records once, 100 rules and "and N more" (text), the count
# left out (JSON, still valid). Cut short, the same module is refused, and the refusal is listed
# after the first 100 rules.
python3 - "$tmp" <<'PY'
import sys
m = bytearray(b"KOV by VELNORA!!") + bytes([0x10, 0x04, 0x00, 32]) + bytes(range(32))
table = len(m)
m += bytes(64)
data = len(m)
m += bytes([0x00, 0x80, 0x14, 0x00])  # line 0: channel 0, a note
while len(m) + 4 <= 65220:
    m += bytes([0x40, 0x80, 0x14, 0x00])  # line 64
m[-4] |= 0x80  # the last record
for p in range(32):
    m[table + 2 * p : table + 2 * p + 2] = data.to_bytes(2, "little")
open(sys.argv[1] + "/shared.kov", "wb").write(m)
open(sys.argv[1] + "/shared_cut.kov", "wb").write(m[:-1])
PY
run shared 0 info "$tmp/shared.kov"
run shared_json 0 info "$tmp/shared.kov" --json
run shared_cut 2 info "$tmp/shared_cut.kov"
run shared_cut_json 2 info "$tmp/shared_cut.kov" --json
for name in shared shared_json shared_cut shared_cut_json; do
    size=$(wc -c <"$tmp/$name.out")
    [ "$size" -lt 65536 ] || fail "$name: a report of $size bytes"
done
grep -q -E '^  and 16,175 more played in a defined way \(the first 100 by offset are listed\)$' \
    "$tmp/shared.out" || fail "shared: no 'and N more': $(tail -n 2 "$tmp/shared.out")"
grep -q -E '^  31: offset [0-9]+, the line records of pattern 0$' "$tmp/shared.out" ||
    fail "shared: pattern 31 is not referred back to pattern 0"
grep -q '\[refused\]' "$tmp/shared_cut.out" || fail "shared_cut: the refusal is not listed"
grep -q -E '^  and [0-9,]+ more played in a defined way' "$tmp/shared_cut.out" ||
    fail "shared_cut: no 'and N more'"
python3 - "$tmp/shared_json.out" "$tmp/shared_cut_json.out" <<'PY' || fail "shared json: not the capped report"
import json, sys
d = json.load(open(sys.argv[1]))
assert len(d["broken_rules"]) == 100 and d["broken_rules_left_out"] == 16175, d["broken_rules_left_out"]
assert [p["same_as"] for p in d["patterns"]] == [None] + [0] * 31
assert d["patterns"][5]["line_records"] == 16276
cut = json.load(open(sys.argv[2]))
assert len(cut["broken_rules"]) == 101 and cut["broken_rules"][-1]["refused"], cut["broken_rules"][-1]
assert cut["broken_rules_left_out"] == 16174, cut["broken_rules_left_out"]
PY

# 32 patterns on one full pattern's records (2,484 bytes): the dump writes the records once and
# the other patterns as 'pattern N = 0'; kovmodc gives the module's bytes back.
python3 - "$tmp/shared_valid.kov" <<'PY'
import sys
m = bytearray(b"KOV by VELNORA!!") + bytes([0x10, 0x04, 0x00, 32]) + bytes(range(32))
table = len(m)
m += bytes(64)
data = len(m)
for line in range(64):
    m.append(line | (0x80 if line == 63 else 0))
    for ch in range(9):
        m += bytes([ch | (0x80 if ch == 8 else 0), 0x41 + line % 12, 0x0A, 0x01])
for p in range(32):
    m[table + 2 * p : table + 2 * p + 2] = data.to_bytes(2, "little")
open(sys.argv[1], "wb").write(m)
PY
run shared_dump 0 dump "$tmp/shared_valid.kov" -o "$tmp/shared_valid.txt"
size=$(wc -c <"$tmp/shared_valid.txt")
[ "$size" -lt 10000 ] || fail "shared_dump: $size bytes of text for a module of 2,484"
grep -q -x "pattern 31 = 0" "$tmp/shared_valid.txt" || fail "shared_dump: no 'pattern 31 = 0'"
"$KOVMODC" "$tmp/shared_valid.txt" "$tmp/shared_back.kov" && cmp -s "$tmp/shared_valid.kov" "$tmp/shared_back.kov" ||
    fail "shared_dump: kovmodc does not give the module back"

# A file that is no module has nothing to describe: refused as every command refuses it. A module
# the player would not play (its version) is described as far as its bytes go, and the refusal
# comes after the report, exit 2.
printf 'KOX by VELNORA!!\x10\x04\x00\x01\x00' >"$tmp/sig.kov"
head -c 64 /dev/zero >>"$tmp/sig.kov"
run sig 2 info "$tmp/sig.kov"
grep -q -F 'sig.kov: not a KOV module: its first four bytes are "KOX ", not "KOV "' "$tmp/sig.err" ||
    fail "sig: $(cat "$tmp/sig.err")"
[ -s "$tmp/sig.out" ] && fail "sig: a report of a file that is no module"
{ printf 'KOV by VELNORA!!\x11'; tail -c +18 "$demo"; } >"$tmp/version.kov"
for json in "" --json; do
    run "version$json" 2 info "$tmp/version.kov" $json
    grep -q -F "version.kov: offset 16: the module's version is 0x11; the player plays version 0x10 only" \
        "$tmp/version$json.err" || fail "version$json: $(cat "$tmp/version$json.err")"
    grep -q "status" "$tmp/version$json.err" && fail "version$json: the player's status number shown"
done
grep -q "^version      0x11 (not 0x10)" "$tmp/version.out" || fail "version: no report before the refusal"

# Errors: exit 2, the file named, and a failed dump leaves nothing behind.
cp "$demo" "$tmp/cut.kov" && truncate -s 100 "$tmp/cut.kov"
: >"$tmp/empty.kov"
for case in "missing:$tmp/nothing-here.kov:cannot open" "dir:$tmp:" "empty:$tmp/empty.kov:empty" \
            "cut:$tmp/cut.kov:offset "; do
    IFS=: read -r name file text <<<"$case"
    run "info_$name" 2 info "$file"
    grep -q -F "$file" "$tmp/info_$name.err" || fail "info $name: message does not name the file"
    grep -q -F "$text" "$tmp/info_$name.err" || fail "info $name: message lacks '$text'"
    run "dump_$name" 2 dump "$file" -o "$tmp/out/$name.txt"
    grep -q -F "$text" "$tmp/dump_$name.err" || fail "dump $name: message lacks '$text'"
done
# The cut module is still described as far as it goes.
grep -q "signature " "$tmp/info_cut.out" || fail "info cut: no report"
mkdir "$tmp/out/folder"
run dump_nodir 2 dump "$demo" -o "$tmp/out/no/such/dir.txt"
run dump_onfolder 2 dump "$demo" -o "$tmp/out/folder"
[ -z "$(ls -A "$tmp/out" | grep -v '^folder$')" ] || fail "failed dumps left files: $(ls -A "$tmp/out")"
[ -z "$(ls -A "$tmp/out/folder")" ] || fail "a dump wrote into the folder"

run usage 2 dump "$demo"
run usage_info 2 info

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all kov info/dump checks passed"
