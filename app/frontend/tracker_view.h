// The tracker view of a live play in a terminal: what plays (position, line, time, each channel's
// cell and level) drawn as text, and the listener's keys: Space pauses and resumes, Left and Right
// go to the previous and next order position, q or Esc quits.
//
// The terminal is taken over by a TerminalSession while the view exists (and given back on every
// end). The view is drawn at most DrawHz times a second, and then only the lines that changed;
// a resized terminal is drawn afresh.
#ifndef KOV_APP_FRONTEND_TRACKER_VIEW_H
#define KOV_APP_FRONTEND_TRACKER_VIEW_H

#include <deque>
#include <string>
#include <vector>

#include "app/frontend/terminal_keys.h"
#include "app/frontend/terminal_session.h"
#include "app/session/live_play.h"

namespace kov {

class TrackerView : public PlayControl {
  public:
    static constexpr double DrawHz = 30;

    // Takes over the terminal on standard input and output (throws io::Error when either is not
    // a terminal); `title` names the module played.
    explicit TrackerView(std::string title);

    Action Poll(const LivePlayState& state) override;

  private:
    void Draw(const LivePlayState& state);

    TerminalSession session_;
    std::string title_;
    TerminalKeyParser parser_;
    std::vector<TerminalKeyEvent> keys_;
    std::deque<Action> actions_;      // asked for and not yet handed out
    std::vector<std::string> shown_;  // the lines the terminal shows
    bool afresh_ = true;              // what the terminal shows is unknown: erase, draw all
    int rows_ = 24;
    double drawn_at_ = -1;  // seconds, steady clock
    bool paused_shown_ = false;
};

}  // namespace kov

#endif
