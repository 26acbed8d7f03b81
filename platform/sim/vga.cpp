/*
 * Derives port reads from machine time alone, because the beam position is the time modulo one
 * frame. Beam replays the retrace-start latches and the frame starts in time order, handing each
 * frame to the listener with the start address latched during the previous frame's retrace.
 */
#include "platform/sim/vga.h"

namespace sim {

bool Vga::InVerticalRetrace(Ticks now) {
    const Ticks line = (now % VgaTiming::FrameTicks) / VgaTiming::LineTicks;
    return line >= VgaTiming::RetraceStartLine && line < VgaTiming::RetraceEndLine;
}

std::uint8_t Vga::Read(std::uint16_t port, Ticks now) const {
    switch (port) {
        case InputStatus1Port: {
            const Ticks in_frame = now % VgaTiming::FrameTicks;
            const Ticks line = in_frame / VgaTiming::LineTicks;
            // Maps the tick within the line to one of 900 dots. For example, tick 364 gives 364 *
            // 900 / 455 = 720, the first blanked dot.
            const Ticks dot =
                (in_frame % VgaTiming::LineTicks) * VgaTiming::DotsPerLine / VgaTiming::LineTicks;
            const bool blank = line >= VgaTiming::DisplayedLines || dot >= VgaTiming::DisplayedDots;
            return static_cast<std::uint8_t>((InVerticalRetrace(now) ? 0x08 : 0x00) |
                                             (blank ? 0x01 : 0x00));
        }
        case CrtcIndexPort:
            return index_;
        case CrtcDataPort:
            return crtc(index_);
        default:
            return 0xFF;
    }
}

void Vga::Beam(Ticks now) {
    while (next_event_ <= now) {
        // Handles whichever event comes first, so the start address captured at a retrace start is
        // the one the following frame announces.
        if (next_latch_ < next_frame_) {
            latched_start_ = start_address();
            next_latch_ += VgaTiming::FrameTicks;
        } else {
            const VgaFrame frame{next_frame_ / VgaTiming::FrameTicks, next_frame_, latched_start_,
                                 preset_row_scan()};
            next_frame_ += VgaTiming::FrameTicks;
            if (frame_listener_) frame_listener_(frame);
        }
        next_event_ = next_latch_ < next_frame_ ? next_latch_ : next_frame_;
    }
}

void Vga::Write(std::uint16_t port, std::uint8_t value) {
    if (port == CrtcIndexPort) {
        index_ = value;
    } else if (port == CrtcDataPort) {
        set_crtc(index_, value);
    }
}

}  // namespace sim
