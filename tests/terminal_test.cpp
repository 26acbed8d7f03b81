// The terminal front-end's pure parts (keys, the window in whole rows, colours, drawing only what
// changed) and the session's real-time run, paced by a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/frontend/terminal_keys.h"
#include "app/frontend/terminal_screen.h"
#include "app/session/live_run.h"
#include "app/session/module_render.h"
#include "format/cp437.h"
#include "platform/sim/clock.h"
#include "platform/sim/vga.h"
#include "viewer_fixture.h"

namespace kovtest {
namespace {

using kov::KeyHold;
using kov::TerminalKey;
using kov::TerminalKeyEvent;
using kov::TerminalKeyParser;
using Codes = std::vector<std::uint8_t>;

// Maps every one of the 256 character codes to its CP437 Unicode glyph and takes the text-mode
// palette, so the screen tests see the same glyphs and colours the front-end uses.
kov::ScreenLook Look() {
    kov::ScreenLook look;
    for (int code = 0; code < 256; ++code) {
        look.glyphs[code] = kovdata::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    }
    look.palette = kov::TextPalette();
    return look;
}

// ---- bytes to keys -----------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    // Each read is fed with its own time, which is how a sequence split over reads and a lone ESC
    // are told apart.
    std::vector<std::pair<std::string, double>> reads;  // bytes and the time they were read
    // The time handed to Expire after the last read. A lone ESC read at 0 comes out as Esc only
    // from 0.05 on: 0.049 gives nothing.
    double expire_at;
    std::vector<TerminalKeyEvent> keys;
    // Set only by the case whose bytes hold the protocol's answer, "\x1b[?3u".
    bool release_events_offered = false;
};

// Each case runs its reads through one parser in order, flushes it with Expire and compares the
// events. In a TerminalKeyEvent a second field of true marks a release, as the kitty cases with
// event type 3 show. Sequences the parser does not know (Alt+x, modified arrows, function keys)
// yield nothing at all.
TEST(TerminalKeys, BytesBecomeKeys) {
    const TerminalKeyEvent up{TerminalKey::Up}, down{TerminalKey::Down}, esc{TerminalKey::Esc};
    const ParseCase cases[] = {
        {"CSI up", {{"\x1b[A", 0}}, 0, {up}},
        {"CSI down", {{"\x1b[B", 0}}, 0, {down}},
        {"SS3 up and down", {{"\x1bOA\x1bOB", 0}}, 0, {up, down}},
        {"repeats in one read", {{"\x1b[B\x1b[B\x1b[B", 0}}, 0, {down, down, down}},
        {"a sequence split over reads", {{"\x1b", 0}, {"[", 0.01}, {"B", 0.02}}, 0.2, {down}},
        {"a lone ESC before its timeout", {{"\x1b", 0}}, 0.049, {}},
        {"a lone ESC after its timeout", {{"\x1b", 0}}, 0.05, {esc}},
        {"ESC followed by a sequence", {{"\x1b\x1b[A", 0}}, 1, {esc, up}},
        {"other keys and sequences", {{"x\x1b[1;5A\x1b[15~\x1b[1;5C", 0}}, 1, {}},
        {"a live play's keys: Space, q, the arrows left and right",
         {{" qQ\x1b[D\x1b[C\x1bOD\x1bOC", 0}},
         1,
         {{TerminalKey::Space},
          {TerminalKey::Quit},
          {TerminalKey::Quit},
          {TerminalKey::Left},
          {TerminalKey::Right},
          {TerminalKey::Left},
          {TerminalKey::Right}}},
        {"Alt+key", {{"\x1bx", 0}}, 1, {}},
        // The kitty keyboard protocol: its answer, and keys with their event types.
        {"the protocol's answer", {{"\x1b[?3u\x1b[?62;22c", 0}}, 1, {}, true},
        {"press, repeat and release",
         {{"\x1b[A\x1b[1;1:2A\x1b[1;1:3A\x1b[1;1:1B", 0}},
         1,
         {{TerminalKey::Up}, {TerminalKey::Up}, {TerminalKey::Up, true}, {TerminalKey::Down}}},
        {"Esc as a key sequence",
         {{"\x1b[27u\x1b[27;1:3u", 0}},
         1,
         {{TerminalKey::Esc}, {TerminalKey::Esc, true}}},
        {"Num Lock does not make another key",
         {{"\x1b[1;129:3B", 0}},
         1,
         {{TerminalKey::Down, true}}},
        {"Ctrl+C", {{"\x1b[99;5u", 0}}, 1, {{TerminalKey::Interrupt}}},
        {"Space and q released, Right repeated",
         {{"\x1b[32;1:3u\x1b[113;1:3u\x1b[1;1:2C", 0}},
         1,
         {{TerminalKey::Space, true}, {TerminalKey::Quit, true}, {TerminalKey::Right}}},
        {"other modified keys", {{"\x1b[99u\x1b[27;3u\x1b[1;2:3A", 0}}, 1, {}},
        {"a key number that would wrap to Esc's", {{"\x1b[4294967323u", 0}}, 1, {}},
    };
    // A fresh parser per case, so a pending ESC or a half-read sequence cannot carry into the next
    // case.
    for (const ParseCase& c : cases) {
        TerminalKeyParser parser;
        std::vector<TerminalKeyEvent> keys;
        for (const auto& [bytes, time] : c.reads) parser.Feed(bytes, time, keys);
        // In the split case Expire runs at 0.2, long after the ESC at 0, and must not add an Esc,
        // because "[" and "B" completed the sequence.
        parser.Expire(c.expire_at, keys);
        EXPECT_EQ(keys, c.keys) << c.name;
        // Only the protocol's answer turns this on. Key events that carry event types do not.
        EXPECT_EQ(parser.release_events_offered(), c.release_events_offered) << c.name;
    }
}

// ---- the release rule --------------------------------------------------------------------------

struct HoldStep {
    double time;
    std::optional<TerminalKeyEvent> key;  // none: only the expiry check
    // PC scan codes. A break is its make code with bit 7 set: Down 0xE0 0x50 and 0xE0 0xD0, Up
    // 0xE0 0x48 and 0xE0 0xC8, Esc 0x01 and 0x81.
    Codes codes;                          // what the step sends
};

struct HoldCase {
    const char* name;
    std::vector<HoldStep> steps;
    // With this set, KeyHold ignores the repeat timing and breaks a key only on its release event.
    // A release for a key that is not held sends nothing.
    bool release_events = false;  // the terminal reports releases (kitty keyboard protocol)
};

// Traced from the cases: a lone press is still held at 0.5 and broken by 0.51. Repeats at 0.52 and
// 0.55 keep it held at 0.65 and let it go at 0.66. An early repeat at 0.4 with nothing after it is
// broken by 0.55.
TEST(TerminalKeys, AKeyIsHeldWhileItsRepeatsComeAndReleasedWhenOneIsOverdue) {
    const TerminalKeyEvent down{TerminalKey::Down};
    const TerminalKeyEvent up{TerminalKey::Up};
    const TerminalKeyEvent esc{TerminalKey::Esc};
    const HoldCase cases[] = {
        {"a single press lasts the repeat delay",
         {{0, down, {0xE0, 0x50}},
          {0.45, {}, {}},
          {0.5, {}, {}},
          {0.51, {}, {0xE0, 0xD0}},
          {0.6, {}, {}}}},
        {"the first repeat after the delay, then at the repeat rate",
         {{0, down, {0xE0, 0x50}},
          {0.48, down, {}},
          {0.51, {}, {}},
          {0.52, down, {}},
          {0.55, down, {}},
          {0.65, {}, {}},
          {0.66, {}, {0xE0, 0xD0}}}},
        {"a repeat late by more than the interval releases, the next press makes again",
         {{0, down, {0xE0, 0x50}},
          {0.4, down, {}},
          {0.55, {}, {0xE0, 0xD0}},
          {0.56, down, {0xE0, 0x50}}}},
        {"another key releases the held one first",
         {{0, down, {0xE0, 0x50}}, {0.2, up, {0xE0, 0xD0, 0xE0, 0x48}}, {0.8, {}, {0xE0, 0xC8}}}},
        {"Esc is pressed and released at once, and releases a held arrow",
         {{0, up, {0xE0, 0x48}}, {0.1, esc, {0xE0, 0xC8, 0x01, 0x81}}, {2, {}, {}}}},
        {"with release events a key is held until its release, however long",
         {{0, down, {0xE0, 0x50}},
          {5, {}, {}},
          {5.1, TerminalKeyEvent{TerminalKey::Up, true}, {}},
          {5.2, TerminalKeyEvent{TerminalKey::Down, true}, {0xE0, 0xD0}},
          {5.3, TerminalKeyEvent{TerminalKey::Esc, true}, {}}},
         true},
        {"Ctrl+C is no PC key", {{0, TerminalKeyEvent{TerminalKey::Interrupt}, {}}}},
        {"a live play's keys are no PC keys and leave a held arrow held",
         {{0, down, {0xE0, 0x50}},
          {0.1, TerminalKeyEvent{TerminalKey::Space}, {}},
          {0.2, TerminalKeyEvent{TerminalKey::Right}, {}},
          {0.3, TerminalKeyEvent{TerminalKey::Quit}, {}},
          {0.45, down, {}},
          {0.5, {}, {}}}},
    };
    for (const HoldCase& c : cases) {
        KeyHold hold;
        // Must come before the first Key, as the live run switches once the parser reports that
        // release events are offered.
        if (c.release_events) hold.UseReleaseEvents();
        for (const HoldStep& s : c.steps) {
            Codes codes;
            // Expire runs before Key in every step. An overdue break therefore lands in the codes
            // ahead of anything the step's key adds.
            hold.Expire(s.time, codes);
            // Steps without a key only test expiry. Keys that are no PC key (Interrupt, Space,
            // Quit, Left, Right) add no codes and leave a held arrow alone.
            if (s.key) hold.Key(*s.key, s.time, codes);
            EXPECT_EQ(codes, s.codes) << c.name << ", at " << s.time;
        }
    }
}

// ---- the screen ---------------------------------------------------------------------------------

TEST(TerminalScreen, TheWindowShowsARowOnceItsTopScanlineIsOnScreen) {
    // A start address and preset row scan give the cell shown at the window's top left. A row
    // whose top scanline has scrolled off is skipped: 0 with scan 1 gives 80, 7600 with scan 2
    // gives 7680.
    struct Case {
        std::uint16_t start_address;
        std::uint8_t preset_row_scan;
        std::uint32_t first_cell;
    } const cases[] = {
        {0, 0, 0},         {0, 1, 80},      {0, 15, 80},
        {80, 0, 80},       {7600, 2, 7680},  // at the viewer's last position rows 96-120
        {16320, 0, 16320}, {16320, 5, 16},   // the window wraps to the start of text memory
    };
    // The last case wraps: 16320 plus one row of 80 is 16400, shown as cell 16.
    for (const Case& c : cases) {
        EXPECT_EQ(kov::WindowFirstCell(c.start_address, c.preset_row_scan), c.first_cell)
            << c.start_address << "/" << int{c.preset_row_scan};
    }
}

// Rows 0 to 99 of 80 cells hold the fixture's picture. Each cell is two bytes, character then
// attribute, so a row is 160 bytes. Everything past row 99 stays zero.
std::vector<std::uint8_t> FixtureTextMemory() {
    std::vector<std::uint8_t> memory(sim::Vga::TextMemorySize, 0);
    for (int r = 0; r < 100; ++r) {
        for (int c = 0; c < 80; ++c) {
            memory[160 * r + 2 * c] = FixtureChar(r, c);
            memory[160 * r + 2 * c + 1] = FixtureAttribute(r, c);
        }
    }
    return memory;
}

// The arguments are text memory, start address, preset row scan, frame number and look. The grid
// is 80 by 25 cells, laid out by rows.
TEST(TerminalScreen, CellsAreTheCharacterSetsGlyphsInThePalettesColours) {
    const kov::ScreenLook look = Look();
    auto memory = FixtureTextMemory();
    memory[0] = 0xC9;  // box drawing: double down and right
    memory[1] = 0x1E;  // yellow on blue
    // Start 80 with scan 3 skips the partly hidden row 1, so the window begins at cell 160, row 2.
    const kov::ScreenGrid grid = kov::ComposeScreen(memory, 80, 3, 0, look);  // rows 2-26
    EXPECT_EQ(grid[0].glyph, U'C');
    EXPECT_EQ(grid[79].glyph, U'\u2500');  // 0xC4
    // The foreground is the palette entry of the attribute's low four bits.
    EXPECT_EQ(grid[0].fg, look.palette[FixtureAttribute(2, 0) & 0x0F]);
    EXPECT_EQ(grid[24 * 80].glyph, U'A');  // row 26
    const kov::ScreenGrid top = kov::ComposeScreen(memory, 0, 0, 0, look);
    EXPECT_EQ(top[0].glyph, U'\u2554');
    // Attribute 0x1E is background 1 and foreground 0xE, which the palette gives as 0x0000AA and
    // 0xFFFF55.
    EXPECT_EQ(top[0].fg, 0xFFFF55u);
    EXPECT_EQ(top[0].bg, 0x0000AAu);
    // Below the picture: code 0 on attribute 0, a blank black cell.
    const kov::ScreenGrid below = kov::ComposeScreen(memory, 100 * 80, 0, 0, look);
    EXPECT_EQ(below[0], (kov::ScreenCell{U' ', 0, 0}));
}

// The blink phase repeats every 32 frames: frames 0 to 15 and 32 to 47 show the glyph, frames 16
// to 31 and 48 on hide it.
TEST(TerminalScreen, BlinkingForegroundsShowSixteenFramesAndHideSixteen) {
    const kov::ScreenLook look = Look();
    auto memory = FixtureTextMemory();
    // Bit 7 is blink, the background is 4 and the foreground 0xF.
    memory[1] = 0x80 | 0x4F;  // blinking white on red
    for (std::uint64_t frame : {0, 15, 32, 47}) {
        const kov::ScreenGrid grid = kov::ComposeScreen(memory, 0, 0, frame, look);
        // With blink on, bit 7 does not brighten the background: it stays 0xAA0000.
        EXPECT_EQ(grid[0], (kov::ScreenCell{U'A', 0xFFFFFF, 0xAA0000})) << frame;
    }
    for (std::uint64_t frame : {16, 31, 48}) {
        const kov::ScreenGrid grid = kov::ComposeScreen(memory, 0, 0, frame, look);
        // A hidden foreground shows as a space in the background colour, so nothing of the glyph
        // is left.
        EXPECT_EQ(grid[0], (kov::ScreenCell{U' ', 0xAA0000, 0xAA0000})) << frame;
        EXPECT_EQ(grid[1].glyph, U'A') << "a cell without blink stays at " << frame;
    }
}

TEST(TerminalScreen, WithBlinkDisabledBitSevenIsABrightBackground) {
    const kov::ScreenLook look = Look();
    auto memory = FixtureTextMemory();
    memory[1] = 0x80 | 0x4F;  // white on bright red, not blinking
    for (std::uint64_t frame : {0, 16}) {
        // The last argument turns blink off. The background index then takes bit 7 as well, 4
        // becoming 0xC, 0xFF5555, and frame 16 looks the same as frame 0.
        const kov::ScreenGrid grid = kov::ComposeScreen(memory, 0, 0, frame, look, false);
        EXPECT_EQ(grid[0], (kov::ScreenCell{U'A', 0xFFFFFF, 0xFF5555})) << frame;
    }
}

// Only the exact strings "truecolor" and "24bit" select 24-bit colour. A null pointer, an empty
// string or any other text falls back to the 256-colour palette.
TEST(TerminalScreen, ColoursAreTrueColourOnlyWhereTheTerminalSaysSo) {
    EXPECT_EQ(kov::ColourModeFor("truecolor"), kov::ColourMode::TrueColour);
    EXPECT_EQ(kov::ColourModeFor("24bit"), kov::ColourMode::TrueColour);
    for (const char* other : {static_cast<const char*>(nullptr), "", "yes", "256"}) {
        EXPECT_EQ(kov::ColourModeFor(other), kov::ColourMode::Palette256)
            << (other ? other : "unset");
    }
    // Indices of the xterm 256-colour table. The cube is 16 + 36r + 6g + b over the levels 0, 95,
    // 135, 175, 215, 255, and the grey ramp is 232 to 255 for 8 + 10i. For 0xAA0000, 170 is
    // nearest 175 (level 3), giving 16 + 108 = 124. 0x555555 goes to grey 240 (88, 3 away) rather
    // than cube 59 (95, 10 away).
    struct Case {
        std::uint32_t rgb;
        int index;
    } const cases[] = {
        {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0xAA0000, 124},  // cube
        {0x0000AA, 19},  {0xFFFF55, 227}, {0x55FF55, 83},  {0x555555, 240},
        {0xAAAAAA, 248}, {0x808080, 244},  // grey ramp
    };
    for (const Case& c : cases) EXPECT_EQ(kov::Nearest256(c.rgb), c.index) << std::hex << c.rgb;
    // A null previous grid means the terminal's content is unknown, so every cell is drawn.
    kov::ScreenGrid grid;
    grid.fill(kov::ScreenCell{U'x', 0xAA5500, 0x0000AA});
    const std::string true_colour =
        kov::DrawScreen(nullptr, grid, kov::ColourMode::TrueColour, 80, 25);
    // The 24-bit form sets foreground and background in one sequence. 0xAA5500 is 170;85;0.
    EXPECT_NE(true_colour.find("\x1b[38;2;170;85;0;48;2;0;0;170mx"), std::string::npos);
    const std::string palette = kov::DrawScreen(nullptr, grid, kov::ColourMode::Palette256, 80, 25);
    // In the palette form 0xAA5500 is cube index 16 + 36*3 + 6*1 = 130, and 0x0000AA is 19.
    EXPECT_NE(palette.find("\x1b[38;5;130;48;5;19mx"), std::string::npos);
}

// The search resumes one past each hit, so overlapping occurrences are counted too.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TerminalScreen, OnlyChangedCellsAreDrawn) {
    kov::ScreenGrid before;
    before.fill(kov::ScreenCell{U'.', 0xAAAAAA, 0});
    const auto mode = kov::ColourMode::TrueColour;
    // A grid drawn against an identical previous one produces no output at all.
    EXPECT_EQ(kov::DrawScreen(&before, before, mode, 80, 25), "");

    const std::string all = kov::DrawScreen(nullptr, before, mode, 80, 25);
    EXPECT_EQ(all.rfind("\x1b[0m\x1b[2J", 0), 0u) << "an unknown screen is cleared first";
    EXPECT_EQ(Count(all, "."), 80u * 25);
    // One "m" ends the reset "\x1b[0m" and the other ends the single colour sequence shared by all
    // 2,000 cells. The "." glyphs contain none.
    EXPECT_EQ(Count(all, "m"), 2u) << "colours are set once for cells that share them";

    kov::ScreenGrid after = before;
    after[2 * 80 + 4] = kov::ScreenCell{U'\u2554', 0xAAAAAA, 0};
    after[2 * 80 + 5] = kov::ScreenCell{U'\u2550', 0xAAAAAA, 0};
    after[24 * 80 + 79] = kov::ScreenCell{U'#', 0xFFFFFF, 0};
    // Positions are 1-based row;column, so cell (2,4) is "\x1b[3;5H". Two adjacent changed cells
    // share one cursor move and one colour sequence. The last cell gets its own move and, being
    // white, its own colour.
    const std::string diff = kov::DrawScreen(&before, after, mode, 80, 25);
    EXPECT_EQ(diff,
              "\x1b[3;5H\x1b[38;2;170;170;170;48;2;0;0;0m\u2554\u2550"
              "\x1b[25;80H\x1b[38;2;255;255;255;48;2;0;0;0m#");

    // A terminal smaller than the screen gets only the cells that fit.
    const std::string clipped = kov::DrawScreen(&before, after, mode, 40, 10);
    // At 40 columns by 10 rows the change at row 25, column 80 falls outside and is dropped. The
    // two box cells at row 3 still fit.
    EXPECT_EQ(clipped, "\x1b[3;5H\x1b[38;2;170;170;170;48;2;0;0;0m\u2554\u2550");
    const std::string small = kov::DrawScreen(nullptr, after, mode, 40, 10);
    // All 400 visible cells are drawn, less the two that now hold box glyphs.
    EXPECT_EQ(Count(small, "."), 40u * 10 - 2);
    EXPECT_EQ(small.find("#"), std::string::npos);
}

// ---- the real-time run
// ---------------------------------------------------------------------------

// A clock that moves only when slept on, so the pacing shows as the times slept to.
class TestClock : public kov::PaceClock {
  public:
    // Time stands still between sleeps, so every shown_at value is a time that RunLive slept to.
    double Now() override { return now_; }
    // A sleep to a time already past leaves the clock where it is, never moving it back.
    void SleepUntil(double seconds) override { now_ = std::max(now_, seconds); }

  private:
    // Starts at 1000, not 0, and the tests subtract it. This keeps a run starting at zero from
    // being confused with a clock that never moved.
    double now_ = 1000;
};

// Presses Down at frame `press` and lets it go at frame `release`; records each frame's top row.
class TestFrontEnd : public kov::LiveFrontEnd {
  public:
    // Frame numbers are compared with equality. The tests pass ~0ull for a key that never comes.
    TestFrontEnd(TestClock& clock, std::uint64_t press, std::uint64_t release)
        : clock_(clock), press_(press), release_(release) {}

    void ShowFrame(const kov::LiveFrame& f) override {
        numbers.push_back(f.number);
        shown_at.push_back(clock_.Now());
        changed.push_back(f.text_changed);
        // The window's first cell is worked out from the frame's own start address and row scan,
        // the same rule the screen uses.
        first_cells.push_back(kov::WindowFirstCell(f.start_address, f.preset_row_scan));
        // Text memory is copied only on frames that report a change, so text keeps the last
        // picture written.
        if (f.text_changed) text.assign(f.text_memory.begin(), f.text_memory.end());
    }
    // Reads the number of the last shown frame, so it relies on ShowFrame having run at least once
    // before.
    void TakeKeys(std::vector<std::uint8_t>& bytes) override {
        const std::uint64_t frame = numbers.back();
        // The make and the break of Down, as the keyboard would send them.
        if (frame == press_) bytes.insert(bytes.end(), {0xE0, 0x50});
        if (frame == release_) bytes.insert(bytes.end(), {0xE0, 0xD0});
    }

    std::vector<std::uint64_t> numbers;
    std::vector<double> shown_at;
    std::vector<bool> changed;
    std::vector<std::uint32_t> first_cells;
    std::vector<std::uint8_t> text;

  private:
    TestClock& clock_;
    std::uint64_t press_, release_;
};

TEST(LiveRun, FramesArePacedToTheClockAndKeysGoInWhenTheyArrive) {
    TestClock clock;
    // Down is sent after frame 10 is shown and released after frame 40.
    TestFrontEnd front_end(clock, 10, 40);
    kov::LiveOptions options;
    options.end_frame = 140;
    const kov::LiveResult result = kov::RunLive(options, front_end, clock);
    EXPECT_EQ(result.exit_code, 0);
    // The run may show more frames than end_frame, but never fewer.
    ASSERT_GE(front_end.numbers.size(), 140u);
    EXPECT_EQ(result.frames, front_end.numbers.size());
    for (std::size_t i = 0; i < front_end.numbers.size(); ++i) {
        // Numbering starts at 1 with no gap or repeat.
        ASSERT_EQ(front_end.numbers[i], i + 1) << "every frame, in order";
        // Frame n is due at n * FrameTicks / MasterHz seconds of machine time. Each one is shown
        // at exactly that distance from the clock's start.
        const double machine_time =
            static_cast<double>((i + 1) * sim::VgaTiming::FrameTicks) / sim::MasterHz;
        EXPECT_NEAR(front_end.shown_at[i] - 1000, machine_time, 1e-9) << "frame " << i + 1;
    }
    // The picture is written once, before the first frame.
    EXPECT_TRUE(front_end.changed[0]);
    // Only the first frame reports changed text, since the viewer's picture is written once and
    // only scrolled afterwards.
    EXPECT_EQ(std::count(front_end.changed.begin(), front_end.changed.end(), true), 1);
    EXPECT_EQ(front_end.text[0], FixtureChar(0, 0));
    // Still until Down arrives, then gliding down, and at rest again some time after the release.
    for (int f = 1; f <= 11; ++f) EXPECT_EQ(front_end.first_cells[f - 1], 0u) << f;
    // By frame 41, when the release is sent, the window is more than four rows down.
    EXPECT_GT(front_end.first_cells[40], 80u * 4);
    // Frames 101 and 140 show the same top cell: the scrolling has stopped.
    EXPECT_EQ(front_end.first_cells[100], front_end.first_cells[139]);
}

TEST(LiveRun, WithoutKeysTheRunEndsAtTheEndFrame) {
    TestClock clock;
    // Neither key is ever sent.
    TestFrontEnd front_end(clock, ~0ull, ~0ull);
    kov::LiveOptions options;
    // The run also works when no sound chip is present.
    options.machine.opl_present = false;
    options.end_frame = 20;
    const kov::LiveResult result = kov::RunLive(options, front_end, clock);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_GE(front_end.numbers.back(), 20u);
    // The run ends within three frames after the end frame.
    EXPECT_LE(front_end.numbers.back(), 23u);
}

// A sound device that plays what is queued at the clock's pace once the first samples have come,
// or (stuck) never plays at all.
class TestSound : public kov::SoundOut {
  public:
    // With plays false the device accepts samples but never plays them, so its queue only grows.
    TestSound(TestClock& clock, bool plays) : clock_(clock), plays_(plays) {}
    // Playback is brought up to the clock's time before the queue is reported.
    double QueuedSeconds() override {
        Play();
        return queued_;
    }
    void Queue(const std::vector<std::int16_t>& samples) override {
        Play();
        // An underrun is counted when samples come after playback has started and the queue has
        // already run dry.
        if (started_ && queued_ == 0 && !samples.empty()) ++underruns;
        // Seconds of sound are the sample count divided by ChipRateHz.
        queued_ += static_cast<double>(samples.size()) / kov::ChipRateHz;
        // Only a non-empty batch starts the device, so an empty Queue call leaves it idle.
        started_ = started_ || !samples.empty();
        most_queued = std::max(most_queued, queued_);
    }
    void Drain() override {}
    void Pause(bool) override {}

    // Counts how often the queue emptied before new samples arrived.
    unsigned underruns = 0;
    // The largest queue ever reached, in seconds.
    double most_queued = 0;

  private:
    // Removes the clock time elapsed since the last call from the queue, never going below zero.
    // played_at_ is updated every time, so the time before the start, or on a stuck device, is
    // never counted as played later.
    void Play() {
        const double now = clock_.Now();
        if (started_ && plays_) queued_ = std::max(0.0, queued_ - (now - played_at_));
        played_at_ = now;
    }

    TestClock& clock_;
    bool plays_;
    bool started_ = false;
    double queued_ = 0;
    double played_at_ = 0;
};

// The machine's time for one frame, in seconds.
constexpr double FrameSeconds = static_cast<double>(sim::VgaTiming::FrameTicks) / sim::MasterHz;

TEST(LiveRun, TheSoundDevicePacesTheMachineWithoutDrift) {
    TestClock clock;
    TestSound sound(clock, true);
    // Down after frame 100, released after frame 300.
    TestFrontEnd front_end(clock, 100, 300);
    kov::LiveOptions options;
    options.sound = &sound;
    options.end_frame = 1400;  // 20 s
    const kov::LiveResult result = kov::RunLive(options, front_end, clock);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(result.sound_stalled);
    // The queue never ran dry after the device started.
    EXPECT_EQ(sound.underruns, 0u);
    // The queue holds at most its target and the frame's sound just added.
    EXPECT_LE(sound.most_queued, options.sound_ahead + FrameSeconds + 1e-3);
    // Each frame is shown at the same distance before its sound: the clock's time less the
    // machine's stays within a frame over the whole run, once the device has started.
    double low = 1e9, high = -1e9;
    // Frames before 70 are left out, since the device has not started that early.
    for (std::size_t i = 70; i < front_end.numbers.size(); ++i) {
        // The clock time at which a frame is shown, less that frame's machine time.
        const double offset =
            front_end.shown_at[i] - static_cast<double>(front_end.numbers[i]) * FrameSeconds;
        low = std::min(low, offset);
        high = std::max(high, offset);
    }
    EXPECT_LT(high - low, FrameSeconds);
    // How far the sound led early in the run and late in it differ by less than a frame, so the
    // lead does not drift.
    EXPECT_NEAR(result.sound_lead_early, result.sound_lead_late, FrameSeconds);
    // The lead late in the run never exceeds the queue's target.
    EXPECT_LE(result.sound_lead_late, options.sound_ahead);
}

TEST(LiveRun, AStuckSoundDeviceLeavesTheRunSilentAndPacedByTheClock) {
    TestClock clock;
    TestSound sound(clock, false);
    // No keys, so only the pacing is tested.
    TestFrontEnd front_end(clock, ~0ull, ~0ull);
    kov::LiveOptions options;
    options.sound = &sound;
    options.end_frame = 200;
    const kov::LiveResult result = kov::RunLive(options, front_end, clock);
    EXPECT_EQ(result.exit_code, 0);
    // The run reports that the device stalled, but still ends normally.
    EXPECT_TRUE(result.sound_stalled);
    // The wait for the device was given up once; what it had taken stays, nothing more piles up.
    EXPECT_LT(sound.most_queued, options.sound_ahead + 2 * FrameSeconds);
    const std::size_t n = front_end.numbers.size();
    ASSERT_GE(n, 200u);
    // Over the last 100 frames the shown times step by exactly one frame each, so the clock alone
    // is pacing the run.
    EXPECT_NEAR(front_end.shown_at[n - 1] - front_end.shown_at[n - 101], 100 * FrameSeconds, 1e-6);
}

}  // namespace
}  // namespace kovtest
