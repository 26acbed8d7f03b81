#!/usr/bin/env python3
"""Fails when a folder includes a project header its layer may not use.

The layers and what each may include (the project's own headers; system and library headers are
not checked here) follow the architecture: arrows go one way, app -> viewer/player -> platform.h
<- platform/{dos,sim}, and platform/sim -> synth. A folder may always include its own headers.

Usage: check_includes.py [ROOT]   (ROOT defaults to the tree this script lives in)
"""
import pathlib
import re
import sys

# Longest prefix wins. Each rule: folder -> project paths (file or folder prefixes) it may include.
RULES = {
    "platform/platform.h": [],
    # The viewer shows the picture and plays the module the program carries (data/data.h
    # declares the two blocks the build links in).
    "viewer/": ["player/player.h", "platform/platform.h", "data/data.h"],
    "player/": ["platform/platform.h"],
    "platform/dos/": ["platform/platform.h"],
    # The DOS program's entry names the program it runs.
    "platform/dos/program_main.cpp": ["platform/", "viewer/viewer.h"],
    "platform/dos/packed_main.cpp": ["platform/", "viewer/viewer.h"],
    "platform/sim/": ["platform/platform.h", "synth/"],
    "synth/": [],
    "format/": ["player/module.h"],
    "app/io/": [],
    "app/frontend/": ["app/session/", "app/io/"],
    "app/session/": ["player/", "viewer/", "platform/platform.h", "platform/sim/", "synth/"],
    "app/commands/": ["app/session/", "app/frontend/", "app/io/", "format/"],
    "app/": ["app/commands/"],
    # The thin mains of the data converters: the formats and the file layer.
    "data/": ["format/", "app/io/"],
    "tests/": None,  # everything
    # The fuzz targets drive each reader through the layers its command uses.
    "fuzz/": None,
    "bench/": None,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".S", ".inc")


def rule_for(path: str):
    best = None
    for prefix in RULES:
        if (path == prefix or path.startswith(prefix)) and (best is None or len(prefix) > len(best)):
            best = prefix
    return best


def own_folder(path: str) -> str:
    return path.rsplit("/", 1)[0] + "/" if "/" in path else ""


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root).as_posix()
        if not file.is_file() or not rel.endswith(SOURCES) or rel.startswith(("build", ".git")):
            continue
        prefix = rule_for(rel)
        if prefix is None:
            faults.append(f"{rel}: in no layer of the architecture")
            continue
        allowed = RULES[prefix]
        if allowed is None:
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            if "/" not in target:
                continue  # a header beside the file
            if target.startswith(own_folder(rel)) or target.startswith(prefix):
                continue
            if any(target == a or (a.endswith("/") and target.startswith(a)) or
                   (not a.endswith("/") and target.startswith(a)) for a in allowed):
                continue
            faults.append(f"{rel}:{line}: includes {target}, which {prefix} may not use")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) cross the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
