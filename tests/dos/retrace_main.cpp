// RETRACE.COM: counts the vertical retraces that the viewer's frame loop misses while the
// program's own module plays, for a minute of BIOS time. The loop is the viewer's: one
// SetScrollPos per iteration, each of which waits for the next retrace; when the timer interrupt
// covers a whole retrace, the wait takes the one after it. Writes RETRACE.TXT:
//
//   ITERATIONS n   iterations of the loop (retraces waited for)
//   FRAMES n       frames the display showed meanwhile, from the timer's count (below)
//   MISSED n       frames in which the loop took no step: FRAMES - ITERATIONS
//   LONGEST n      the longest gap between two iterations, in hundredths of a frame
//
// Exit codes: 0 written, 1 no OPL2 or the module refused, 3 the file could not be written.
//
// The clock is counter 2 of the 8254 (the speaker's, free while the speaker is off): mode 2,
// divisor 65,536, counting down at 1,193,182 Hz; its gate is bit 0 of port 0x61, and bit 1 of
// that port (the speaker's data) stays 0. One frame of mode 3 (720 dots at 28.322 MHz, 900 dots a
// line, 449 lines: 70.086 Hz) is 17,025 counts. Summing the counts between iterations gives the
// time the loop ran, in frames, whatever the interrupts do between a retrace and the read.
#include <stdint.h>

#include "data/data.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "player/player.h"
#include "report.h"
#include "viewer/scroll.h"

static constexpr uint16_t PitCounter2 = 0x42;
static constexpr uint16_t PitMode = 0x43;
static constexpr uint8_t PitCounter2RateGenerator = 0xB4;  // counter 2, low then high, mode 2
static constexpr uint8_t PitLatchCounter2 = 0x80;
static constexpr uint16_t SystemControl = 0x61;  // bit 0 counter 2 gate, bit 1 speaker data
static constexpr uint32_t CountsPerFrame = 17025;

// 1,092 BIOS ticks of 54.925 ms: 59.98 seconds.
static constexpr uint16_t RunTicks = 1092;

static uint16_t Counter2() {
    DisableInterrupts();
    PortOut8(PitMode, PitLatchCounter2);
    const uint8_t low = PortIn8(PitCounter2);
    const uint8_t high = PortIn8(PitCounter2);
    EnableInterrupts();
    return static_cast<uint16_t>(low | (high << 8));
}

void ProgramMain() {
    InstallPlayer();
    if (StartModule(ModuleImage) != 0) ExitProgram(1);

    const uint8_t control = PortIn8(SystemControl);
    PortOut8(SystemControl, static_cast<uint8_t>((control & 0xFC) | 0x01));
    DisableInterrupts();
    PortOut8(PitMode, PitCounter2RateGenerator);
    PortOut8(PitCounter2, 0x00);
    PortOut8(PitCounter2, 0x00);
    EnableInterrupts();

    const uint16_t start = BiosTicks();
    uint32_t iterations = 0;
    uint32_t counts = 0;
    uint16_t longest = 0;
    uint16_t previous = Counter2();
    while (static_cast<uint16_t>(BiosTicks() - start) < RunTicks) {
        SetScrollPos(static_cast<uint16_t>(iterations & 0x0F));
        const uint16_t now = Counter2();
        const uint16_t elapsed = static_cast<uint16_t>(previous - now);  // it counts down
        previous = now;
        counts += elapsed;
        if (elapsed > longest) longest = elapsed;
        ++iterations;
    }
    StopModule();
    PortOut8(SystemControl, control);

    const uint32_t frames = (counts + CountsPerFrame / 2) / CountsPerFrame;
    PutLine("ITERATIONS ", iterations);
    PutLine("FRAMES ", frames);
    PutLine("MISSED ", frames > iterations ? frames - iterations : 0);
    PutLine("LONGEST ", static_cast<uint32_t>(longest) * 100 / CountsPerFrame);

    if (!WriteReport("RETRACE.TXT")) ExitProgram(3);
}
