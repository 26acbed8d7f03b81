#include "viewer/scroll.h"

#include "platform/platform.h"

// VGA CRT controller (colour I/O addresses): index at 0x3D4, data at 0x3D5. A word write to
// 0x3D4 puts the low byte (index) into the index register and the high byte into the data
// register in one go.
static constexpr uint16_t CrtcIndex = 0x3D4;
static constexpr uint8_t CrtcStartAddressHigh = 0x0C;
static constexpr uint8_t CrtcStartAddressLow = 0x0D;
// Preset row scan: bits 4-0 the scanline of the first row shown at the top; bits 6-5 byte
// panning, always 0 here.
static constexpr uint8_t CrtcPresetRowScan = 0x08;

// Input Status Register 1: bit 3 is 1 while the vertical retrace is in progress.
static constexpr uint16_t InputStatus1 = 0x3DA;
static constexpr uint8_t VerticalRetrace = 0x08;

static constexpr uint16_t CellsPerRow = 80;
static constexpr uint16_t ScanlinesPerRow = 16;

static void WriteCrtc(uint8_t index, uint8_t value) {
    PortOut16(CrtcIndex, static_cast<uint16_t>(index | (value << 8)));
}

// The CRT controller latches the start address at the beginning of the vertical retrace, so it
// is written while the picture is still being displayed; the preset row scan acts from the next
// frame's first scanline, so it is written during the retrace. Returning after the retrace has
// ended makes each call last one frame.
void SetScrollPos(uint16_t pos) {
    const uint16_t start = static_cast<uint16_t>((pos >> 4) * CellsPerRow);
    WriteCrtc(CrtcStartAddressHigh, static_cast<uint8_t>(start >> 8));
    WriteCrtc(CrtcStartAddressLow, static_cast<uint8_t>(start & 0xFF));
    while ((PortIn8(InputStatus1) & VerticalRetrace) == 0) {
    }
    WriteCrtc(CrtcPresetRowScan, static_cast<uint8_t>(pos % ScanlinesPerRow));
    while ((PortIn8(InputStatus1) & VerticalRetrace) != 0) {
    }
}
