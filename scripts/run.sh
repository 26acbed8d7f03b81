#!/usr/bin/env bash
# Builds the programs and runs one.
#
# With no arguments: `kov view`, the program on the simulated PC in real time: in a window where
# there is a display, in this terminal where there is none. Up and Down glide, Esc quits.
#
# `run.sh dos [PROGRAM]`: a DOS program in DOSBox with the project's configuration,
# platform/dos/dosbox.conf (VGA, an OPL2 at 0x388, a processor speed at which the scroll keeps up
# with the display). PROGRAM is one of the programs the build makes in build/dos (VIEWER.COM when
# none is given; case and the .COM may be left out, e.g. `run.sh dos retrace`) or the path of a
# .COM file, such as one written by `kov pack`: a file of that name in the current folder comes
# first. DOSBox closes when the program ends (Esc); its own messages go to build/dos/dosbox.log.
# DOSBox needs a display: where there is none, run.sh says so and exits 2.
#
# With other arguments: the host program `kov` with them, e.g. ./scripts/run.sh trace my.kov
# --ticks 2000.
#
# Exit codes of `run.sh dos`: 0 when DOSBox ended normally, 1 when the DOS programs cannot be
# built here or their build failed, 2 for a program that does not exist or is not a .COM program and for a machine
# without a display, 3 when DOSBox failed.
set -euo pipefail
caller=$PWD
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build_kov() {
  ./scripts/install-deps.sh
  ./scripts/configure.sh build >/dev/null
  cmake --build build -j "$(nproc)" --target kov >/dev/null
  # From the caller's folder, so that file names mean what they meant where the command was typed.
  cd "$caller"
}

if [ $# -eq 0 ]; then
  build_kov
  exec "$top/build/kov" view
fi
if [ "$1" != dos ]; then
  build_kov
  exec "$top/build/kov" "$@"
fi

# ---- run.sh dos [PROGRAM] ------------------------------------------------------------------------
refuse() {
  echo "run.sh dos: $*" >&2
  exit 2
}
thousands() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$1"; }
if [ $# -gt 2 ]; then
  refuse "one program at a time (usage: run.sh dos [PROGRAM.COM])"
fi
wanted=${2:-VIEWER.COM}

# DOS loads a .COM file whole into one 64 KB segment, after the 256-byte program segment prefix.
max_com_bytes=65280

# A file the user names: taken as it is, from the caller's folder, when something of that name is
# there (or the name is a path).
program_file=
if [[ "$wanted" == */* ]] || [ -e "$caller/$wanted" ] || [ -L "$caller/$wanted" ]; then
  path=$wanted
  [[ "$path" == /* ]] || path=$caller/$path
  [ -e "$path" ] || refuse "$wanted: no such file"
  [ ! -d "$path" ] || refuse "$wanted is a folder, not a .COM program"
  [ -f "$path" ] || refuse "$wanted is not a regular file"
  extension=${wanted##*.}
  [ "${extension^^}" = COM ] && [[ "$wanted" == *.* ]] \
    || refuse "$wanted is not a .COM program (DOS runs a .COM file by its name, which ends in .COM)"
  [ -r "$path" ] || refuse "$wanted cannot be read"
  size=$(stat -L -c %s "$path")
  [ "$size" -gt 0 ] || refuse "$wanted is empty"
  [ "$size" -le "$max_com_bytes" ] \
    || refuse "$wanted is $(thousands "$size") bytes: a .COM program has at most" \
      "$(thousands "$max_com_bytes") (64 KB less the 256 bytes DOS puts before it)"
  program_file=$path
fi

# DOSBox draws into a window of its own (X11), and fails without one.
if [ -z "${DISPLAY:-}" ]; then
  no_display="DISPLAY is not set"
elif command -v xdotool >/dev/null && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  no_display="the display $DISPLAY cannot be opened"
else
  no_display=
fi
if [ -n "$no_display" ]; then
  refuse "DOSBox needs a display and there is none here ($no_display); kov view --headless" \
    "makes a picture of the program on the simulated PC: $0 view --headless --screenshot viewer.png"
fi

./scripts/install-deps.sh
command -v dosbox >/dev/null || {
  echo "run.sh dos: dosbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
}

if [ -z "$program_file" ]; then
  configured=$(./scripts/configure.sh build)
  if ! grep -q '^-- DOS program: building' <<<"$configured"; then
    echo "run.sh dos: the DOS programs are not built here: $(grep -m 1 -o 'DOS program: not built.*' <<<"$configured" || echo 'no DOS program in build/')" >&2
    exit 1
  fi
  name=${wanted^^}
  [[ "$name" == *.COM ]] || name=$name.COM
  # The compiler's messages, when it fails, reach the terminal (standard error).
  build_failed() {
    echo "run.sh dos: building the DOS programs failed (the messages above)" >&2
    exit 1
  }
  cmake --build build -j "$(nproc)" --target kov_dos >/dev/null || build_failed
  if [ ! -f "build/dos/$name" ]; then
    # The test programs are built by a target of their own.
    cmake --build build -j "$(nproc)" --target kov_dos_tests >/dev/null || build_failed
  fi
  if [ ! -f "build/dos/$name" ]; then
    built=$(cd build/dos && ls -- *.COM 2>/dev/null | tr '\n' ' ' | sed 's/ $//; s/ /, /g')
    refuse "$wanted is neither a file nor a program of this build (build/dos holds ${built:-none})"
  fi
  program_file=$top/build/dos/$name
fi

# A DOS name: at most eight letters, digits, '_' or '-' before the .COM.
dos_name=$(basename "$program_file")
dos_name=${dos_name%.*}
dos_name=${dos_name^^}
dos_name=${dos_name//[^A-Z0-9_-]/}
dos_name=${dos_name:0:8}
[ -n "$dos_name" ] || dos_name=PROGRAM

# DOSBox gets a folder of its own as drive C:, holding nothing but the program; its screenshots
# (Ctrl+F5) go to build/dos/captures. What the program writes there (RETRACE.COM its RETRACE.TXT,
# say) is kept, and named at the end; otherwise the folder goes.
mkdir -p build/dos/captures
log=$top/build/dos/dosbox.log
work=$(mktemp -d /tmp/kov-dos.XXXXXX)
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT
mkdir "$work/c"
cp -- "$program_file" "$work/c/$dos_name.COM"
printf '[dosbox]\ncaptures=%s\n' "$top/build/dos/captures" >"$work/captures.conf"
echo "run.sh dos: $(basename "$program_file") in DOSBox as C:\\$dos_name.COM; Esc ends it, DOSBox's own messages go to $log" >&2
status=0
dosbox -conf platform/dos/dosbox.conf -conf "$work/captures.conf" \
  -c "mount c $work/c" -c "c:" -c "$dos_name" -c "exit" >"$log" 2>&1 || status=$?
written=$(cd "$work/c" && ls -A | { grep -vxF "$dos_name.COM" || true; } | tr '\n' ' ' | sed 's/ $//')
if [ -n "$written" ]; then
  keep=1
  rm -f "$work/captures.conf"
  echo "run.sh dos: the program wrote $written, kept in $work/c" >&2
fi
if [ "$status" -ne 0 ]; then
  echo "run.sh dos: DOSBox failed (exit $status); the end of $log:" >&2
  tail -n 5 "$log" | sed 's/^/  /' >&2
  exit 3
fi
