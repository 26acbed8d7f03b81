#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing kovview need.
# Runs as root on a fresh machine; does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcli11-dev
  libpng-dev console-data
  libsndfile1-dev libsoxr-dev pkg-config
  libsdl2-dev
  python3 tmux
  # Every build folder compiles through it (scripts/configure.sh): what one build compiled, another
  # with the same flags takes from the cache.
  ccache
  # The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
  clang libclang-rt-14-dev
  # The DOS program on an emulated PC: run.sh starts it there, the DOS tests drive it under a
  # virtual X server.
  dosbox xvfb xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
