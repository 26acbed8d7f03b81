// The end of one pass of a song, watched between the player's timer ticks.
#ifndef KOV_APP_SESSION_PASS_WATCH_H
#define KOV_APP_SESSION_PASS_WATCH_H

#include <cstdint>
#include <set>

namespace kov {

// Watches the player between timer interrupts for the end of one pass of the song. Before each
// tick it looks at what the previous tick did: a tick that read a line (TickCountdown was 0)
// moved to the next order position when it ended the pattern (CurrentLine back at 0) or took a
// pattern break (which sets the countdown to Speed rather than Speed - 1). Made after StartModule.
class PassWatch {
  public:
    PassWatch();

    // True when the coming tick would read the first line at a position already played.
    bool BeforeTick();

  private:
    std::set<std::uint16_t> played_;
    bool line_due_ = false;
    bool revisiting_ = false;
};

}  // namespace kov

#endif
