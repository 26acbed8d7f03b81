/*
 * Sets up and runs the BIOS's interrupt handlers as host code registered at F000 addresses. All of
 * its state lives in the machine's memory, in the vector table and the BIOS data area, so a
 * program that reads 0040:xxxx sees what the handlers write. PowerOn must run before any interrupt
 * is taken. StoreKeystroke is the keyboard handler's only writer of the ring, and keyboard_buffer
 * reads it back without moving the head.
 */
#include "platform/sim/bios.h"

#include <utility>

#include "platform/sim/machine.h"

namespace sim {

namespace {

// ASCII code of each make code 0x01..0x53 without Shift, Ctrl or Alt; 0 for keys without one.
// Shift and lock keys are marked 0xFF: they are never stored.
constexpr std::uint8_t NotStored = 0xFF;
// The table has 0x54 entries, so KeyboardInterrupt checks a code against this bound before it
// indexes the table.
constexpr std::uint8_t MaxStoredScanCode = 0x53;
// clang-format off: one row per 16 scan codes
constexpr std::uint8_t UnshiftedAscii[MaxStoredScanCode + 1] = {
    0,         0x1B, '1',       '2',  '3',  '4',       '5',       '6',
    '7',       '8',  '9',       '0',  '-',  '=',       0x08,      0x09,  // 00-0F
    'q',       'w',  'e',       'r',  't',  'y',       'u',       'i',
    'o',       'p',  '[',       ']',  0x0D, NotStored, 'a',       's',  // 10-1F
    'd',       'f',  'g',       'h',  'j',  'k',       'l',       ';',
    '\'',      '`',  NotStored, '\\', 'z',  'x',       'c',       'v',  // 20-2F
    'b',       'n',  'm',       ',',  '.',  '/',       NotStored, '*',
    NotStored, ' ',  NotStored, 0,    0,    0,         0,         0,  // 30-3F
    0,         0,    0,         0,    0,    NotStored, NotStored, 0,
    0,         0,    '-',       0,    0,    0,         '+',       0,  // 40-4F
    0,         0,    0,         0};                                   // 50-53
// clang-format on

constexpr std::uint8_t ExtendedPrefix = 0xE0;

// Attribute Mode Control as mode 3 sets it: blink enable (bit 3), line graphics enable (bit 2).
constexpr std::uint8_t ModeThreeAttributeModeControl = 0x0C;

}  // namespace

void Bios::PowerOn(Machine& m) {
    m.RegisterCode(DummyIret, [] {});
    m.RegisterCode(TimerHandler, [&m] { TimerInterrupt(m); });
    m.RegisterCode(KeyboardHandler, [&m] { KeyboardInterrupt(m); });
    m.RegisterCode(VideoService, [&m] { Video(m); });
    for (std::uint32_t v = 0; v < 256; ++v) {
        // Only vectors 0x08, 0x09 and 0x10 get real handlers; the other 253 name DummyIret, so Run
        // finds code for them and they return at once.
        const FarPtr h = v == 0x08   ? TimerHandler
                         : v == 0x09 ? KeyboardHandler
                         : v == 0x10 ? VideoService
                                     : DummyIret;
        // Each vector is four bytes, offset then segment, each little-endian: vector 0x09 fills
        // 0x24 to 0x27.
        m.WriteByte(v * 4, static_cast<std::uint8_t>(h.offset & 0xFF));
        m.WriteByte(v * 4 + 1, static_cast<std::uint8_t>(h.offset >> 8));
        m.WriteByte(v * 4 + 2, static_cast<std::uint8_t>(h.segment & 0xFF));
        m.WriteByte(v * 4 + 3, static_cast<std::uint8_t>(h.segment >> 8));
    }
    // An empty keyboard buffer: head = tail = the ring's start.
    for (const auto& [address, value] : {std::pair{KeyboardHeadAddress, KeyboardBufferStart},
                                         std::pair{KeyboardTailAddress, KeyboardBufferStart},
                                         std::pair{KeyboardBufferStartAddress, KeyboardBufferStart},
                                         std::pair{KeyboardBufferEndAddress, KeyboardBufferEnd}}) {
        // These are little-endian words, so ReadWord reads them back; StoreKeystroke and
        // keyboard_buffer wrap using the start and end words stored here.
        m.WriteByte(address, static_cast<std::uint8_t>(value & 0xFF));
        m.WriteByte(address + 1, static_cast<std::uint8_t>(value >> 8));
    }
}

std::vector<std::uint16_t> Bios::keyboard_buffer(const Machine& m) const {
    std::vector<std::uint16_t> keys;
    const std::uint16_t start = m.ReadWord(KeyboardBufferStartAddress);
    const std::uint16_t end = m.ReadWord(KeyboardBufferEndAddress);
    const std::uint16_t tail = m.ReadWord(KeyboardTailAddress);
    // The cap of 16 ends the loop even when head can never reach tail, for example if the program
    // has stored an odd offset in either word.
    for (std::uint16_t at = m.ReadWord(KeyboardHeadAddress); at != tail && keys.size() < 16;) {
        // Offsets count from 0040:0000, so a keystroke's physical address is 0x400 + offset.
        keys.push_back(m.ReadWord(0x400u + at));
        // Example: at = 0x3C gives 0x3E, which equals end, so the walk wraps to 0x1E.
        at = static_cast<std::uint16_t>(at + 2 == end ? start : at + 2);
    }
    return keys;
}

std::uint32_t Bios::time_of_day(const Machine& m) const {
    return m.ReadWord(TimeOfDayAddress) |
           (static_cast<std::uint32_t>(m.ReadWord(TimeOfDayAddress + 2)) << 16);
}

void Bios::TimerInterrupt(Machine& m) {
    // The handler is static, so it reaches the stored count through the machine's Bios.
    std::uint32_t ticks = m.bios().time_of_day(m) + 1;
    // Example: a count of 0x1800AF becomes 0x1800B0 and is reset to 0. The midnight byte is set to
    // 1, not incremented.
    if (ticks >= 0x1800B0) {
        ticks = 0;
        m.WriteByte(MidnightAddress, 1);
    }
    m.WriteByte(TimeOfDayAddress, static_cast<std::uint8_t>(ticks));
    m.WriteByte(TimeOfDayAddress + 1, static_cast<std::uint8_t>(ticks >> 8));
    m.WriteByte(TimeOfDayAddress + 2, static_cast<std::uint8_t>(ticks >> 16));
    m.WriteByte(TimeOfDayAddress + 3, static_cast<std::uint8_t>(ticks >> 24));
    // The hook runs after the new count is stored, and before the end of interrupt.
    m.Interrupt(0x1C);
    // 0x20 is a non-specific end of interrupt. Without it IRQ0 stays in service at the 8259.
    m.Out8(Pic::CommandPort, 0x20);
}

void Bios::KeyboardInterrupt(Machine& m) {
    const std::uint8_t code = m.In8(Keyboard::DataPort);
    // The code << 8 | ASCII packing puts the scan code in the high byte. Break codes fail the
    // bound because they are all above 0x53.
    if (code != ExtendedPrefix && code <= MaxStoredScanCode && UnshiftedAscii[code] != NotStored) {
        StoreKeystroke(m, static_cast<std::uint16_t>(code << 8 | UnshiftedAscii[code]));
    }
    // The end of interrupt is sent whether or not a keystroke was stored.
    m.Out8(Pic::CommandPort, 0x20);
}

// At the tail, which then moves on one word (from the ring's end back to its start); when that
// would make it equal to the head the ring is full and the keystroke is dropped.
void Bios::StoreKeystroke(Machine& m, std::uint16_t keystroke) {
    const std::uint16_t tail = m.ReadWord(KeyboardTailAddress);
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next == m.ReadWord(KeyboardBufferEndAddress)) next = m.ReadWord(KeyboardBufferStartAddress);
    // The test for a full ring comes before the write, so a full ring keeps both its contents and
    // its tail.
    if (next == m.ReadWord(KeyboardHeadAddress)) return;
    // The keystroke is written before the tail moves past it.
    m.WriteWord(0x400u + tail, keystroke);
    m.WriteWord(KeyboardTailAddress, next);
}

void Bios::Video(Machine& m) {
    const std::uint8_t function = static_cast<std::uint8_t>(m.regs.ax >> 8);
    Vga& vga = m.vga();
    // AL bit 7 is masked off, so AL = 0x83 also selects mode 3 and still clears text memory.
    if (function == 0x00 && (m.regs.ax & 0x7F) == 0x03) {
        for (std::uint32_t a = 0; a < Vga::TextMemorySize; a += 2) {
            m.WriteByte(Vga::TextMemoryAddress + a, 0x20);
            m.WriteByte(Vga::TextMemoryAddress + a + 1, 0x07);
        }
        vga.set_crtc(0x08, 0x00);
        vga.set_crtc(0x0A, 0x0D);
        vga.set_crtc(0x0B, 0x0E);
        vga.set_crtc(0x0C, 0x00);
        vga.set_crtc(0x0D, 0x00);
        vga.set_crtc(0x0E, 0x00);
        vga.set_crtc(0x0F, 0x00);
        vga.set_attribute_mode_control(ModeThreeAttributeModeControl);
        // Only mode 3 reaches this counter. Any other mode falls through every branch and changes
        // nothing.
        ++m.bios().mode_sets_;
    } else if (function == 0x01) {
        // CH goes to the cursor start register unchanged, so its bit 5 reaches the Vga as written.
        vga.set_crtc(0x0A, static_cast<std::uint8_t>(m.regs.cx >> 8));
        vga.set_crtc(0x0B, static_cast<std::uint8_t>(m.regs.cx & 0xFF));
    } else if (function == 0x10 && (m.regs.ax & 0xFF) == 0x03) {
        const std::uint8_t bl = static_cast<std::uint8_t>(m.regs.bx & 0xFF);
        std::uint8_t mode_control = vga.attribute_mode_control();
        // A BL other than 0 or 1 leaves the value as it was, and it is still written back.
        if (bl == 0) {
            mode_control = static_cast<std::uint8_t>(mode_control & ~Vga::ModeControlBlinkEnable);
        } else if (bl == 1) {
            mode_control = static_cast<std::uint8_t>(mode_control | Vga::ModeControlBlinkEnable);
        }
        vga.set_attribute_mode_control(mode_control);
    }
}

}  // namespace sim
