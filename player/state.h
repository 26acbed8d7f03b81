// PlayerState: the one record that holds every variable of the module player.
//
// A single static instance, `Player`, lives for the whole run. The foreground operations and the
// timer interrupt work on it alike; no operation takes it as an argument. At program start every
// field is 0 (it sits in zeroed static storage); the constants and tables are separate, below.
//
// Sharing with the timer interrupt. The compiler sees the foreground and the interrupt as
// unrelated code, so what one writes for the other is made visible explicitly:
// - `Playing` and `TimerFast`, the flags the interrupt decides by and the foreground changes
//   while the interrupt runs, are volatile: each store to them is made, at its place.
// - The module position fields are written by StartModule while `Playing` is 0; a compiler
//   barrier before `Playing = 1` puts them in memory first, and one after `Playing = 0` keeps
//   StopModule's chip reset from starting before the interrupt can see the 0.
// - `TimerDivisor`, `ChainAccumulator`, `OldTimerVector` and the vector itself change only
//   between DisableInterrupts and EnableInterrupts, which are compiler barriers too.
#ifndef KOV_PLAYER_STATE_H
#define KOV_PLAYER_STATE_H

#include <stdint.h>

#include "platform/platform.h"

// ---- Constants and tables ----------------------------------------------------------------------

// OPL2 index/status port; the data port is OplPort + 1.
constexpr uint16_t OplPort = 0x388;

// For channel c, the modulator's register in the 0x20 group. The carrier's is 3 higher; the
// 0x40, 0x60, 0x80 and 0xE0 groups lie 0x20, 0x40, 0x60 and 0xC0 above the 0x20 group.
constexpr uint8_t OperatorOffsets[9] = {0x20, 0x21, 0x22, 0x28, 0x29, 0x2A, 0x30, 0x31, 0x32};

// F-numbers of notes 1..12 (C# up to the C an octave higher) within one block:
// round(343 * 2^(k/12)). Note 12 is exactly twice 343.
constexpr uint16_t NoteFreqTable[12] = {0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5,
                                        0x202, 0x220, 0x241, 0x263, 0x287, 0x2AE};

// Scale applied to every channel volume; 64 is full.
constexpr uint8_t MasterVolume = 64;

// The StartModule result.
constexpr uint8_t StartStarted = 0;
constexpr uint8_t StartNoOpl = 1;
constexpr uint8_t StartNotInstalled = 2;
constexpr uint8_t StartBadSignature = 3;
constexpr uint8_t StartBadVersion = 4;

// ---- The record --------------------------------------------------------------------------------

struct ChannelState {
    uint8_t VolumeShadow;      // last value written to the carrier's 0x40-group register
    uint8_t FreqLowShadow;     // last value written to 0xA0 + channel (F-number bits 7-0)
    uint8_t KeyBlockShadow;    // last value written to 0xB0 + channel (key-on, block, F-num 9-8)
    uint8_t TonePortaSpeed;    // LinearPitch step per tick, read as signed when applied
    uint16_t TonePortaTarget;  // LinearPitch that tone portamento moves towards
    uint8_t TonePortaActive;   // tone portamento runs on this line
    int8_t PitchSlide;         // LinearPitch change per tick (effects 1 and 2)
    int8_t VolumeSlide;        // volume change per tick; positive makes the channel quieter
};

struct PlayerState {
    // Flags: 0 = false, 1 = true.
    uint8_t Installed;
    volatile uint8_t Playing;
    uint8_t OplPresent;
    uint8_t FastTimerWanted;
    volatile uint8_t TimerFast;

    // Timer bookkeeping.
    uint16_t TimerDivisor;      // counter 0 divisor programmed by SetTimerRate
    uint16_t ChainAccumulator;  // grows by TimerDivisor per interrupt; a wrap = one 18.2 Hz period
    FarPtr OldTimerVector;      // the interrupt 0x08 handler in force before InstallPlayer
    ExitHook SavedExitHook;     // the termination hook current before InstallPlayer

    // Module position. Every offset is a 16-bit byte offset from ModuleBase.
    const uint8_t* ModuleBase;
    uint16_t InstrumentTable[32];  // indexed 1..31 by instrument number; 0 = no such instrument
    uint8_t Speed;                 // ticks per line
    uint8_t TickCountdown;         // ticks still to wait before the next line is read
    uint16_t OrderCount;
    uint16_t OrderListOffset;
    uint16_t OrderPos;
    uint16_t PatternTableOffset;
    uint16_t PatternPtr;  // next unread line record of the current pattern; 0 = no more lines
    uint8_t CurrentLine;  // line now due, 0..63

    ChannelState Channels[9];
};

extern PlayerState Player;

#endif
