#!/usr/bin/env python3
"""The include check on small trees of its own: each planted crossing fails it, naming the file and
the line; a tree that keeps to the layers passes."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "check_includes.py"

CLEAN = {
    "player/sequencer.cpp": '#include <stdint.h>\n#include "player/state.h"\n#include "platform/platform.h"\n',
    "viewer/viewer.cpp": '#include "viewer/scroll.h"\n#include "player/player.h"\n',
    "program/program.h": '#include "data/data.h"\n#include "viewer/viewer.h"\n',
    "app/main.cpp": '#include <vector>\n#include "app/commands/command.h"\n#include "app/io/error.h"\n',
    "app/session/run.cpp": '#include "program/program.h"\n#include "platform/sim/machine.h"\n',
    "format/tick_cost.cpp": '#include <vector>\n#include "player/module.h"\n',
}

CASES = [
    # (what is planted, file, text, what the message must hold)
    ("a container in the player", "player/effects.cpp", "\n\n#include <vector>\n",
     "player/effects.cpp:3: includes <vector>"),
    ("a format header in the viewer", "viewer/scroll.cpp", '#include "format/tick_cost.h"\n',
     "viewer/scroll.cpp:1: includes format/tick_cost.h, which viewer/ may not use"),
    ("the viewer in the player", "player/opl.cpp", '#include "viewer/viewer.h"\n',
     "includes viewer/viewer.h, which player/ may not use"),
    ("a sub-folder the top of app/ may not use", "app/main.cpp", '#include "app/session/run.h"\n',
     "app/main.cpp:1: includes app/session/run.h, which app/ may not use"),
    ("the simulated PC in a front-end", "app/frontend/window.cpp",
     '#include "platform/sim/machine.h"\n', "which app/frontend/ may not use"),
    ("the heap in the DOS runtime", "platform/dos/platform_dos.cpp", "#include <new>\n",
     "includes <new>"),
    ("a file in no layer", "stray/thing.cpp", "", "stray/thing.cpp: in no layer"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = pathlib.Path(root, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failures = 0
    code, out = run(CLEAN)
    if code != 0:
        print(f"FAIL: the clean tree was refused:\n{out}")
        failures += 1
    for name, rel, text, message in CASES:
        files = dict(CLEAN)
        files[rel] = text
        code, out = run(files)
        if code == 0 or message not in out:
            print(f"FAIL: {name}: exit {code}, said:\n{out}")
            failures += 1
    code, out = run({})
    if code != 0:
        print(f"FAIL: an empty tree was refused:\n{out}")
        failures += 1
    print("all include check cases passed" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
