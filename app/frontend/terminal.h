// The terminal front-end: the viewer's screen drawn in a terminal, its keys read from it.
//
// While it exists the terminal is taken over by a TerminalSession (raw mode, alternate screen,
// given back on every way out). SIGWINCH redraws the whole screen at the next frame. Where the
// terminal has the kitty keyboard protocol, it is used for the keys' releases (and switched off
// again at the end).
#ifndef KOV_APP_FRONTEND_TERMINAL_H
#define KOV_APP_FRONTEND_TERMINAL_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/frontend/terminal_keys.h"
#include "app/frontend/terminal_screen.h"
#include "app/frontend/terminal_session.h"
#include "app/session/live_run.h"

namespace kov {

class TerminalFrontEnd : public LiveFrontEnd {
  public:
    // Takes over the terminal on standard input and output. Throws io::Error when either is not a
    // terminal or cannot be set up.
    explicit TerminalFrontEnd(const ScreenLook& look);
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void ShowFrame(const LiveFrame& frame) override;
    void TakeKeys(std::vector<std::uint8_t>& bytes) override;

  private:
    TerminalSession session_;
    ScreenLook look_;
    ColourMode mode_;
    std::vector<std::uint8_t> text_;
    std::optional<ScreenGrid> shown_;  // what the terminal shows; none: unknown, redraw all
    int columns_ = ScreenColumns;
    int rows_ = ScreenRows;
    TerminalKeyParser parser_;
    KeyHold hold_;
    std::vector<TerminalKeyEvent> keys_;
};

}  // namespace kov

#endif
