#include "player/opl.h"

#include "platform/platform.h"
#include "player/state.h"

// The YM3812 needs time between accesses: about 3.3 us after the register number and about 23 us
// after a value (its internal clock is 3.58 MHz and it takes 12 resp. 84 of its cycles). The
// waits are counted in status-port reads, each of which is one ISA bus cycle, not measured in time.
// The reads go back to back: a loop around them would only add processor time, and these waits
// are most of the timer interrupt's (up to 125 writes in one tick, with interrupts disabled).
static void OplStatusWait(uint8_t reads) {
    PortIn8Repeat(OplPort, reads);
}

static void OplWriteWaiting(uint8_t reg, uint8_t value, uint8_t readsAfterValue) {
    PortOut8(OplPort, reg);
    OplStatusWait(6);
    PortOut8(OplPort + 1, value);
    OplStatusWait(readsAfterValue);
}

void OplWrite(uint8_t reg, uint8_t value) {
    OplWriteWaiting(reg, value, 22);
}

// Longer wait after the value; serves only the presence test.
void OplWriteSlow(uint8_t reg, uint8_t value) {
    OplWriteWaiting(reg, value, 35);
}

// Status byte: bit 7 interrupt request, bit 6 timer 1 expired, bit 5 timer 2 expired.
uint8_t OplReadStatus() {
    return PortIn8(OplPort);
}

// Rewrites every register from 0x20 to 0xF5, the used ones and the unused ones alike:
// operator and channel registers 0, every channel keyed off (0xB0-0xB8), rhythm off (0xBD),
// except the levels 0x43..0x54, which get 0x3F (silent). The bounds are 0x43 and 0x54 on purpose:
// the modulator levels of channels 0-2 (0x40-0x42) and channel 8's carrier level (0x55) get 0.
// Registers below 0x20 and the shadows are left alone.
void OplReset() {
    uint8_t reg = 0x20;
    for (; reg <= 0x42; ++reg) OplWrite(reg, 0x00);
    for (; reg <= 0x54; ++reg) OplWrite(reg, 0x3F);
    for (; reg <= 0xF5; ++reg) OplWrite(reg, 0x00);
}

// Register 0x04, timer control: bit 7 resets the status flags (the other bits are then ignored),
// bit 6 masks timer 1, bit 5 masks timer 2, bit 0 starts timer 1. Register 0x02 is timer 1's
// preset; it counts up in 80 us steps and expires on overflow past 0xFF.
void OplDetect() {
    OplWriteSlow(0x04, 0x60);  // mask both timers
    OplWriteSlow(0x04, 0x80);  // clear the flags
    const uint8_t first = OplReadStatus();
    OplWriteSlow(0x02, 0xFF);  // timer 1 expires after one step
    OplWriteSlow(0x04, 0x21);  // start timer 1, timer 2 masked
    DelayMs(80);
    const uint8_t second = OplReadStatus();
    OplWriteSlow(0x04, 0x60);
    OplWriteSlow(0x04, 0x80);
    // Bits 4-0 of the status are not defined; an absent chip's port reads 0xFF.
    Player.OplPresent = ((first & 0xE0) == 0x00 && (second & 0xE0) == 0xC0) ? 1 : 0;
    if (Player.OplPresent) OplReset();
}

// Register 0xB0 + c: bit 5 key-on, bits 4-2 block, bits 1-0 F-number bits 9-8.
// Register 0xA0 + c: F-number bits 7-0.
uint16_t GetChannelPitch(uint8_t channel) {
    const ChannelState& ch = Player.Channels[channel];
    const uint16_t fnum =
        static_cast<uint16_t>((ch.KeyBlockShadow & 0x03) * 256 + ch.FreqLowShadow);
    const uint16_t block = (ch.KeyBlockShadow >> 2) & 0x07;
    return static_cast<uint16_t>(block * 344 + fnum - 342);
}

// Bits 7-5 of the key/block byte keep the shadow's value; the quotient is not limited, so pitches
// of 2,752 and above also reach the key-on bit (and bits 6-7) through bits 3-5 of the quotient.
void SetChannelPitch(uint8_t channel, uint16_t pitch) {
    ChannelState& ch = Player.Channels[channel];
    const uint16_t q = pitch / 344;
    const uint16_t fnum = static_cast<uint16_t>(pitch % 344 + 342);
    const uint8_t keyBlock =
        static_cast<uint8_t>((ch.KeyBlockShadow & 0xE0) | ((q * 4) & 0xFF) | (fnum >> 8));
    ch.KeyBlockShadow = keyBlock;
    OplWrite(static_cast<uint8_t>(0xB0 + channel), keyBlock);
    ch.FreqLowShadow = static_cast<uint8_t>(fnum & 0xFF);
    OplWrite(static_cast<uint8_t>(0xA0 + channel), ch.FreqLowShadow);
}

// Carrier level, 0x40 group: bits 7-6 key-scale level, bits 5-0 attenuation (0 loudest, 63
// silent). Only the carrier is written; the modulator's level stays as the instrument set it.
void SetChannelVolume(uint8_t channel, uint8_t volume) {
    ChannelState& ch = Player.Channels[channel];
    uint16_t v = static_cast<uint16_t>(MasterVolume * volume) >> 6;
    if (v >= 64) v = 63;
    const uint8_t level = static_cast<uint8_t>((ch.VolumeShadow & 0xC0) | (v ^ 0x3F));
    ch.VolumeShadow = level;
    OplWrite(static_cast<uint8_t>(OperatorOffsets[channel] + 0x23), level);
}

void RefreshChannelVolume(uint8_t channel) {
    SetChannelVolume(channel, (Player.Channels[channel].VolumeShadow & 0x3F) ^ 0x3F);
}
