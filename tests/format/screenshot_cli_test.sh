#!/usr/bin/env bash
# `kov screenshot` from the outside: picture sizes, refused files and options, nothing left behind.
# Usage: KOV=path/to/kov screenshot_cli_test.sh
set -u
# shellcheck source=../cli_test_lib.sh
. "$(dirname "$0")/../cli_test_lib.sh"

# The width and height in a PNG's IHDR, as "WxH".
png_size() {
    local hex
    hex=$(head -c 24 "$1" | tail -c 8 | od -An -tx1 | tr -d ' \n')
    echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

printf '\033[1;33;44mHello\033[0m\r\n\033[5;31mblink\r\n' >"$tmp/art.ans"
for case in "window||720x400" "row|--row 75|720x400" "full|--full|720x1600"; do
    IFS='|' read -r name args size <<<"$case"
    # shellcheck disable=SC2086
    "$KOV" screenshot "$tmp/art.ans" -o "$tmp/$name.png" $args 2>"$tmp/err"
    code=$?
    [ "$code" -eq 0 ] || fail "$name: exit $code ($(cat "$tmp/err"))"
    [ "$(head -c 8 "$tmp/$name.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
        fail "$name: not a PNG"
    [ "$(png_size "$tmp/$name.png")" = "$size" ] || fail "$name: $(png_size "$tmp/$name.png"), expected $size"
done
cmp -s "$tmp/window.png" "$tmp/row.png" && fail "--row 75 shows the same picture as row 0"

# A picture of 130 rows: refused, unless the rows are chosen.
for r in $(seq 0 129); do printf 'row %d\r\n' "$r"; done >"$tmp/tall.ans"
"$KOV" screenshot "$tmp/tall.ans" -o "$tmp/tall.png" 2>"$tmp/err"
[ $? -eq 2 ] || fail "tall picture: not refused with exit 2"
grep -q "130 rows" "$tmp/err" && grep -q -- "--rows" "$tmp/err" || fail "tall picture: $(cat "$tmp/err")"
[ -e "$tmp/tall.png" ] && fail "tall picture: a PNG was written"
"$KOV" screenshot "$tmp/tall.ans" -o "$tmp/tall.png" --rows 30:129 2>"$tmp/err" ||
    fail "--rows 30:129: $(cat "$tmp/err")"
"$KOV" screenshot "$tmp/tall.ans" -o "$tmp/crop.png" --crop 2>"$tmp/err" || fail "--crop: $(cat "$tmp/err")"
cmp -s "$tmp/tall.png" "$tmp/crop.png" && fail "--rows 30:129 shows the same picture as --crop"

# Refusals: exit 2, one short message naming the file or the option.
mkdir "$tmp/folder.ans"
printf 'x' >"$tmp/art.asn"
for case in "missing file|$tmp/none.ans|none.ans" \
            "a folder|$tmp/folder.ans|folder.ans" \
            "typo'd extension|$tmp/art.asn|not a picture this program reads" \
            "bad --rows|$tmp/tall.ans --rows 9:3|--rows" \
            "rows past the end|$tmp/art.ans --rows 0:50|goes past" \
            "row out of range|$tmp/art.ans --row 76|--row" \
            "row and full|$tmp/art.ans --row 3 --full|--full" \
            "no output|$tmp/art.ans|--output"; do
    IFS='|' read -r name args expected <<<"$case"
    out="-o $tmp/out.png"
    [ "$name" = "no output" ] && out=""
    # shellcheck disable=SC2086
    "$KOV" screenshot $args $out >"$tmp/stdout" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 2 ] || fail "$name: exit $code, expected 2"
    grep -q -- "$expected" "$tmp/err" || fail "$name: message does not say '$expected': $(cat "$tmp/err")"
    [ "$(wc -l <"$tmp/err")" -le 3 ] || fail "$name: a message of $(wc -l <"$tmp/err") lines"
    [ -e "$tmp/out.png" ] && fail "$name: a PNG was written"
done
"$KOV" screenshot "$tmp/art.ans" -o "$tmp/no/such/folder/x.png" 2>"$tmp/err"
[ $? -eq 2 ] || fail "output into a missing folder: not exit 2"

# "-" is standard output: the file's bytes, and no file named "-".
(cd "$tmp" && "$KOV" screenshot art.ans -o - >"$tmp/stdout.png" 2>"$tmp/err") || fail "-o -: $(cat "$tmp/err")"
"$KOV" screenshot "$tmp/art.ans" -o "$tmp/file.png" || fail "art.ans to a file"
cmp -s "$tmp/stdout.png" "$tmp/file.png" || fail "-o -: not the file's bytes"
[ -e "$tmp/-" ] && fail "-o -: made a file named -"

[ "$failures" -eq 0 ] && echo "all kov screenshot checks passed"
exit $((failures > 0))
