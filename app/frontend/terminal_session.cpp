#include "app/frontend/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
constexpr char PushReleaseFlags[] = "\x1b[>3u";
constexpr char PopReleaseFlags[] = "\x1b[<u";

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// The state the signal handlers and atexit restore from: written before `active` is set, read
// only while it is set.
struct termios saved_termios;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t release_flags_pushed = 0;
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
    if (release_flags_pushed) {
        release_flags_pushed = 0;
        WriteAll(STDOUT_FILENO, PopReleaseFlags, sizeof PopReleaseFlags - 1);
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

}  // namespace

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool StdioIsTerminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

TerminalSession::TerminalSession(const std::string& user, bool ask_release_events) {
    if (!StdioIsTerminal()) {
        throw io::Error(user + " needs a terminal on standard input and output");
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
    if (ask_release_events) WriteAll(STDOUT_FILENO, AskReleaseEvents, sizeof AskReleaseEvents - 1);
    resized = 1;
}

TerminalSession::~TerminalSession() {
    Restore();
    ReleaseSignals();
}

bool TerminalSession::TakeResize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

TerminalSize TerminalSession::Size(TerminalSize fallback) const {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        return {size.ws_col, size.ws_row};
    }
    return fallback;
}

std::string TerminalSession::ReadInput() {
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
    return input;
}

void TerminalSession::Write(std::string_view bytes) {
    if (!bytes.empty()) WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void TerminalSession::PushReleaseEvents() {
    if (release_flags_pushed) return;
    release_flags_pushed = 1;
    WriteAll(STDOUT_FILENO, PushReleaseFlags, sizeof PushReleaseFlags - 1);
}

bool TerminalSession::release_events_pushed() const {
    return release_flags_pushed != 0;
}

}  // namespace kov
