// CHECK.COM NAME: writes the parts of the machine's state that a program must give back when it
// ends into the file NAME (in the current directory), one "KEY VALUE" pair a line:
//
//   INT08 ssss:oooo   interrupt 0x08 (IRQ0, timer) vector, segment:offset in hex
//   INT00 ssss:oooo   interrupt 0 (divide error) vector as it was when CHECK.COM started
//   PICMASK xx        master 8259 interrupt mask register (port 0x21)
//   PITMAX n          the largest value counter 0 of the 8254 was seen to hold over three BIOS
//                     ticks: its reload value less a few counts (about 65,530 for the normal
//                     divisor 65,536, about 23,855 for 50 Hz), as sampling never catches the
//                     count right at its reload
//   VIDEOMODE xx      the BIOS video mode (interrupt 0x10 function 0x0F)
//   ATTRMODE xx       the VGA attribute controller's mode control register (index 0x10): bit 3
//                     blink enable, which mode 3 sets and a program that turned blink off must
//                     turn on again
//   KEYS n            keystrokes waiting in the BIOS keyboard buffer (head word at 0040:001A,
//                     tail word at 0040:001C, a ring from the offset at 0040:0080 to the one at
//                     0040:0082, two bytes a keystroke), for the next program to read
//
// Exit codes: 0 written, 2 bad file name, 3 the file could not be written.
#include <stdint.h>

#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "report.h"

// 8254 timer: mode register 0x43 (0x00 latches counter 0's count), counter 0 at 0x40 (the
// latched count, low byte then high byte).
static constexpr uint16_t PitMode = 0x43;
static constexpr uint16_t PitCounter0 = 0x40;
static constexpr uint16_t PicMask = 0x21;

static void PutVector(const char* key, FarPtr v) {
    Put(key);
    PutHex(v.segment, 4);
    Put(":");
    PutHex(v.offset, 4);
    Put("\r\n");
}

static uint16_t TimerCount() {
    DisableInterrupts();
    PortOut8(PitMode, 0x00);
    const uint8_t low = PortIn8(PitCounter0);
    const uint8_t high = PortIn8(PitCounter0);
    EnableInterrupts();
    return static_cast<uint16_t>(low | (high << 8));
}

// Samples counter 0 until the BIOS tick count has moved three times (each period of the
// counter covers its whole range at least once), or a bounded number of samples when the tick
// does not move (interrupt 0x08 broken: the largest count seen is still reported).
static uint16_t LargestTimerCount() {
    uint16_t largest = 0;
    uint16_t ticks = BiosTicks();
    uint8_t moves = 0;
    for (uint32_t samples = 0; samples < 400000u && moves < 3; ++samples) {
        const uint16_t count = TimerCount();
        if (count > largest) largest = count;
        const uint16_t now = BiosTicks();
        if (now != ticks) {
            ticks = now;
            ++moves;
        }
    }
    return largest;
}

static uint16_t KeystrokesWaiting() {
    const uint16_t head = BiosWord(0x1A);
    const uint16_t tail = BiosWord(0x1C);
    const uint16_t ring = static_cast<uint16_t>(BiosWord(0x82) - BiosWord(0x80));
    return static_cast<uint16_t>((tail >= head ? tail - head : ring - (head - tail)) / 2);
}

static uint8_t VideoMode() {
    uint32_t ax = 0x0F00;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax) : : "ebx", "memory", "cc");
    return static_cast<uint8_t>(ax & 0xFF);
}

// VGA attribute controller: port 0x3C0 takes an index and then data by turns (a read of Input
// Status 1 at 0x3DA puts it back to index); port 0x3C1 reads the register indexed. Index bit 5
// (palette address source) stays set, or the screen goes blank.
static constexpr uint16_t InputStatus1 = 0x3DA;
static constexpr uint16_t AttributeIndex = 0x3C0;
static constexpr uint16_t AttributeRead = 0x3C1;
static constexpr uint8_t PaletteAddressSource = 0x20;
static constexpr uint8_t AttributeModeControl = 0x10;

static uint8_t AttributeMode() {
    DisableInterrupts();
    PortIn8(InputStatus1);
    PortOut8(AttributeIndex, PaletteAddressSource | AttributeModeControl);
    const uint8_t value = PortIn8(AttributeRead);
    PortIn8(InputStatus1);
    EnableInterrupts();
    return value;
}

static void Fail(const char* message, uint8_t code) {
    uint16_t length = 0;
    while (message[length] != 0) ++length;
    uint16_t ignored;
    DosCall(0x40, 2, length, Address(message), ignored);  // write to standard error
    ExitProgram(code);
}

void ProgramMain() {
    char name[13];
    const uint8_t length = CommandTailName(name);
    if (length > 12) Fail("CHECK: the file name must be 1 to 12 of A-Z 0-9 . _ -\r\n", 2);
    if (length == 0)
        Fail("CHECK: usage: CHECK NAME (the file to write the machine state into)\r\n", 2);

    PutVector("INT08 ", GetInterruptVector(0x08));
    PutVector("INT00 ", StartupDivideVector());
    Put("PICMASK ");
    PutHex(PortIn8(PicMask), 2);
    Put("\r\nPITMAX ");
    PutDecimal(LargestTimerCount());
    Put("\r\nVIDEOMODE ");
    PutHex(VideoMode(), 2);
    Put("\r\nATTRMODE ");
    PutHex(AttributeMode(), 2);
    Put("\r\nKEYS ");
    PutDecimal(KeystrokesWaiting());
    Put("\r\n");

    if (!WriteReport(name)) Fail("CHECK: cannot write the file\r\n", 3);
}
