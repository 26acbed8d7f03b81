#include "app/frontend/terminal_keys.h"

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
        case TerminalKey::Esc:
            break;
    }
    return 0x01;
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

std::optional<TerminalKey> KeyOfSequence(const std::string& s) {
    if (s == "\x1b[A" || s == "\x1bOA") return TerminalKey::Up;
    if (s == "\x1b[B" || s == "\x1bOB") return TerminalKey::Down;
    return std::nullopt;
}

}  // namespace

void TerminalKeyParser::Feed(const std::string& bytes, double now, std::vector<TerminalKey>& keys) {
    for (const char c : bytes) {
        if (c == Esc) {
            // A new ESC while one waits: the waiting one was the Esc key (or a sequence cut off).
            if (pending_ == "\x1b") keys.push_back(TerminalKey::Esc);
            pending_ = c;
            pending_since_ = now;
            continue;
        }
        if (pending_.empty()) continue;  // plain typing is no key of the viewer's
        pending_ += c;
        if (SequenceComplete(pending_)) {
            if (const auto key = KeyOfSequence(pending_)) keys.push_back(*key);
            pending_.clear();
        } else if (pending_.size() > 32) {
            pending_.clear();  // no sequence of interest is this long
        }
    }
}

void TerminalKeyParser::Expire(double now, std::vector<TerminalKey>& keys) {
    if (pending_ == "\x1b" && now - pending_since_ >= EscTimeout) {
        keys.push_back(TerminalKey::Esc);
        pending_.clear();
    }
}

void KeyHold::Key(TerminalKey key, double now, std::vector<std::uint8_t>& codes) {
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
    if (held_ && now > deadline_) Release(codes);
}

void KeyHold::Release(std::vector<std::uint8_t>& codes) {
    if (!held_) return;
    codes.push_back(GreyPrefix);
    codes.push_back(MakeCode(*held_) | BreakBit);
    held_.reset();
}

}  // namespace kov
