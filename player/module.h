// The KOV module format as the player reads it, and module start and stop.
//
// A module is one block of bytes, read in place; every position in it is a 16-bit offset from
// its first byte. Sections, each directly after the one before:
//
//   offset 0   signature, 16 bytes   "KOV by VELNORA!!"; only bytes 0-3, "KOV ", are tested
//   offset 16  version                0x10
//   offset 17  flags                  bits 4-0 initial Speed, bit 6 normal timer rate (else
//                                     50 ticks/s), bit 7 a description follows; bit 5 unused
//   offset 18  description            (bit 7 only) non-zero bytes closed by a 0 byte
//   instrument list                   { number 1..31, 11-byte record }*, closed by a 0 byte
//   order list                        count N (1..255), N entries: bit 7 = 0 pattern 0..31,
//                                     bit 7 = 1 jump to position bits 6-0
//   pattern offset table              32 little-endian words, 0 = pattern without line records
//   pattern data                      line records
//
// Line record:    line byte (bits 6-0 line 0..63, bit 7 last record of the pattern),
//                 then channel entries up to the one with the last-entry flag.
// Channel entry:  channel byte (bits 3-0 channel 0..8, bit 7 last entry of the line),
//                 note byte (bits 3-0 note: 0 none, 1..12 C#..C', 15 key off; bits 6-4 octave;
//                 bit 7 instrument bit 4), instrument/effect byte (bits 7-4 instrument bits 3-0,
//                 bits 3-0 effect), and an effect parameter only when the effect is not 0.
#ifndef KOV_PLAYER_MODULE_H
#define KOV_PLAYER_MODULE_H

#include <stdint.h>

// Every position in a module is a 16-bit offset from its first byte, so no byte the player reads
// lies at or beyond offset 65,536: that is the largest module there can be.
constexpr uint32_t MaxModuleSize = 65536;

constexpr uint16_t ModuleVersionOffset = 16;
constexpr uint16_t ModuleFlagsOffset = 17;
constexpr uint16_t ModuleHeaderSize = 18;
constexpr uint8_t ModuleVersion = 0x10;

constexpr uint8_t FlagsSpeedMask = 0x1F;
constexpr uint8_t FlagsNormalRate = 0x40;
constexpr uint8_t FlagsDescription = 0x80;

constexpr uint8_t InstrumentRecordSize = 11;
constexpr uint8_t MaxInstrument = 31;
constexpr uint8_t PatternCount = 32;
constexpr uint16_t PatternTableSize = 2 * PatternCount;

constexpr uint8_t OrderJump = 0x80;
constexpr uint8_t LastLineFlag = 0x80;
constexpr uint8_t LastEntryFlag = 0x80;
constexpr uint8_t LinesPerPattern = 64;
constexpr uint8_t ChannelCount = 9;

constexpr uint8_t NoteKeyOff = 15;

// Effect numbers (bits 3-0 of the instrument/effect byte). 4, 6-9, 0xB and 0xE do nothing.
constexpr uint8_t EffectNone = 0x0;
constexpr uint8_t EffectPitchSlideUp = 0x1;
constexpr uint8_t EffectPitchSlideDown = 0x2;
constexpr uint8_t EffectTonePorta = 0x3;
constexpr uint8_t EffectTonePortaVolumeSlide = 0x5;
constexpr uint8_t EffectVolumeSlide = 0xA;
constexpr uint8_t EffectSetVolume = 0xC;
constexpr uint8_t EffectPatternBreak = 0xD;
constexpr uint8_t EffectSetSpeed = 0xF;

// Channel entries are 3 bytes, or 4 with the effect parameter that every nonzero effect carries.
inline uint8_t ChannelEntryLength(uint8_t instrumentEffect) {
    return (instrumentEffect & 0x0F) != 0 ? 4 : 3;
}

// A line record's line number (bit 7 of its line byte is the last-line flag).
inline uint8_t LineNumber(uint8_t lineByte) {
    return lineByte & 0x7F;  // 64..127 are never reached
}

// The parts of a channel entry's bytes.
inline uint8_t EntryChannel(uint8_t channelByte) {
    return channelByte & 0x7F;  // 9..127 name no channel: the player passes such entries over
}
inline uint8_t EntryNote(uint8_t noteByte) {
    return noteByte & 0x0F;  // 0 none, 1..12 C# up to C', 15 key off
}
inline uint8_t EntryOctave(uint8_t noteByte) {
    return (noteByte >> 4) & 0x07;
}
inline uint8_t EntryEffect(uint8_t instrumentEffect) {
    return instrumentEffect & 0x0F;
}
// Notes 1..12 have an F-number; the others in a nonzero note byte key off.
inline bool IsNote(uint8_t note) {
    return note >= 1 && note <= 12;
}

// Instrument number of an entry: bit 7 of the note byte is its bit 4.
inline uint8_t EntryInstrument(uint8_t noteByte, uint8_t instrumentEffect) {
    return static_cast<uint8_t>(((noteByte >> 7) << 4) | (instrumentEffect >> 4));
}

// Reads of the module that plays, at 16-bit offsets from ModuleBase.
uint8_t ModuleByte(uint16_t offset);
uint16_t ModuleWord(uint16_t offset);

#endif
