#!/usr/bin/env python3
"""Fails when a file includes a header its layer may not use.

The layers and what each may include follow the architecture (DESIGN.md, "Layout" and "The host
program"): arrows go one way, app -> session -> program -> viewer -> player -> platform.h <-
platform/{dos,sim}, and platform/sim -> synth. A file may include the headers of its own folder;
a sub-folder is another folder, so app/main.cpp may include app/io/ only because its rule says so.

The freestanding folders (the code that also runs on the DOS program) may include no system or
library header but the freestanding C headers below: no containers, no heap, no iostreams.

Usage: check_includes.py [ROOT]   (ROOT defaults to the tree this script lives in)
"""
import pathlib
import posixpath
import re
import sys

# Longest prefix wins. Each rule: folder (or file) -> project paths (file or folder prefixes) it
# may include besides its own folder's headers. None: anything.
RULES = {
    "platform/platform.h": [],
    # The program: the viewer with the picture and the module it carries (data/data.h declares the
    # two blocks the build links in), and the blink switch.
    "program/": ["viewer/viewer.h", "player/player.h", "platform/platform.h", "data/data.h"],
    "viewer/": ["player/player.h", "platform/platform.h"],
    "player/": ["platform/platform.h"],
    "platform/dos/": ["platform/platform.h"],
    "platform/sim/": ["platform/platform.h", "synth/"],
    "synth/": [],
    "data/": [],
    # The thin mains of the data converters: the formats and the file layer.
    "data/tools/": ["format/", "app/io/"],
    "format/": ["player/module.h"],
    "app/io/": [],
    "app/frontend/": ["app/session/", "app/io/", "format/"],
    "app/session/": ["player/", "viewer/", "program/", "platform/platform.h", "platform/sim/",
                     "synth/"],
    "app/commands/": ["app/session/", "app/frontend/", "app/io/", "format/"],
    # The table of subcommands and the one place errors become messages and exit codes.
    "app/": ["app/commands/", "app/io/"],
    "web/": ["app/session/", "format/", "app/io/"],
    "tests/": None,
    # The fuzz targets drive each reader through the layers its command uses.
    "fuzz/": None,
    "bench/": None,
}

# Code that runs in the DOS program too, and the system headers it may use.
FREESTANDING = ("platform/platform.h", "platform/dos/", "player/", "viewer/", "program/")
FREESTANDING_HEADERS = {"stdint.h", "stddef.h", "cstdint", "cstddef"}

PROJECT_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+<([^>]+)>', re.M)
SOURCES = (".h", ".cpp", ".S", ".inc")


def rule_for(path: str):
    best = None
    for prefix in RULES:
        if (path == prefix or path.startswith(prefix)) and (best is None or len(prefix) > len(best)):
            best = prefix
    return best


def allowed(target: str, rules) -> bool:
    return any(target == a or (a.endswith("/") and target.startswith(a)) for a in rules)


def check_file(rel: str, text: str):
    """The faults of one file, as messages."""
    prefix = rule_for(rel)
    if prefix is None:
        return [f"{rel}: in no layer of the architecture"]
    faults = []
    line_of = lambda m: text.count("\n", 0, m.start()) + 1
    rules = RULES[prefix]
    if rules is not None:
        for match in PROJECT_INCLUDE.finditer(text):
            target = match.group(1)
            if "/" not in target:
                continue  # a header beside the file
            if posixpath.dirname(target) == posixpath.dirname(rel) or allowed(target, rules):
                continue
            faults.append(f"{rel}:{line_of(match)}: includes {target}, which {prefix} may not use")
    if rel.startswith(FREESTANDING):
        for match in SYSTEM_INCLUDE.finditer(text):
            if match.group(1) not in FREESTANDING_HEADERS:
                faults.append(f"{rel}:{line_of(match)}: includes <{match.group(1)}>; code that runs "
                              f"in the DOS program may include only "
                              f"{', '.join(sorted(FREESTANDING_HEADERS))}")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root).as_posix()
        if not file.is_file() or not rel.endswith(SOURCES) or rel.startswith(("build", ".git")):
            continue
        faults += check_file(rel, file.read_text(encoding="utf-8", errors="replace"))
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) cross the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
