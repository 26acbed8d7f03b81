#!/usr/bin/env python3
"""A DOS program checks the processor before its first 386 instruction.

    cpu_check_test.py OBJDUMP PROGRAM.COM

Disassembles PROGRAM.COM from its entry (the file's first byte, offset 0x100) and walks the
instructions in order up to the first one that an 8086 does not have. Everything before it runs
on any PC, so the check must lie there, complete:

- the FLAGS test: pushf and popf;
- a conditional jump whose target is inside that stretch (the path for an older processor) and
  a jump to the first 386 instruction (the path for a 386);
- on the older processor's path, DOS function 0x09 with a $-terminated message naming the
  80386, then DOS function 0x4C with a nonzero exit code;
- every jump of the stretch lands inside it or on that first 386 instruction.

The 8086 instruction set, as first bytes of the opcode after any 8086 prefix: everything except
0x0F (two-byte opcodes, 286 on), 0x60-0x6F (pusha, popa, bound, arpl, the FS/GS/size prefixes,
push immediate, imul immediate, ins, outs: 186 on), 0xC0, 0xC1 (shifts by an immediate count),
0xC8, 0xC9 (enter, leave), 0xD6 and 0xF1 (undocumented); and no FS or GS operand.
"""
import re
import subprocess
import sys

PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xD6, 0xF1} | set(range(0x60, 0x70))
LOAD_ADDRESS = 0x100


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def is_8086(code, text):
    i = 0
    while i < len(code) and code[i] in PREFIXES_8086:
        i += 1
    if i == len(code):
        return True
    return code[i] not in NOT_8086 and "%fs" not in text and "%gs" not in text and "%e" not in text


def disassemble(objdump, program):
    out = subprocess.run(
        [objdump, "-D", "-b", "binary", "-mi8086", f"--adjust-vma={LOAD_ADDRESS:#x}",
         "--insn-width=16", program],
        check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)$", line)
        if m:
            yield int(m.group(1), 16), bytes.fromhex(m.group(2)), m.group(3).strip()


def main():
    if len(sys.argv) != 3:
        fail("usage: cpu_check_test.py OBJDUMP PROGRAM.COM")
    objdump, program = sys.argv[1:]
    with open(program, "rb") as f:
        image = f.read()

    stretch = []  # (address, bytes, text) of the 8086 instructions from the entry on
    first_386 = None
    for address, code, text in disassemble(objdump, program):
        if not is_8086(code, text):
            first_386 = (address, text)
            break
        stretch.append((address, code, text))
    if first_386 is None:
        fail(f"{program}: no 386 instruction found at all")
    if not stretch or stretch[0][0] != LOAD_ADDRESS:
        fail(f"{program}: the first instruction, at {LOAD_ADDRESS:#x}, is already a 386 one: "
             f"{first_386[1]}")
    end = first_386[0]
    print(f"{program}: {len(stretch)} 8086 instructions before the first 386 one at "
          f"{end:#x} ({first_386[1]})")

    texts = [t for _, _, t in stretch]
    if not any(t.startswith("pushf") for t in texts) or not any(t.startswith("popf") for t in texts):
        fail("no FLAGS test (pushf, popf) before the first 386 instruction")

    inside = {a for a, _, _ in stretch}
    to_end = False
    to_old_path = False
    for address, _, text in stretch:
        m = re.match(r"^(j\w+|call\w*|loop\w*)\s+(0x[0-9a-f]+)$", text)
        if not m:
            continue
        target = int(m.group(2), 16)
        if target == end:
            to_end = True
        elif target in inside:
            to_old_path = to_old_path or m.group(1).startswith("j") and m.group(1) != "jmp"
        else:
            fail(f"the jump at {address:#x} ({text}) leaves the checked stretch")
    if not to_old_path:
        fail("no conditional jump to an older processor's path inside the checked stretch")
    if not to_end:
        fail("no jump on to the first 386 instruction: the check does not let a 386 through")

    # The older processor's path: DX = message, AH = 0x09, int 0x21, AX = 0x4Cnn, int 0x21.
    message = None
    exit_code = None
    dx = None
    for i, (_, _, text) in enumerate(stretch):
        m = re.match(r"^mov\s+\$(0x[0-9a-f]+),%dx$", text)
        if m:
            dx = int(m.group(1), 16)
        if text == "int    $0x21" and i > 0:
            prev = stretch[i - 1][2]
            if prev == "mov    $0x9,%ah" and dx is not None:
                start = dx - LOAD_ADDRESS
                stop = image.find(b"$", start)
                message = image[start:stop] if 0 <= start < len(image) and stop > 0 else None
            m = re.match(r"^mov\s+\$0x4c([0-9a-f]{2}),%ax$", prev)
            if m:
                exit_code = int(m.group(1), 16)
    if message is None:
        fail("no message through DOS function 0x09 before the first 386 instruction")
    if b"80386" not in message or message.count(b"\r\n") != 1 or not message.endswith(b"\r\n"):
        fail(f"the message is not one line naming the 80386: {message!r}")
    if not exit_code:
        fail("no end through DOS function 0x4C with a nonzero exit code on the older processor's path")
    print(f"older processors: {message.decode('ascii').strip()!r}, exit code {exit_code}")


if __name__ == "__main__":
    main()
