/*
 * Draws a 30-cell bar over its own line on standard error, only when standard error is a terminal.
 */
#include "app/frontend/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kov {

Progress::Progress(double total) : total_(total), on_(isatty(STDERR_FILENO)) {}

void Progress::Show(double seconds) {
    if (!on_ || seconds < next_) return;
    next_ = seconds + 1;
    const int width = 30;
    // At 45 s of a 90 s total, 15 of 30 cells fill; past the total the bar stays full.
    const int filled = static_cast<int>(width * std::min(1.0, seconds / total_));
    std::fprintf(stderr, "\rrendering [%.*s%*s] %5.1f s", filled, "##############################",
                 width - filled, "", seconds);
}

void Progress::Done() {
    if (on_) std::fprintf(stderr, "\r%*s\r", 60, "");
}

}  // namespace kov
