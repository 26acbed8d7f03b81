/*
 * Checks a .COM program template's layout and writes a picture and a module into it.
 * MaxPackedModuleBytes runs CheckLayout, then finds the stack's room from the floor word the
 * template stores. It returns what is left below the top of stack once the program part and that
 * room are set aside. PackProgram checks the module against that room, copies the template up to
 * its module offset, overwrites the picture and appends the module. It then rewrites the stack
 * floor and the ice flag for the new length.
 */
#include "format/packer.h"

#include <algorithm>

#include "format/number_text.h"

namespace kovdata {

namespace {

using kov::WithThousands;

// Reads a little-endian word; callers keep offset + 1 inside the bytes, which CheckLayout ensures
// for the stack floor.
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

// The room the stack needs below SP: what the template's start-up asks beyond its own file.
std::size_t StackRoom(const ProgramTemplate& p) {
    // The stored floor is the template's end in memory plus the stack's room, so subtracting the
    // end gives the room back: a 30,000-byte file ends at 30,256, and a floor of 32,304 leaves
    // 2,048.
    const std::size_t file_end = ComLoadAddress + p.bytes.size();
    const std::size_t floor = WordAt(p.bytes, p.stack_floor_offset);
    if (floor < file_end) {
        throw PackError("the program template is broken: its stack floor lies inside its file");
    }
    return floor - file_end;
}

// Every place the packer writes lies in the template's program part, the picture before the
// module.
void CheckLayout(const ProgramTemplate& p) {
    const std::size_t size = p.bytes.size();
    const auto broken = [](const std::string& what) {
        return PackError("the program template is broken: " + what);
    };
    if (p.module_offset > size) throw broken("its module starts past its end");
    if (p.screen_offset + PackedScreenBytes > p.module_offset) {
        throw broken("its picture does not lie before its module");
    }
    // The floor word's two bytes must lie in the copied program part, before the picture the
    // packer overwrites.
    if (p.stack_floor_offset + 2 > p.screen_offset) {
        throw broken("its stack floor lies past its code and data");
    }
    if (p.ice_offset >= p.screen_offset) throw broken("its ice flag lies past its code and data");
    if (ComLoadAddress + size > ComTopOfStack) throw broken("it does not fit in a segment");
}

}  // namespace

std::size_t MaxPackedModuleBytes(const ProgramTemplate& program) {
    CheckLayout(program);
    const std::size_t before_module = ComLoadAddress + program.module_offset;
    const std::size_t stack = StackRoom(program);
    // Gives zero instead of an unsigned wrap when the stack and the program already pass the top;
    // with the numbers above and a module offset of 30,000: 65,534 - 2,048 - 30,256 = 33,230.
    return ComTopOfStack - stack >= before_module ? ComTopOfStack - stack - before_module : 0;
}

std::vector<std::uint8_t> PackProgram(const ProgramTemplate& program,
                                      std::span<const std::uint8_t, PackedScreenBytes> screen,
                                      std::span<const std::uint8_t> module, bool ice) {
    const std::size_t room = MaxPackedModuleBytes(program);
    const std::size_t stack = StackRoom(program);
    if (module.size() > room) {
        const std::size_t program_bytes = program.module_offset;
        const std::size_t file_room = ComTopOfStack - stack - ComLoadAddress;
        throw PackError("the module is " + WithThousands(module.size()) +
                        " bytes; with the program's " + WithThousands(program_bytes) +
                        " bytes (code, data and the 16,000-byte picture) it needs " +
                        WithThousands(program_bytes + module.size()) + " of the " +
                        WithThousands(file_room) + " a .COM program may have beside its stack of " +
                        WithThousands(stack) + " bytes: the module may have at most " +
                        WithThousands(room));
    }
    // Only the program part is copied; whatever the template holds from module_offset on gives way
    // to the new module.
    std::vector<std::uint8_t> out(
        program.bytes.begin(),
        program.bytes.begin() + static_cast<std::ptrdiff_t>(program.module_offset));
    std::copy(screen.begin(), screen.end(),
              out.begin() + static_cast<std::ptrdiff_t>(program.screen_offset));
    out.insert(out.end(), module.begin(), module.end());
    // The floor follows the new end, so the stack keeps its room; a module within the room keeps
    // the floor at most 0xFFFE, which fits the word: 256 + 63,230 + 2,048 = 65,534.
    PutWord(out, program.stack_floor_offset, ComLoadAddress + out.size() + stack);
    out[program.ice_offset] = ice ? 1 : 0;
    return out;
}

}  // namespace kovdata
