// VGA in 80x25 colour text mode (mode 3): text memory, the CRT controller, and the beam.
//
//   memory B800:0000-B800:7FFF  text memory: 16,384 cells of (character, attribute)
//   port 0x3D4  CRT controller index      port 0x3D5  data of the register selected
//               (a word write to 0x3D4 is index and data at once)
//   port 0x3DA  Input Status Register 1: bit 3 vertical retrace in progress,
//               bit 0 display disabled (horizontal or vertical blanking)
//
// CRT controller registers used here: 0x08 preset row scan (bits 4-0), 0x0A cursor start
// (bit 5 cursor off), 0x0B cursor end, 0x0C/0x0D start address high/low (in cells),
// 0x0E/0x0F cursor location.
//
// Attribute controller register 0x10, Attribute Mode Control: bit 3 Blink Enable (set by mode 3:
// attribute bit 7 blinks; cleared: it selects the bright backgrounds 8-15), bit 2 Line Graphics
// Enable (set by mode 3: characters 0xC0-0xDF extend into the ninth dot). Only the BIOS (video
// function 0x10) writes it here; ports 0x3C0/0x3C1 are not modelled.
//
// Timing of mode 3: a 28.322 MHz dot clock, 9-dot character clocks, 100 of them per line
// (900 dots, 31.47 kHz), 449 lines per frame (70.09 Hz), of which lines 0-399 are displayed.
// The vertical retrace runs from line 412 to the end of line 413 (Vertical Retrace Start 0x19C,
// End 0x0E in its low four bits). In master-clock units a line is 900 * 14.31818 / 28.322 = 455.
// The start address is latched at the start of the vertical retrace; the preset row scan is
// used from the next frame's first line. So a frame shows the start address that was in the
// register when the previous frame's retrace began, and the preset row scan that is in it when
// the frame's own first line begins: a program that writes the start address during the display
// and the preset row scan during the retrace (as a smooth scroll must) moves both in one step.
// Each frame's start is an event (VgaFrame) with those two values: what a monitor would show.
#ifndef KOV_PLATFORM_SIM_VGA_H
#define KOV_PLATFORM_SIM_VGA_H

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/sim/clock.h"

namespace sim {

struct VgaTiming {
    static constexpr Ticks LineTicks = 455;
    static constexpr Ticks LinesPerFrame = 449;
    static constexpr Ticks FrameTicks = LineTicks * LinesPerFrame;
    static constexpr Ticks RetraceStartLine = 412;
    static constexpr Ticks RetraceEndLine = 414;
    static constexpr Ticks DisplayedLines = 400;
    static constexpr Ticks DotsPerLine = 900;
    static constexpr Ticks DisplayedDots = 720;

    // Start and end of frame f's vertical retrace (frames counted from time 0).
    static constexpr Ticks RetraceStart(std::uint64_t f) {
        return f * FrameTicks + RetraceStartLine * LineTicks;
    }
    static constexpr Ticks RetraceEnd(std::uint64_t f) {
        return f * FrameTicks + RetraceEndLine * LineTicks;
    }
};

// A frame as the VGA displays it, announced when its first line begins.
struct VgaFrame {
    std::uint64_t number;          // frames counted from time 0
    Ticks time;                    // the start of its first line
    std::uint16_t start_address;   // latched at the start of the previous frame's retrace
    std::uint8_t preset_row_scan;  // as the register holds it at the frame's first line
};

class Vga {
  public:
    static constexpr std::uint32_t TextMemoryAddress = 0xB8000;
    static constexpr std::uint32_t TextMemorySize = 0x8000;
    static constexpr std::uint16_t CrtcIndexPort = 0x3D4;
    static constexpr std::uint16_t CrtcDataPort = 0x3D5;
    static constexpr std::uint16_t InputStatus1Port = 0x3DA;

    std::uint8_t Read(std::uint16_t port, Ticks now) const;
    void Write(std::uint16_t port, std::uint8_t value);

    std::uint8_t crtc(std::uint8_t index) const { return crtc_[index % crtc_.size()]; }
    void set_crtc(std::uint8_t index, std::uint8_t value) { crtc_[index % crtc_.size()] = value; }
    std::uint16_t start_address() const {
        return static_cast<std::uint16_t>(crtc_[0x0C] << 8 | crtc_[0x0D]);
    }
    std::uint8_t preset_row_scan() const { return crtc_[0x08] & 0x1F; }

    static bool InVerticalRetrace(Ticks now);

    static constexpr std::uint8_t ModeControlBlinkEnable = 0x08;
    std::uint8_t attribute_mode_control() const { return attribute_mode_control_; }
    void set_attribute_mode_control(std::uint8_t value) { attribute_mode_control_ = value; }
    bool blink_enabled() const { return (attribute_mode_control_ & ModeControlBlinkEnable) != 0; }

    // Moves the beam on to `now`: latches the start address at each retrace start passed and
    // announces each frame begun. The machine calls it whenever its clock moves.
    void Advance(Ticks now) {
        if (now >= next_event_) Beam(now);
    }
    void set_frame_listener(std::function<void(const VgaFrame&)> f) {
        frame_listener_ = std::move(f);
    }

    // Whether text memory was written since the last call (for picture captures).
    void TextWritten() { text_written_ = true; }
    bool take_text_written() { return std::exchange(text_written_, false); }

  private:
    void Beam(Ticks now);

    Ticks next_latch_ = VgaTiming::RetraceStart(0);
    Ticks next_frame_ = VgaTiming::FrameTicks;
    Ticks next_event_ = VgaTiming::RetraceStart(0);
    std::uint16_t latched_start_ = 0;
    std::function<void(const VgaFrame&)> frame_listener_;
    std::uint8_t index_ = 0;
    std::array<std::uint8_t, 0x19> crtc_{};
    std::uint8_t attribute_mode_control_ = 0x0C;  // mode 3's, which the BIOS set at power-on
    bool text_written_ = true;
};

}  // namespace sim

#endif
