/*
 * Keeps the set of order positions played, starting with the one StartModule left, to spot the
 * first revisit.
 */
#include "app/session/pass_watch.h"

#include "player/state.h"

namespace kov {

PassWatch::PassWatch() : played_{Player.OrderPos} {}

bool PassWatch::BeforeTick() {
    if (line_due_ && (Player.CurrentLine == 0 || Player.TickCountdown == Player.Speed)) {
        if (!played_.insert(Player.OrderPos).second) revisiting_ = true;
    }
    line_due_ = Player.TickCountdown == 0;
    return revisiting_ && line_due_;
}

}  // namespace kov
