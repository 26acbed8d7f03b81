// What one tick of a module costs on the slowest PC the DOS program is made for.
//
// The timer interrupt runs with interrupts off, and everything the player does in a tick happens
// inside it. A tick that takes the whole timer period finds the next request pending when it
// returns: the foreground never runs again and the PC hangs. A tick that takes most of it leaves
// the viewer too little of the processor to follow the retrace and read the keyboard. A tick costs
// time in two ways:
//   - the OPL2's writes on the bus: 30 port accesses each (register number, 6 status reads, value,
//     22 status reads), one ISA bus cycle apiece, whatever the processor;
//   - the processor's own work: the interrupt's entry and exit, every channel entry of the line it
//     reads (played or passed over), every line record a pattern break's search passes over, every
//     jump of the order list it follows, and the instructions around each OPL2 write.
//
// The heaviest tick of a module is a line tick (the tick that reads a line record): between lines
// only running slides write, at most 5 writes a channel.
#ifndef KOV_FORMAT_TICK_COST_H
#define KOV_FORMAT_TICK_COST_H

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kov {

// The slowest PC the program runs on: an 80386SX at 16 MHz (the slowest 386 there was) with an
// 8 MHz ISA bus. It runs about 3 million of the player's instructions a second (its register and
// memory instructions take 2 to 7 clocks, its jumps and calls 7 to 10, over a 16-bit bus).
// DOSBox at `cycles=fixed 3000` stands for it: its normal core counts one cycle an instruction and
// charges about a microsecond for every port access.
constexpr double InstructionMicroseconds = 1.0 / 3.0;
constexpr const char* SlowestMachine = "a 16 MHz 386SX";
// One ISA bus cycle: 14 cycles of the PC's 14.31818 MHz crystal.
constexpr double PortAccessMicroseconds = 14 / 14.31818;
constexpr unsigned OplWriteAccesses = 30;

// The player's instructions for each step of a tick, as the DOS program is built: counted in the
// disassembly of VIEWER.COM (-Os) and of its -O2 and -O3 builds, the most of the three, rounded up.
//   TickInstructions        the interrupt's entry stub (saving and restoring every register),
//                           TimerInterrupt, PlayerTick and ApplyTickEffects over nine channels with
//                           no slide running, and the BIOS's own handler on the ticks passed on to
//                           it (a few hundred in all)
//   EntryInstructions       one channel entry of the line read: its bytes, its length, the
//                           channel test, the last-entry test; an entry for channel 9..15 costs
//                           this alone (25 to 28 at -Os, 21 to 27 at -O3)
//   PlayedInstructions      PlayEvent for a played entry beyond its writes: the note's pitch, the
//                           volume's arithmetic, the effect's switch (about 100)
//   WriteInstructions       the instructions around one OPL2 write: the call and its arguments,
//                           the two string reads' set-up, the return; for an instrument's record
//                           also the byte's fetch (25 to 40)
//   RecordInstructions      one line record a pattern break's search looks at (about 14)
//   PassedEntryInstructions one channel entry of a record the search passes over (9)
//   JumpInstructions        one jump of the order list followed, and the move to the next pattern
constexpr unsigned TickInstructions = 600;
constexpr unsigned EntryInstructions = 30;
constexpr unsigned PlayedInstructions = 120;
constexpr unsigned WriteInstructions = 40;
constexpr unsigned RecordInstructions = 15;
constexpr unsigned PassedEntryInstructions = 12;
constexpr unsigned JumpInstructions = 12;

// The share of the timer's period a tick may take: half. The other half stays the program's, so
// its frame loop still sees a vertical retrace at least every other frame and reads the keyboard
// there: the picture glides (with a step of two lines where a retrace was missed) and Esc is
// honoured, even when every tick is a heavy line tick (Speed 1).
constexpr double TickShareOfPeriod = 0.5;

// The timer's period: 23,861 or 65,536 cycles of its 1,193,182 Hz clock (50 ticks a second, or
// the normal 18.2).
constexpr double TimerPeriodMicroseconds(bool normal_rate) {
    return (normal_rate ? 65536.0 : 23861.0) / 1.193182;
}
constexpr double TickBudgetMicroseconds(bool normal_rate) {
    return TimerPeriodMicroseconds(normal_rate) * TickShareOfPeriod;
}

// The work of one tick, counted in the steps above.
struct TickWork {
    std::size_t writes = 0;          // OPL2 writes
    std::size_t entries = 0;         // channel entries of the line read, played or passed over
    std::size_t played = 0;          // of those, the ones handed to PlayEvent
    std::size_t records = 0;         // line records a pattern break's search looks at
    std::size_t passed_entries = 0;  // channel entries of the records it passes over
    std::size_t jumps = 0;           // order-list jumps followed
    bool advances = false;           // the tick moves on to the next order entry

    TickWork& operator+=(const TickWork& other);
};

// The time `work` takes on the slowest PC, a tick's fixed cost included.
double TickMicroseconds(const TickWork& work);

// What the line record at `record` (its line byte) does when it is played: its entries up to and
// including one that breaks the pattern, the writes they make, and at the tick's end the writes of
// the slides they start. `defined` holds the instrument numbers the module defines (loading one is
// 11 writes). The record must lie wholly within `module` (the structural check has seen to that).
struct LineWalk {
    TickWork work;
    int break_to = -1;  // the pattern-break target line, or -1 for none
};
LineWalk WalkLine(std::span<const std::uint8_t> module, std::size_t record,
                  const std::bitset<32>& defined);

// The OPL2 writes of the tick that plays the line record at `record`.
inline std::size_t LineTickWrites(std::span<const std::uint8_t> module, std::size_t record,
                                  const std::bitset<32>& defined) {
    return WalkLine(module, record, defined).work.writes;
}

// What a pattern break's search costs in the pattern whose first line record is at `first`, for
// each target line 0..63: the records it looks at, up to the first whose line number is at least
// the target or that ends the pattern, and the channel entries of those it passes over. `first` 0
// is a pattern without records, where there is nothing to search. The pattern's records must lie
// wholly within `module`. One pass over the pattern for all 64 targets.
std::array<TickWork, 64> SearchWorks(std::span<const std::uint8_t> module, std::size_t first);

}  // namespace kov

#endif
