#!/usr/bin/env python3
"""One fault, one answer: every command of kov meets the same faults of its input, its output and
its options, from one table, and answers each the same way.

Every refusal exits 2 (the README's "Exit codes"), says one line on standard error that starts
"kov COMMAND: " and names what is wrong in the person's words, writes nothing to standard output,
leaves no file behind and never changes an input. A module source with a fault is refused by every
command that takes a module with the very line kovmodc gives (kovpicc's for a picture source).

Usage: cli_faults_test.py KOV KOVMODC KOVPICC FIXTURES DATA OPL_REF PACK
  PACK: 1 where kov pack has its template (a build that makes the DOS programs), else 0
"""
import os
import shutil
import subprocess
import sys
import tempfile

KOV, KOVMODC, KOVPICC, FIXTURES, DATA, OPL_REF, PACK = sys.argv[1:8]

IN, OUT = "{in}", "{out}"

# What a command reads, by kind: a good input, an input of the wrong kind with what the refusal
# says of it, and a source with a fault with the converter whose message it must repeat (None: the
# message must name the file and line).
KINDS = {
    "module": {"good": "song.kov", "wrong": "image.png",
               "says": '{in}: not a KOV module: its first four bytes are "\\x89PNG", not "KOV "',
               "faulty": "faulty_song.txt", "converter": KOVMODC},
    "picture": {"good": "picture.txt", "wrong": "song.kov",
                "says": "{in}: not a picture this program reads",
                "faulty": "faulty_picture.txt", "converter": KOVPICC},
    "script": {"good": "script.txt", "wrong": "image.png",
               "says": "{in}:1: expected 'rate 49716' as the first line",
               "faulty": "faulty_script.txt", "converter": None},
    "source": {"good": "song.txt", "wrong": "song.kov",
               "says": "{in}: is a KOV module already",
               "faulty": "faulty_song.txt", "converter": KOVMODC},
}

# Every command: what the report calls it, its name as its messages give it, its arguments, the
# kind of input, the type of its output (its extension and one it does not write; None: no output),
# and a typo of one of its options with the option meant.
COMMANDS = [
    ("trace", "trace", ["trace", IN], "module", None, ("--tiks", "--ticks")),
    ("render", "render", ["render", IN, "-o", OUT], "module", (".wav", ".mp3"),
     ("--rat", "--rate")),
    ("play", "play", ["play", IN, "--silent", "--seconds", "0.05"], "module", None,
     ("--lop", "--loop")),
    ("view --headless", "view",
     ["view", "--headless", "--frames", "2", "--module", IN, "--screenshot", OUT], "module",
     (".png", ".jpg"), ("--frmes", "--frames")),
    ("info", "info", ["info", IN], "module", None, ("--jsn", "--json")),
    ("info --json", "info", ["info", "--json", IN], "module", None, ("--jsonn", "--json")),
    ("dump", "dump", ["dump", IN, "-o", OUT], "module", (".txt", ".kov"), ("--outptu", "--output")),
    ("pack", "pack", ["pack", "--screen", "picture.txt", "--module", IN, "-o", OUT], "module",
     (".com", ".exe"), ("--ic", "--ice")),
    ("screenshot", "screenshot", ["screenshot", IN, "-o", OUT], "picture", (".png", ".jpg"),
     ("--ful", "--full")),
    ("opl-render", "opl-render", ["opl-render", IN, "-o", OUT], "script", (".wav", ".mp3"),
     ("--ouptut", "--output")),
    ("build", "build", ["build", IN, "-o", OUT], "source", (".kov", ".wav"),
     ("--modul", "--module")),
]

failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def make_inputs(work):
    """The inputs every case draws on, in the work folder."""
    shutil.copy(os.path.join(FIXTURES, "demo.kov"), os.path.join(work, "song.kov"))
    shutil.copy(os.path.join(DATA, "module.txt"), os.path.join(work, "song.txt"))
    shutil.copy(os.path.join(DATA, "screen.txt"), os.path.join(work, "picture.txt"))
    script = sorted(f for f in os.listdir(OPL_REF) if f.endswith(".txt") and f != "README.md")[0]
    shutil.copy(os.path.join(OPL_REF, script), os.path.join(work, "script.txt"))
    with open(os.path.join(work, "image.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR")
    with open(os.path.join(work, "faulty_song.txt"), "w") as f:
        # The fault is on line 5, in the second cell: channel 2, as people count them.
        f.write("speed 4\nrate 50\norder 0\npattern 0\n00 | C-4 .. ... | H-4 .. ... |\n")
    with open(os.path.join(work, "faulty_picture.txt"), "w") as f:
        f.write("colour 7 = lightgray\n|abc|\n")
    with open(os.path.join(work, "faulty_script.txt"), "w") as f:
        f.write("rate 49716\nlength 10\n0 zz 00\n")
    os.mkdir(os.path.join(work, "folder"))


def converter_message(converter, source, work):
    """The line the converter gives for a faulty source, as kov must repeat it."""
    run = subprocess.run([converter, source, os.path.join(work, "converted.out")], cwd=work,
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 2 or run.stderr.count("\n") != 1:
        fail(f"{converter} {source}: exit {run.returncode}, {run.stderr!r}")
    return run.stderr.rstrip("\n")


def snapshot(work):
    """Every file under the work folder with its bytes: what a refusal must leave as it was."""
    files = {}
    for root, _, names in os.walk(work):
        for name in names:
            path = os.path.join(root, name)
            if os.path.islink(path):
                files[path] = "-> " + os.readlink(path)
            else:
                with open(path, "rb") as f:
                    files[path] = f.read()
    return files


def refused(label, name, args, work, says, did_you_mean=None):
    """Runs kov with `args` in `work`: it must refuse with one line that says `says`."""
    before = snapshot(work)
    run = subprocess.run([KOV, *args], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=120)
    err = run.stderr.decode("utf-8", "replace")
    where = f"{label}: kov {' '.join(args)}"
    if run.returncode != 2:
        fail(f"{where}: exit {run.returncode}, expected 2 ({err.strip()})")
    if err.count("\n") != 1 or not err.startswith(f"kov {name}: "):
        fail(f"{where}: not one line 'kov {name}: ...': {err!r}")
    for text in [says] + ([did_you_mean] if did_you_mean else []):
        if text not in err:
            fail(f"{where}: the message does not say {text!r}: {err!r}")
    if "status" in err:
        fail(f"{where}: the player's status number in the message: {err!r}")
    if run.stdout:
        fail(f"{where}: {len(run.stdout)} bytes on standard output")
    after = snapshot(work)
    if after != before:
        changed = sorted(set(before.items()) ^ set(after.items()))
        fail(f"{where}: files changed or left behind: {[path for path, _ in changed]}")
    return err


def main():
    with tempfile.TemporaryDirectory() as work:
        make_inputs(work)
        with open(os.path.join(work, "song.kov"), "rb") as f:
            song = f.read()
        for label, name, template, kind, output, typo in COMMANDS:
            if name == "pack" and PACK != "1":
                continue
            k = KINDS[kind]

            def args(input_path, output_path=None):
                if output_path is None and output:
                    output_path = "out" + output[0]
                return [input_path if a == IN else output_path if a == OUT else a
                        for a in template]

            # The input: missing, a folder, of the wrong kind, a source with a fault.
            refused(label, name, args("nothing-here"), work,
                    "nothing-here: cannot open for reading: No such file or directory")
            refused(label, name, args("folder"), work, "folder: is a folder, not a file")
            refused(label, name, args(k["wrong"]), work, k["says"].format(**{"in": k["wrong"]}))
            if k["converter"]:
                says = converter_message(k["converter"], k["faulty"], work)
                err = refused(label, name, args(k["faulty"]), work, says)
                if err.rstrip("\n") != f"kov {name}: {says}":
                    fail(f"{label}: a faulty source is not told as the converter tells it: "
                         f"{err!r}, where the converter says {says!r}")
            else:
                refused(label, name, args(k["faulty"]), work, f"{k['faulty']}:3: ")

            # The output: the input itself, a link to it, a folder, another type of file.
            if output:
                good = k["good"]
                refused(label, name, args(good, good), work,
                        f"cannot write '{good}': it is the input")
                os.link(os.path.join(work, good), os.path.join(work, "hard" + output[0]))
                os.symlink(good, os.path.join(work, "soft" + output[0]))
                for link in ("hard", "soft"):
                    refused(label, name, args(good, link + output[0]), work,
                            f"cannot write '{link}{output[0]}': it is the input '{good}'")
                os.remove(os.path.join(work, "hard" + output[0]))
                os.remove(os.path.join(work, "soft" + output[0]))
                refused(label, name, args(good, "folder"), work,
                        "cannot write 'folder': is a folder")
                refused(label, name, args(good, "out" + output[1]), work,
                        f"cannot write 'out{output[1]}': the name says {output[1]}, but what is "
                        "written is")

            # The options: one that no command has, and a typo of one of its own.
            refused(label, name, args(k["good"]) + ["--frobnicate"], work, "--frobnicate")
            refused(label, name, args(k["good"]) + [typo[0]], work, typo[0],
                    did_you_mean=f"did you mean '{typo[1]}'")

        with open(os.path.join(work, "song.kov"), "rb") as f:
            if f.read() != song:
                fail("the module the commands were given has changed")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("every command answers every fault the same way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
