#include "app/frontend/terminal_keys.h"

#include <algorithm>

namespace kov {

namespace {

constexpr char Esc = 0x1B;
constexpr std::uint8_t GreyPrefix = 0xE0;
constexpr std::uint8_t BreakBit = 0x80;

std::uint8_t MakeCode(TerminalKey key) {
    switch (key) {
        case TerminalKey::Up:
            return 0x48;
        case TerminalKey::Down:
            return 0x50;
        default:
            break;
    }
    return 0x01;
}

bool ViewerKey(TerminalKey key) {
    return key == TerminalKey::Up || key == TerminalKey::Down || key == TerminalKey::Esc;
}

// The key a plain byte typed is, if any.
std::optional<TerminalKey> TypedKey(char c) {
    if (c == ' ') return TerminalKey::Space;
    if (c == 'q' || c == 'Q') return TerminalKey::Quit;
    return std::nullopt;
}

// The arrow an SS3 or CSI sequence's final byte names.
std::optional<TerminalKey> ArrowKey(char final_byte) {
    switch (final_byte) {
        case 'A':
            return TerminalKey::Up;
        case 'B':
            return TerminalKey::Down;
        case 'C':
            return TerminalKey::Right;
        case 'D':
            return TerminalKey::Left;
        default:
            return std::nullopt;
    }
}

// A control sequence ends with a byte in 0x40-0x7E after its parameters (ESC [ ...), an SS3
// sequence with the byte after ESC O.
bool SequenceComplete(const std::string& s) {
    if (s.size() < 2) return false;
    if (s[1] == 'O') return s.size() >= 3;
    if (s[1] != '[') return true;  // ESC and one other byte (Alt+key): nothing of ours
    const char last = s.back();
    return s.size() >= 3 && last >= 0x40 && last <= 0x7E;
}

// Kitty keyboard protocol: modifier bits (value - 1) of Shift 1, Alt 2, Ctrl 4, ..., Caps Lock 64,
// Num Lock 128; the locks do not make another key.
constexpr int CtrlBit = 4;
constexpr int LockBits = 64 | 128;
constexpr int KeyNumberEsc = 27;
constexpr int KeyNumberSpace = ' ';
constexpr int KeyNumberQ = 'q';
constexpr int KeyNumberC = 'c';
constexpr int EventRelease = 3;

// The fields of a control sequence's parameters "A:a;B:b;...", missing ones as `fallback`.
int Field(const std::string& params, int index, int sub, int fallback) {
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) {
        at = params.find(';', at);
        if (at == std::string::npos) return fallback;
        ++at;
    }
    const std::size_t end = std::min(params.find(';', at), params.size());
    for (int i = 0; i < sub; ++i) {
        at = params.find(':', at);
        if (at == std::string::npos || at >= end) return fallback;
        ++at;
    }
    if (at >= end || params[at] < '0' || params[at] > '9') return fallback;
    int value = 0;
    for (; at < end && params[at] >= '0' && params[at] <= '9'; ++at) {
        value = std::min(value * 10 + (params[at] - '0'), 0xFFFFF);  // no key number is larger
    }
    return value;
}

}  // namespace

void TerminalKeyParser::Sequence(std::vector<TerminalKeyEvent>& keys) {
    const std::string& s = pending_;
    if (s.size() == 3 && s[1] == 'O') {
        if (const auto arrow = ArrowKey(s[2])) keys.push_back({*arrow});
        return;
    }
    if (s.size() < 3 || s[1] != '[') return;
    const std::string params = s.substr(2, s.size() - 3);
    const char final_byte = s.back();
    if (!params.empty() && params[0] == '?') {
        if (final_byte == 'u') release_events_offered_ = true;  // the protocol's answer
        return;
    }
    for (const char c : params) {
        if ((c < '0' || c > '9') && c != ';' && c != ':') return;  // no key of ours
    }
    const int number = Field(params, 0, 0, 1);
    const int modifiers = (Field(params, 1, 0, 1) - 1) & ~LockBits;
    const bool released = Field(params, 1, 1, 1) == EventRelease;
    std::optional<TerminalKey> key;
    if (number == 1 && modifiers == 0) key = ArrowKey(final_byte);
    if (final_byte == 'u' && modifiers == 0) {
        if (number == KeyNumberEsc) key = TerminalKey::Esc;
        if (number == KeyNumberSpace) key = TerminalKey::Space;
        if (number == KeyNumberQ) key = TerminalKey::Quit;
    }
    if (final_byte == 'u' && number == KeyNumberC && modifiers == CtrlBit) {
        key = TerminalKey::Interrupt;
    }
    if (key) keys.push_back({*key, released});
}

void TerminalKeyParser::Feed(const std::string& bytes, double now,
                             std::vector<TerminalKeyEvent>& keys) {
    for (const char c : bytes) {
        if (c == Esc) {
            // A new ESC while one waits: the waiting one was the Esc key (or a sequence cut off).
            if (pending_ == "\x1b") keys.push_back({TerminalKey::Esc});
            pending_ = c;
            pending_since_ = now;
            continue;
        }
        if (pending_.empty()) {
            if (const auto key = TypedKey(c)) keys.push_back({*key});
            continue;
        }
        pending_ += c;
        if (SequenceComplete(pending_)) {
            Sequence(keys);
            pending_.clear();
        } else if (pending_.size() > 32) {
            pending_.clear();  // no sequence of interest is this long
        }
    }
}

void TerminalKeyParser::Expire(double now, std::vector<TerminalKeyEvent>& keys) {
    if (pending_ == "\x1b" && now - pending_since_ >= EscTimeout) {
        keys.push_back({TerminalKey::Esc});
        pending_.clear();
    }
}

void KeyHold::Key(const TerminalKeyEvent& event, double now, std::vector<std::uint8_t>& codes) {
    const TerminalKey key = event.key;
    if (!ViewerKey(key)) return;  // the front-end's to act on (Ctrl+C), or another's keys
    if (event.released) {
        if (held_ == key) Release(codes);
        return;
    }
    if (key == TerminalKey::Esc) {
        Release(codes);
        codes.push_back(MakeCode(key));
        codes.push_back(MakeCode(key) | BreakBit);
        return;
    }
    if (held_ == key) {  // a repeat: the key stays down
        deadline_ = now + RepeatInterval;
        return;
    }
    Release(codes);
    held_ = key;
    deadline_ = now + RepeatDelay;
    codes.push_back(GreyPrefix);
    codes.push_back(MakeCode(key));
}

void KeyHold::Expire(double now, std::vector<std::uint8_t>& codes) {
    if (held_ && !release_events_ && now > deadline_) Release(codes);
}

void KeyHold::Release(std::vector<std::uint8_t>& codes) {
    if (!held_) return;
    codes.push_back(GreyPrefix);
    codes.push_back(MakeCode(*held_) | BreakBit);
    held_.reset();
}

}  // namespace kov
