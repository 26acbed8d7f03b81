#include "app/frontend/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/io/error.h"

namespace kov {

namespace {

// Alternate screen on, cursor hidden, line wrap off; and back: colours reset, wrap on, cursor
// shown, main screen back.
constexpr char Enter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char Leave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// The kitty keyboard protocol: the question whether the terminal has it, pushing the flags
// 1 (disambiguate) + 2 (report press, repeat and release), and popping them again.
constexpr char AskReleaseEvents[] = "\x1b[?u";
constexpr char PushReleaseEvents[] = "\x1b[>3u";
constexpr char PopReleaseEvents[] = "\x1b[<u";

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// The state the signal handlers and atexit restore from: written before `active` is set, read
// only while it is set.
struct termios saved_termios;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t release_events_pushed = 0;
struct sigaction previous[NSIG];
bool atexit_registered = false;

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write and tcsetattr only.
void Restore() {
    if (!active) return;
    active = 0;
    if (release_events_pushed) {
        release_events_pushed = 0;
        WriteAll(STDOUT_FILENO, PopReleaseEvents, sizeof PopReleaseEvents - 1);
    }
    WriteAll(STDOUT_FILENO, Leave, sizeof Leave - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

extern "C" void RestoreAtExit() {
    Restore();
}

extern "C" void RestoreAndPassOn(int sig) {
    Restore();
    // The signal stays blocked while this handler runs; with the earlier action back in place it
    // is delivered to that as soon as this handler returns.
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

extern "C" void NoteResize(int) {
    resized = 1;
}

void CatchSignals() {
    for (const int sig : EndSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        previous[sig] = old;
        struct sigaction action {};
        action.sa_handler = RestoreAndPassOn;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    struct sigaction winch {};
    winch.sa_handler = NoteResize;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, nullptr);
}

void ReleaseSignals() {
    for (const int sig : EndSignals) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == RestoreAndPassOn) {
            sigaction(sig, &previous[sig], nullptr);
        }
    }
    signal(SIGWINCH, SIG_DFL);
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

TerminalFrontEnd::TerminalFrontEnd(const ScreenLook& look)
    : look_(look), mode_(ColourModeFor(std::getenv("COLORTERM"))) {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
        throw io::Error("the terminal front-end needs a terminal on standard input and output");
    }
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
        throw io::Error(std::string("cannot read the terminal's settings: ") +
                        std::strerror(errno));
    }
    struct termios raw = saved_termios;
    // Bytes as they come, no echo, no translation; signals from Ctrl+C and Ctrl+\ still come.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;  // reads return at once with what is there
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // a stopped process would leave the terminal raw
    CatchSignals();
    if (!atexit_registered) atexit_registered = std::atexit(RestoreAtExit) == 0;
    active = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        const int error = errno;
        active = 0;
        ReleaseSignals();
        throw io::Error(std::string("cannot set the terminal to raw mode: ") +
                        std::strerror(error));
    }
    WriteAll(STDOUT_FILENO, Enter, sizeof Enter - 1);
    WriteAll(STDOUT_FILENO, AskReleaseEvents, sizeof AskReleaseEvents - 1);
    resized = 1;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    Restore();
    ReleaseSignals();
}

void TerminalFrontEnd::ShowFrame(const LiveFrame& frame) {
    if (frame.text_changed || text_.empty())
        text_.assign(frame.text_memory.begin(), frame.text_memory.end());
    if (resized) {
        resized = 0;
        struct winsize size {};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns_ = size.ws_col;
            rows_ = size.ws_row;
        }
        shown_.reset();
    }
    const ScreenGrid grid =
        ComposeScreen(text_, frame.start_address, frame.preset_row_scan, frame.number, look_);
    const std::string out = DrawScreen(shown_ ? &*shown_ : nullptr, grid, mode_, columns_, rows_);
    if (!out.empty()) WriteAll(STDOUT_FILENO, out.data(), out.size());
    shown_ = grid;
}

void TerminalFrontEnd::TakeKeys(std::vector<std::uint8_t>& bytes) {
    std::string input;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            input.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    const double now = Seconds();
    keys_.clear();
    parser_.Feed(input, now, keys_);
    parser_.Expire(now, keys_);
    // A release that is overdue comes before the keys read now, which may press the key again.
    if (parser_.release_events_offered() && !release_events_pushed) {
        release_events_pushed = 1;
        WriteAll(STDOUT_FILENO, PushReleaseEvents, sizeof PushReleaseEvents - 1);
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
