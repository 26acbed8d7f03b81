#!/usr/bin/env bash
# Builds the programs and runs one.
#
# With no arguments: `kov view`, the program on the simulated PC in real time: in a window where
# there is a display, in this terminal where there is none. Up and Down glide, Esc quits.
#
# `run.sh dos`: VIEWER.COM, the DOS program, in DOSBox (installed when missing) with the project's
# configuration, platform/dos/dosbox.conf (VGA, an OPL2 at 0x388, a processor speed at which the
# scroll keeps up with the display); DOSBox closes when the program ends (Esc). On a machine
# without a display it says so and shows the same program on the simulated PC instead.
#
# With other arguments: the host program `kov` with them, e.g. ./scripts/run.sh trace my.kov
# --ticks 2000.
set -euo pipefail
caller=$PWD
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ $# -eq 0 ]; then
  cmake --build build -j "$(nproc)" --target kov >/dev/null
  cd "$caller"
  exec "$top/build/kov" view
fi

if [ "$1" != dos ] || [ $# -gt 1 ]; then
  cmake --build build -j "$(nproc)" --target kov >/dev/null
  # From the caller's folder, so that file names mean what they meant where the command was typed.
  cd "$caller"
  exec "$top/build/kov" "$@"
fi

if [ -z "${DISPLAY:-}" ]; then
  cmake --build build -j "$(nproc)" --target kov >/dev/null
  echo "No display here (DISPLAY is not set), so DOSBox cannot open a window; the same program on the simulated PC, Down held from frame 10 to 100, Esc at 200: build/kov view --headless --keys 10:50,100:d0,200:01 --screenshot viewer.png"
  exit 0
fi

if ! cmake --build build -j "$(nproc)" --target kov_dos >/dev/null; then
  echo "run.sh: VIEWER.COM was not built: this g++/binutils cannot make 16-bit code (see the" \
       "'DOS program' line of: cmake -S . -B build)" >&2
  exit 1
fi
if ! command -v dosbox >/dev/null; then
  echo "installing dosbox" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends dosbox >/dev/null
fi

# DOSBox gets a folder of its own as drive C:, holding nothing but the program; its screenshots
# (Ctrl+F5) go to build/dos/captures.
drive=$(mktemp -d /tmp/kov-viewer.XXXXXX)
trap 'rm -rf "$drive"' EXIT
cp build/dos/VIEWER.COM "$drive/VIEWER.COM"
mkdir -p build/dos/captures
printf '[dosbox]\ncaptures=%s\n' "$PWD/build/dos/captures" > "$drive/captures.conf"
dosbox -conf platform/dos/dosbox.conf -conf "$drive/captures.conf" \
  -c "mount c $drive" -c "c:" -c "VIEWER" -c "exit"
