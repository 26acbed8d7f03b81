#include "app/frontend/terminal.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(const ScreenLook& look)
    : session_("the terminal front-end", true),
      look_(look),
      mode_(ColourModeFor(std::getenv("COLORTERM"))) {}

TerminalFrontEnd::~TerminalFrontEnd() = default;

void TerminalFrontEnd::ShowFrame(const LiveFrame& frame) {
    if (frame.text_changed || text_.empty())
        text_.assign(frame.text_memory.begin(), frame.text_memory.end());
    if (session_.TakeResize()) {
        const TerminalSize size = session_.Size({columns_, rows_});
        columns_ = size.columns;
        rows_ = size.rows;
        shown_.reset();
    }
    const ScreenGrid grid = ComposeScreen(text_, frame.start_address, frame.preset_row_scan,
                                          frame.number, look_, frame.blink_enabled);
    session_.Write(DrawScreen(shown_ ? &*shown_ : nullptr, grid, mode_, columns_, rows_));
    shown_ = grid;
}

void TerminalFrontEnd::TakeKeys(std::vector<std::uint8_t>& bytes) {
    const std::string input = session_.ReadInput();
    const double now = Seconds();
    keys_.clear();
    parser_.Feed(input, now, keys_);
    parser_.Expire(now, keys_);
    // A release that is overdue comes before the keys read now, which may press the key again.
    if (parser_.release_events_offered() && !session_.release_events_pushed()) {
        session_.PushReleaseEvents();
        hold_.UseReleaseEvents();
    }
    hold_.Expire(now, bytes);
    for (const TerminalKeyEvent& key : keys_) {
        // Under the kitty protocol Ctrl+C is a key sequence: it ends the program as SIGINT does.
        if (key.key == TerminalKey::Interrupt) raise(SIGINT);
        hold_.Key(key, now, bytes);
    }
}

}  // namespace kov
