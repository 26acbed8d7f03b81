/*
 * Runs the terminal side of the tracker view on each Poll: it reads pending input, queues key
 * presses as play actions in order, and redraws when needed. Draw rebuilds every line from the
 * state but writes only those that differ from shown_. When afresh_ is set (at start and after a
 * resize), it instead erases the screen and writes everything. Each Poll hands out at most one
 * queued action, so keys read together come out over successive polls.
 */
#include "app/frontend/tracker_view.h"

#include <chrono>
#include <utility>

#include "app/frontend/tracker_text.h"

namespace kov {

namespace {

// Cursor to row r (from 1), column 1; colours reset and the rest of the row erased after a line;
// the whole screen erased.
std::string MoveTo(std::size_t row) {
    // The row is counted from 0 here and from 1 by the terminal, so row 0 moves to 1;1.
    return "\x1b[" + std::to_string(row + 1) + ";1H";
}
constexpr char EndOfLine[] = "\x1b[0m\x1b[K";
constexpr char EraseScreen[] = "\x1b[0m\x1b[2J";

// Steady-clock seconds; only differences and the parser's timing use it, so the epoch does not
// matter.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PlayControl::Action ActionFor(TerminalKey key) {
    switch (key) {
        case TerminalKey::Space:
            return PlayControl::Action::TogglePause;
        case TerminalKey::Left:
            return PlayControl::Action::Previous;
        case TerminalKey::Right:
            return PlayControl::Action::Next;
        case TerminalKey::Quit:
        case TerminalKey::Esc:
            return PlayControl::Action::Quit;
        default:
            return PlayControl::Action::None;
    }
}

}  // namespace

TrackerView::TrackerView(std::string title)
    : session_("the tracker view", false), title_(std::move(title)) {}

PlayControl::Action TrackerView::Poll(const LivePlayState& state) {
    const double now = Seconds();
    keys_.clear();
    parser_.Feed(session_.ReadInput(), now, keys_);
    parser_.Expire(now, keys_);
    for (const TerminalKeyEvent& key : keys_) {
        const Action action = ActionFor(key.key);
        // Releases and keys without an action are dropped; presses are queued so none is lost
        // while Poll returns one at a time.
        if (!key.released && action != Action::None) actions_.push_back(action);
    }
    if (session_.TakeResize()) {
        // Only the row count is kept; lines past it are not drawn.
        rows_ = session_.Size({80, rows_}).rows;
        afresh_ = true;
    }
    // A change of pause, or a terminal to draw afresh, is shown at once; the rest at DrawHz.
    if (afresh_ || state.paused != paused_shown_ || now - drawn_at_ >= 1 / DrawHz) {
        Draw(state);
        drawn_at_ = now;
    }
    if (actions_.empty()) return Action::None;
    const Action action = actions_.front();
    actions_.pop_front();
    return action;
}

void TrackerView::Draw(const LivePlayState& state) {
    const std::vector<std::string> lines = TrackerLines(state, title_);
    std::string out = afresh_ ? EraseScreen : "";
    // New rows start as empty strings, so any nonempty line there differs and is written.
    shown_.resize(lines.size());
    // Lines past the terminal's height are skipped and keep their old entry in shown_.
    for (std::size_t row = 0; row < lines.size() && row < static_cast<std::size_t>(rows_); ++row) {
        if (!afresh_ && lines[row] == shown_[row]) continue;
        out += MoveTo(row) + lines[row] + EndOfLine;
        shown_[row] = lines[row];
    }
    afresh_ = false;
    // Recorded so that Poll redraws at once when the pause state next changes.
    paused_shown_ = state.paused;
    session_.Write(out);
}

}  // namespace kov
