#!/usr/bin/env bash
# scripts/configure.sh FOLDER [CMAKE OPTIONS...]
#
# Configures one of the tree's build folders with its settings, the one place they are written:
#   build          RelWithDebInfo: kov, the DOS programs, every test and the benchmarks. run.sh,
#                  test.sh and screenshots.sh all build here, with the same settings, so that none
#                  of them rebuilds what another has built (a flag that differs changes every
#                  compile command, and make then rebuilds everything).
#   build-release  Release, as users build it, without the benchmarks.
#   build-asan     Debug with AddressSanitizer and UndefinedBehaviorSanitizer, without the
#                  benchmarks.
#   build-fuzz     clang, the libFuzzer targets (fuzz.sh).
# Warnings are errors in all but build-fuzz: Debian 12's GCC, which install-deps.sh installs,
# builds the tree warning-free, and a warning that reaches a commit is one nobody read.
#
# Every folder compiles through ccache where it is installed (install-deps.sh installs it), so a
# file compiled once with the same flags is not compiled again: by another clone of the tree, by a
# build folder made afresh, or by CI on the same machine. Paths under the top of the tree are hashed
# relative to it, and the working folder not at all, so that clones in different places share the
# cache; an object taken from the cache keeps the paths of the clone that compiled it in its
# debug information.
#
# Extra options go to cmake after the folder's own. The output is cmake's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 1 ]; then
  echo "usage: scripts/configure.sh FOLDER [cmake options] (FOLDER: build, build-release, build-asan, build-fuzz)" >&2
  exit 2
fi
folder=$1
shift

case "$folder" in
  build) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_WERROR=ON) ;;
  build-release) settings=(-DCMAKE_BUILD_TYPE=Release -DKOV_WERROR=ON -DKOV_BUILD_BENCH=OFF) ;;
  build-asan)
    settings=(-DCMAKE_BUILD_TYPE=Debug -DKOV_WERROR=ON -DKOV_SANITIZE=ON -DKOV_BUILD_BENCH=OFF)
    ;;
  build-fuzz) settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_FUZZ=ON -DKOV_BUILD_BENCH=OFF) ;;
  *)
    echo "configure.sh: no build folder '$folder' (folders: build, build-release, build-asan, build-fuzz)" >&2
    exit 2
    ;;
esac

# The compiler is fixed when a folder is first configured: GCC (the DOS program needs it) except
# for the fuzz targets, which need clang's libFuzzer.
if [ "$folder" = build-fuzz ] && [ ! -f "$top/$folder/CMakeCache.txt" ]; then
  export CC=clang CXX=clang++
fi

# An empty launcher when ccache is missing: a folder configured with it still builds without.
launcher=
if command -v ccache >/dev/null; then
  launcher="env;CCACHE_BASEDIR=$top;CCACHE_NOHASHDIR=1;ccache"
fi

cmake -S "$top" -B "$top/$folder" "${settings[@]}" \
  "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" "$@"
