// A terminal taken over by a full-screen front-end, and given back on every way out.
//
// While a session exists the terminal is in raw mode (no echo, bytes as they come; Ctrl+C still
// raises SIGINT and Ctrl+\ SIGQUIT, Ctrl+Z is switched off), on its alternate screen, with the
// cursor hidden and line wrap off. Every way out puts the terminal back as it was: the destructor
// (the normal end, and an exception unwinding past it), exit() (atexit), and the signals that end
// the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and the crashes SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), whose handlers restore the terminal and then pass the signal on to what was there
// before (the default action, or the handler that removes temporary files). SIGWINCH is noted for
// the front-end to draw afresh. The kitty keyboard protocol's flags, when pushed, are popped again.
//
// The state the signal handlers restore from is the process's own: one session at a time.
#ifndef KOV_APP_FRONTEND_TERMINAL_SESSION_H
#define KOV_APP_FRONTEND_TERMINAL_SESSION_H

#include <string>
#include <string_view>

namespace kov {

// Whether standard output is a terminal.
bool StdoutIsTerminal();
// Whether standard input and standard output are both terminals.
bool StdioIsTerminal();

struct TerminalSize {
    int columns;
    int rows;
};

class TerminalSession {
  public:
    // Takes over the terminal on standard input and output; with `ask_release_events` it asks
    // whether the terminal has the kitty keyboard protocol (the answer comes as input). Throws
    // io::Error when either is not a terminal or it cannot be set up; `user` names the front-end
    // in the message.
    TerminalSession(const std::string& user, bool ask_release_events);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Whether the terminal has changed size since the last call (true at the first call): what
    // it shows is then unknown.
    bool TakeResize();
    // The terminal's size, or `fallback` when it cannot be learnt.
    TerminalSize Size(TerminalSize fallback) const;
    // What has been typed since the last call (never waits).
    std::string ReadInput();
    void Write(std::string_view bytes);
    // Pushes the kitty keyboard protocol's flags 1 (disambiguate) + 2 (report press, repeat and
    // release); once, whatever the number of calls.
    void PushReleaseEvents();
    bool release_events_pushed() const;
};

}  // namespace kov

#endif
