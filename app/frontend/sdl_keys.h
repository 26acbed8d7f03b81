// Keys from SDL as a PC keyboard sends them: scan codes set 1, which is what the keyboard
// controller delivers at port 0x60 with translation on (as the BIOS leaves it).
//
//   make   the key's code, 0x01-0x58, when it goes down (and again at each typematic repeat)
//   break  the code with bit 7 set (code | 0x80) when it comes up
//   grey keys of the 101-key keyboard (the cursor pad, the right Ctrl and Alt, keypad Enter and /)
//          send the prefix byte 0xE0 before each make and each break: Up is E0 48 / E0 C8, while
//          keypad 8, which shares code 0x48, is 48 / C8
//
// Typematic: the keyboard repeats the make of the key pressed last while it is held, first after
// the delay and then at the rate the keyboard is set to; at power-on those are 500 ms and 10.9
// characters per second. Releasing that key stops the repeat (another key still held does not
// start repeating); pressing another key moves the repeat to it.
#ifndef KOV_APP_FRONTEND_SDL_KEYS_H
#define KOV_APP_FRONTEND_SDL_KEYS_H

#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kov {

struct PcKey {
    std::uint8_t code;  // set 1 make code
    bool extended;      // sent after an 0xE0 prefix
    bool operator==(const PcKey&) const = default;
};

// The PC key at SDL's (position-based) scan code; none for keys a PC keyboard does not have here.
std::optional<PcKey> PcKeyOf(SDL_Scancode scancode);

void AppendMake(PcKey key, std::vector<std::uint8_t>& bytes);
void AppendBreak(PcKey key, std::vector<std::uint8_t>& bytes);

// The keyboard's side of held keys: make and break codes as keys go down and up, and the repeats
// of the key pressed last, from key-down state and the time alone.
class Typematic {
  public:
    static constexpr double Delay = 0.5;            // seconds before the first repeat
    static constexpr double Interval = 1.0 / 10.9;  // seconds between repeats (~92 ms)

    // Key `key` went down at `now` (seconds): its make code. A key already held is ignored.
    void Press(PcKey key, double now, std::vector<std::uint8_t>& bytes);
    // Key `key` came up: its break code. A key not held is ignored.
    void Release(PcKey key, std::vector<std::uint8_t>& bytes);
    // The repeats due by `now`, each a make code of the repeating key.
    void Repeat(double now, std::vector<std::uint8_t>& bytes);
    // Every held key comes up (the window lost the keyboard, so its releases would not arrive).
    void ReleaseAll(std::vector<std::uint8_t>& bytes);

  private:
    std::vector<PcKey> held_;
    std::optional<PcKey> repeating_;
    double next_repeat_ = 0;
};

}  // namespace kov

#endif
