// Keys from a terminal as a PC keyboard sends them.
//
// A terminal sends bytes, not key presses and releases: an arrow key is an escape sequence
// (ESC [ A, B, C, D for Up, Down, Right, Left, or ESC O A ... in application cursor mode), Esc a
// lone ESC byte, Space and q their own bytes, and a held key is the same again at the terminal's
// typematic rate. TerminalKeyParser turns
// the bytes into keys; KeyHold decides when a key counts as released and turns both into PC scan
// codes (set 1): the arrows are grey cursor-pad keys, so each of their codes comes after an 0xE0
// prefix, as a PC's keyboard controller delivers them; Up makes 0x48 and breaks 0xC8, Down 0x50
// and 0xD0, Esc 0x01 and 0x81.
//
// Where the terminal offers it, the kitty keyboard protocol reports releases themselves. The
// front-end asks with CSI ? u (the terminal's answer, CSI ? FLAGS u, says it has the protocol) and
// then pushes the flags 1 (disambiguate: Esc becomes CSI 27 u) and 2 (report event types):
// a key is CSI NUMBER ; MODIFIERS : EVENT FINAL, with event 1 press, 2 repeat, 3 release, and
// the arrows as CSI 1 ; ... A, B, C and D. Ctrl+C then also comes as a sequence (CSI 99 ; 5 u)
// instead of raising SIGINT in the terminal driver; the repeats and releases of Space and q as
// CSI 32 ; 1 : EVENT u and CSI 113 ; 1 : EVENT u.
//
// The viewer's keys are Up, Down and Esc; a live play's are Space, Left, Right, q and Esc.
#ifndef KOV_APP_FRONTEND_TERMINAL_KEYS_H
#define KOV_APP_FRONTEND_TERMINAL_KEYS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kov {

enum class TerminalKey { Up, Down, Left, Right, Space, Quit, Esc, Interrupt };

struct TerminalKeyEvent {
    TerminalKey key;
    bool released = false;  // only from the kitty keyboard protocol
    bool operator==(const TerminalKeyEvent&) const = default;
};

// Bytes to keys. A lone ESC is told from the start of a sequence by time: when nothing follows it
// within EscTimeout, it was the Esc key. Bytes of sequences that name no key here are dropped, and
// so is other typing. Quit is q or Q.
class TerminalKeyParser {
  public:
    static constexpr double EscTimeout = 0.05;  // seconds

    // Takes the bytes read at time `now` (seconds) and appends the keys they complete.
    void Feed(const std::string& bytes, double now, std::vector<TerminalKeyEvent>& keys);
    // Appends Esc when a lone ESC has waited EscTimeout by `now`.
    void Expire(double now, std::vector<TerminalKeyEvent>& keys);
    // Whether the terminal has answered that it has the kitty keyboard protocol.
    bool release_events_offered() const { return release_events_offered_; }

  private:
    void Sequence(std::vector<TerminalKeyEvent>& keys);

    bool release_events_offered_ = false;
    std::string pending_;  // an unfinished escape sequence, from its ESC
    double pending_since_ = 0;
};

// The release rule. A key counts as held while its repeats keep coming, and as released when a
// repeat is overdue: the first repeat may take the terminal's repeat delay, later ones its repeat
// interval, each with a margin. A terminal repeats only the key pressed last, so another key
// releases the one held. Esc is pressed and released at once: it is never held. Keys that are not
// the viewer's (Up, Down, Esc) are no PC keys here: they cause nothing and release nothing.
class KeyHold {
  public:
    static constexpr double RepeatDelay = 0.5;     // before the first repeat, seconds
    static constexpr double RepeatInterval = 0.1;  // between later repeats (typically 30-40 ms)

    // A key read at time `now`: appends the scan codes it causes.
    void Key(const TerminalKeyEvent& key, double now, std::vector<std::uint8_t>& codes);
    // Appends the break codes of a held key whose repeat is overdue at `now` (unless the terminal
    // reports releases).
    void Expire(double now, std::vector<std::uint8_t>& codes);
    // From now on releases come as events, and a held key stays held until its release.
    void UseReleaseEvents() { release_events_ = true; }
    std::optional<TerminalKey> held() const { return held_; }

  private:
    void Release(std::vector<std::uint8_t>& codes);

    std::optional<TerminalKey> held_;
    bool release_events_ = false;
    double deadline_ = 0;  // released when no repeat has come by then
};

}  // namespace kov

#endif
