// A DOS program made from a picture and a module without a compiler: the template (PACKED.COM,
// built once with the project) with the blocks written in.
//
// The template is a tiny-model .COM, loaded at offset 0x100 of its segment. Its file holds, in
// this order: code, constants, initialised data, the zeroed data (zeros in the file, cleared again
// at start-up), the 16,000-byte picture at a fixed offset, and the module last. Nothing of the
// program lies after the module, so a module of another size only moves the end of the file. What
// the packer writes besides the two blocks (the program finds the module's end by its contents):
//   the stack floor       a 16-bit word: the lowest SP the start-up accepts, the end of the file in
//                         memory plus the room the stack needs (a smaller SP from DOS: "Not enough
//                         memory", exit code 1)
//   the ice flag          a byte: 1 turns blink off through the BIOS after the program's mode sets
//                         (attribute bit 7 selects bright backgrounds) and back on at its end
// The segment's last address SP can have is 0xFFFE, so the file's end in memory plus the stack's
// room must stay at or below it.
#ifndef KOV_FORMAT_PACKER_H
#define KOV_FORMAT_PACKER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovdata {

// The template's bytes and the file offsets of what the packer writes.
struct ProgramTemplate {
    std::span<const std::uint8_t> bytes;
    std::size_t screen_offset;       // 16,000 bytes
    std::size_t module_offset;       // to the end of the file
    std::size_t stack_floor_offset;  // 16-bit little-endian
    std::size_t ice_offset;          // one byte, 0 or 1
};

inline constexpr std::size_t PackedScreenBytes = 16000;
// Where DOS loads a .COM program in its segment.
inline constexpr std::size_t ComLoadAddress = 0x100;
// The highest stack pointer DOS gives a .COM program (a whole 64 KB segment free).
inline constexpr std::size_t ComTopOfStack = 0xFFFE;

// A template that does not hold together, or a module that does not fit: the message names the
// sizes.
class PackError : public std::runtime_error {
  public:
    explicit PackError(const std::string& what) : std::runtime_error(what) {}
};

// The room a module has in `program`: the most bytes it may have.
std::size_t MaxPackedModuleBytes(const ProgramTemplate& program);

// The program with `screen` and `module` written in, and its ice flag. `module` is taken as it is:
// the caller has checked it (see module_check.h). Throws PackError when the template's layout is
// inconsistent or the module does not fit ("the module is N bytes; with the program's M bytes
// ...").
std::vector<std::uint8_t> PackProgram(const ProgramTemplate& program,
                                      std::span<const std::uint8_t, PackedScreenBytes> screen,
                                      std::span<const std::uint8_t> module, bool ice);

}  // namespace kovdata

#endif
