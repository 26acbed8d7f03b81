// Keys from SDL as a PC keyboard sends them: the scan code table and the typematic repeat.
#include "app/frontend/sdl_keys.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Make(SDL_Scancode s) {
    Bytes bytes;
    kov::AppendMake(*kov::PcKeyOf(s), bytes);
    return bytes;
}

Bytes Break(SDL_Scancode s) {
    Bytes bytes;
    kov::AppendBreak(*kov::PcKeyOf(s), bytes);
    return bytes;
}

// The grey keys come after 0xE0; their namesakes on the keypad, with the same code, do not.
TEST(SdlKeys, MakeAndBreakCodesOfSetOne) {
    struct Case {
        SDL_Scancode scancode;
        Bytes make;
        Bytes release;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},
        {SDL_SCANCODE_Q, {0x10}, {0x90}},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
        {SDL_SCANCODE_KP_2, {0x50}, {0xD0}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_F12, {0x58}, {0xD8}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kov::PcKeyOf(c.scancode).has_value()) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(Make(c.scancode), c.make) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(Break(c.scancode), c.release) << SDL_GetScancodeName(c.scancode);
    }
    EXPECT_FALSE(kov::PcKeyOf(SDL_SCANCODE_AUDIOPLAY).has_value());
}

const kov::PcKey Down = *kov::PcKeyOf(SDL_SCANCODE_DOWN);
const kov::PcKey Up = *kov::PcKeyOf(SDL_SCANCODE_UP);

// Held Down: the make at once, the first repeat after 500 ms, then one every 1/10.9 s, until the
// release, which stops the repeat.
TEST(SdlKeys, TypematicRepeatsTheHeldKeyAtTheDefaultDelayAndRate) {
    kov::Typematic keyboard;
    Bytes bytes;
    keyboard.Press(Down, 10.0, bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0x50}));

    bytes.clear();
    keyboard.Repeat(10.499, bytes);
    EXPECT_EQ(bytes, Bytes{}) << "no repeat before the delay";
    keyboard.Repeat(10.5, bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0x50})) << "the first repeat at the delay";

    bytes.clear();
    keyboard.Repeat(10.5 + 1.0 / 10.9 - 0.001, bytes);
    EXPECT_EQ(bytes, Bytes{});
    // One second past the first repeat: ten more at 10.9 per second.
    keyboard.Repeat(11.5, bytes);
    EXPECT_EQ(bytes.size(), 10u * 2);

    bytes.clear();
    keyboard.Release(Down, bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0xD0}));
    bytes.clear();
    keyboard.Repeat(20.0, bytes);
    EXPECT_EQ(bytes, Bytes{}) << "a released key does not repeat";
}

// The key pressed last repeats; releasing it stops the repeat though another key is still held;
// a second press of a held key, or a release of a key not held, sends nothing.
TEST(SdlKeys, TypematicRepeatsOnlyTheKeyPressedLast) {
    kov::Typematic keyboard;
    Bytes bytes;
    keyboard.Press(Down, 0.0, bytes);
    keyboard.Press(Up, 0.3, bytes);
    keyboard.Press(Up, 0.4, bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0x50, 0xE0, 0x48}));

    bytes.clear();
    keyboard.Repeat(0.79, bytes);
    EXPECT_EQ(bytes, Bytes{}) << "Up's delay counts from its own press";
    keyboard.Repeat(0.8, bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0x48}));

    bytes.clear();
    keyboard.Release(Up, bytes);
    keyboard.Repeat(5.0, bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0xC8})) << "Down, still held, does not take over the repeat";

    bytes.clear();
    keyboard.Release(Up, bytes);
    keyboard.ReleaseAll(bytes);
    EXPECT_EQ(bytes, (Bytes{0xE0, 0xD0}));
}

}  // namespace
