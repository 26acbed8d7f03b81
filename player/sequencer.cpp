#include "player/sequencer.h"

#include "player/effects.h"
#include "player/module.h"
#include "player/state.h"

// Offset just past the channel entries of the line record at `record`.
static uint16_t SkipLineRecord(uint16_t record) {
    uint16_t e = static_cast<uint16_t>(record + 1);
    for (;;) {
        const uint8_t channelByte = ModuleByte(e);
        e = static_cast<uint16_t>(e + ChannelEntryLength(ModuleByte(static_cast<uint16_t>(e + 2))));
        if (channelByte & LastEntryFlag) return e;
    }
}

// Plays the channel entries of the line record at PatternPtr in stored order. Returns the
// pattern-break target of the entry that requested one (the rest of the line is then not played),
// or NoPatternBreak after the entry with the last-entry flag, having moved PatternPtr on.
static uint8_t PlayLine() {
    const uint16_t record = Player.PatternPtr;
    uint16_t e = static_cast<uint16_t>(record + 1);
    for (;;) {
        const uint8_t channelByte = ModuleByte(e);
        const uint8_t noteByte = ModuleByte(static_cast<uint16_t>(e + 1));
        const uint8_t instrumentEffect = ModuleByte(static_cast<uint16_t>(e + 2));
        const uint8_t length = ChannelEntryLength(instrumentEffect);
        const uint8_t parameter = length == 4 ? ModuleByte(static_cast<uint16_t>(e + 3)) : 0;
        const uint8_t channel = EntryChannel(channelByte);
        // There are nine channels; an entry for any other number is passed over.
        if (channel < ChannelCount) {
            const uint8_t target = PlayEvent(channel, noteByte, instrumentEffect, parameter);
            if (target != NoPatternBreak) return target;
        }
        e = static_cast<uint16_t>(e + length);
        if (channelByte & LastEntryFlag) break;
    }
    Player.PatternPtr = (ModuleByte(record) & LastLineFlag) ? 0 : e;
    return NoPatternBreak;
}

// Enters the new pattern at line `line`: PatternPtr moves to its first record whose line number
// is at least `line`, or to 0 when there is none.
static void SeekLine(uint8_t line) {
    while (Player.PatternPtr != 0) {
        const uint8_t lineByte = ModuleByte(Player.PatternPtr);
        if (LineNumber(lineByte) >= line) return;
        if (lineByte & LastLineFlag) {
            Player.PatternPtr = 0;
            return;
        }
        Player.PatternPtr = SkipLineRecord(Player.PatternPtr);
    }
}

void PlayerTick() {
    if (Player.Playing == 0) return;
    if (Player.TickCountdown != 0) {
        --Player.TickCountdown;
        ApplyTickEffects();
        return;
    }

    for (ChannelState& ch : Player.Channels) {
        ch.PitchSlide = 0;
        ch.VolumeSlide = 0;
        ch.TonePortaActive = 0;
    }

    uint8_t breakTo = NoPatternBreak;
    if (Player.PatternPtr != 0 && LineNumber(ModuleByte(Player.PatternPtr)) == Player.CurrentLine) {
        breakTo = PlayLine();
    }

    if (breakTo == NoPatternBreak) {
        Player.TickCountdown = static_cast<uint8_t>(Player.Speed - 1);  // Speed 0: 256 ticks
        if (++Player.CurrentLine == LinesPerPattern) {
            Player.CurrentLine = 0;
            AdvanceOrder();
        }
    } else {
        // The countdown is Speed, not Speed - 1: the target line comes Speed + 1 ticks later.
        Player.TickCountdown = Player.Speed;
        Player.CurrentLine = breakTo;
        if (AdvanceOrder()) SeekLine(breakTo);
    }
    ApplyTickEffects();
}

bool AdvanceOrder() {
    ++Player.OrderPos;
    if (Player.OrderPos >= Player.OrderCount) Player.OrderPos = 0;
    uint8_t entry = ModuleByte(static_cast<uint16_t>(Player.OrderListOffset + Player.OrderPos));
    while (entry & OrderJump) {
        Player.OrderPos = entry & 0x7F;
        entry = ModuleByte(static_cast<uint16_t>(Player.OrderListOffset + Player.OrderPos));
    }
    Player.PatternPtr = ModuleWord(static_cast<uint16_t>(Player.PatternTableOffset + 2 * entry));
    return Player.PatternPtr != 0;
}
