// The player's lifetime: its three operations (install, start, stop), and what gives the machine
// back at the program's end. The rest of the player (the chip, the timer, the sequencer) is called
// from here and from the timer interrupt, never the other way round.
#include "player/player.h"

#include "platform/platform.h"
#include "player/module.h"
#include "player/opl.h"
#include "player/state.h"
#include "player/timer.h"

static constexpr uint8_t TimerVector = 0x08;

void InstallPlayer() {
    if (Player.Installed == 1) return;
    OplDetect();  // interrupts still enabled: it waits 80 ms
    DisableInterrupts();
    Player.OldTimerVector = GetInterruptVector(TimerVector);
    Player.SavedExitHook = GetExitHook();
    SetExitHook(PlayerExitHook);
    SetInterruptVector(TimerVector, InterruptEntry(TimerInterrupt));
    Player.Installed = 1;
    Player.TimerFast = 0;
    EnableInterrupts();
}

void UninstallPlayer() {
    if (Player.Installed == 0) return;
    DisableInterrupts();
    SetInterruptVector(TimerVector, Player.OldTimerVector);
    if (Player.TimerFast == 1) ResetTimerRate();
    EnableInterrupts();
    Player.Installed = 0;
}

// Run by the program's end, which has made no hook current before calling this one.
void PlayerExitHook() {
    SetExitHook(Player.SavedExitHook);  // let the chain go on with the hook before ours
    StopModule();
    UninstallPlayer();
}

static bool HasSignature(const uint8_t* module) {
    return module[0] == 'K' && module[1] == 'O' && module[2] == 'V' && module[3] == ' ';
}

uint8_t StartModule(const uint8_t* module) {
    if (Player.OplPresent == 0) return StartNoOpl;
    if (Player.Installed == 0) return StartNotInstalled;
    StopModule();

    OplWrite(0x01, 0x20);  // waveform select enable, so the instruments' 0xE0 registers act
    OplWrite(0x08, 0x00);  // composite sine-wave mode off, note select 0
    OplWrite(0xBD, 0x00);  // rhythm off, tremolo and vibrato at their lower depths

    Player.ModuleBase = module;
    if (!HasSignature(module)) return StartBadSignature;
    if (module[ModuleVersionOffset] != ModuleVersion) return StartBadVersion;

    const uint8_t flags = module[ModuleFlagsOffset];
    Player.Speed = flags & FlagsSpeedMask;
    if ((flags & FlagsNormalRate) == 0) {
        Player.FastTimerWanted = 1;
        if (Player.TimerFast != 1) {
            DisableInterrupts();
            Player.TimerFast = 1;
            SetTimerRate(50);
            EnableInterrupts();
        }
    } else {
        Player.FastTimerWanted = 0;
        if (Player.TimerFast != 0) {
            DisableInterrupts();
            Player.TimerFast = 0;
            ResetTimerRate();
            EnableInterrupts();
        }
    }

    uint16_t p = ModuleHeaderSize;
    if (flags & FlagsDescription) {
        while (ModuleByte(p) != 0) ++p;
        ++p;
    }

    for (;;) {
        const uint8_t n = ModuleByte(p);
        ++p;
        if (n == 0) break;
        // A number above 31 has no table entry: such a definition is passed over.
        if (n <= MaxInstrument) Player.InstrumentTable[n] = p;
        p = static_cast<uint16_t>(p + InstrumentRecordSize);
    }

    Player.OrderCount = ModuleByte(p);
    ++p;
    Player.OrderListOffset = p;
    Player.PatternTableOffset = static_cast<uint16_t>(Player.OrderListOffset + Player.OrderCount);

    const uint8_t first = ModuleByte(Player.OrderListOffset);
    Player.PatternPtr = ModuleWord(static_cast<uint16_t>(Player.PatternTableOffset + 2 * first));
    Player.OrderPos = 0;
    Player.TickCountdown = 0;
    Player.CurrentLine = 0;

    // Every field above is in memory before the timer interrupt can see Playing = 1.
    CompilerBarrier();
    Player.Playing = 1;
    return StartStarted;
}

void StopModule() {
    Player.Playing = 0;
    // The interrupt sees Playing = 0 before the reset's first write to the chip's ports.
    CompilerBarrier();
    OplReset();
}
