// The viewer program on the simulated PC, from start-up to the end of the run.
#include <gtest/gtest.h>

#include <random>

#include "app/commands/option_checks.h"
#include "app/session/module_memory.h"
#include "app/session/viewer_run.h"
#include "data/data.h"
#include "fixture_file.h"
#include "platform/sim/machine.h"
#include "platform/sim/vga_font.h"
#include "platform/sim/vga_picture.h"
#include "player/state.h"
#include "player/timer.h"
#include "viewer_fixture.h"

namespace kovtest {
namespace {

// The frame loop's arithmetic, written from the rules: key, move, bounds, friction.
struct ScrollModel {
    int pos = 0, vel = 0;
    unsigned counter = 0;
    void Frame(std::uint8_t key) {
        if (key == 0x50 && vel < 3)
            ++vel;
        else if (key == 0x48 && vel > -3)
            --vel;
        pos += vel;
        if (pos < 0)
            pos = vel = 0;
        else if (pos > 1522)
            pos = 1522, vel = 0;
        if (counter % 5 == 1 && vel != 0) vel += vel > 0 ? -1 : 1;
        counter = (counter + 1) % 256;
    }
};

std::uint16_t StartOf(int pos) {
    return static_cast<std::uint16_t>((pos >> 4) * 80);
}

struct Run {
    kov::HeadlessResult result;
    std::vector<kov::FrameRecord> frames;
};

Run RunViewer(const std::string& keys, bool opl = true,
              std::function<void(sim::Machine&)> on_start = {}) {
    Run run;
    std::string error;
    kov::HeadlessOptions o;
    o.keys = *kov::ParseKeyEvents(keys, error);
    o.machine.opl_present = opl;
    o.max_iterations = 100000;
    o.on_frame = [&run](const kov::FrameRecord& f) { run.frames.push_back(f); };
    o.on_start = std::move(on_start);
    run.result = kov::RunHeadless(o);
    return run;
}

// The display frame whose retrace the first iteration waits for (start-up takes a few frames,
// fewer without a chip to reset).
std::uint64_t FirstLoopFrame(bool opl = true) {
    return RunViewer("0:01", opl).frames.at(0).display_frame;
}

std::string Keys(std::initializer_list<std::pair<std::uint64_t, int>> events) {
    std::string s;
    for (const auto& [frame, byte] : events) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%llu:%02x", s.empty() ? "" : ",",
                      static_cast<unsigned long long>(frame), byte);
        s += buf;
    }
    return s;
}

std::vector<int> Positions(const Run& run) {
    std::vector<int> p;
    for (const auto& f : run.frames) p.push_back((f.start_address / 80) * 16 + f.preset_row_scan);
    return p;
}

TEST(Viewer, DownHeldFromRest) {
    const std::uint64_t f0 = FirstLoopFrame();
    const auto run = RunViewer(Keys({{0, 0x50}, {f0 + 20, 0x01}}));
    const auto p = Positions(run);
    ASSERT_GE(p.size(), 12u);
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 8),
              (std::vector<int>{1, 3, 5, 8, 11, 14, 17, 20}));
    for (int i = 8; i < 12; ++i) EXPECT_EQ(p[i], p[i - 1] + 3);
    EXPECT_EQ(run.result.exit_code, 0);
}

TEST(Viewer, TwelveFramesThenReleaseCoastsTo47) {
    const std::uint64_t f0 = FirstLoopFrame();
    // The release arrives as the 12th iteration's retrace ends: its second read sees it.
    const auto run = RunViewer(Keys({{0, 0x50}, {f0 + 11, 0xD0}, {f0 + 30, 0x01}}));
    const auto p = Positions(run);
    ASSERT_GE(p.size(), 30u);
    EXPECT_EQ(p[11], 32);
    EXPECT_EQ(run.frames[12].key, 0xD0);
    EXPECT_EQ(std::vector<int>(p.begin() + 12, p.begin() + 22),
              (std::vector<int>{34, 36, 38, 40, 42, 43, 44, 45, 46, 47}));
    for (std::size_t i = 22; i < p.size(); ++i) EXPECT_EQ(p[i], 47);
}

TEST(Viewer, BoundsStopWithoutRebound) {
    const std::uint64_t f0 = FirstLoopFrame();
    const auto up = RunViewer(Keys({{0, 0x48}, {f0 + 10, 0x01}}));
    for (int p : Positions(up)) EXPECT_EQ(p, 0);

    const auto down = RunViewer(Keys({{0, 0x50}, {f0 + 600, 0x01}}));
    const auto p = Positions(down);
    const auto first_max = std::find(p.begin(), p.end(), 1522);
    ASSERT_NE(first_max, p.end());
    EXPECT_GT(*(first_max - 1) + 3, 1522);  // arrived at speed 3: set to 1522 in that frame
    for (auto it = first_max; it != p.end(); ++it) EXPECT_EQ(*it, 1522);
    EXPECT_EQ(down.frames.back().start_address, 7600);
    EXPECT_EQ(down.frames.back().preset_row_scan, 2);
}

// Random key traffic over more than 256 frames (the frame counter wraps): every iteration's
// start address and preset row scan follow from the bytes it read.
TEST(Viewer, TraceFollowsTheBytesRead) {
    std::mt19937 rng(7);
    const std::uint8_t bytes[] = {0x50, 0x48, 0xD0, 0xC8, 0xE0, 0x1C, 0x50, 0x50};
    std::string keys;
    std::uint64_t frame = 0;
    while (frame < 700) {
        frame += rng() % 40;
        keys += (keys.empty() ? "" : ",") + std::to_string(frame) + ":" + [&] {
            char b[4];
            std::snprintf(b, sizeof b, "%02x", bytes[rng() % 8]);
            return std::string(b);
        }();
    }
    keys += "," + std::to_string(frame + 5) + ":01";
    const auto run = RunViewer(keys);
    ASSERT_GT(run.frames.size(), 600u);
    ScrollModel model;
    for (const auto& f : run.frames) {
        model.Frame(f.key);
        ASSERT_EQ(f.start_address, StartOf(model.pos)) << "iteration " << f.iteration;
        ASSERT_EQ(f.preset_row_scan, model.pos % 16) << "iteration " << f.iteration;
    }
}

TEST(Viewer, EscAtEitherRead) {
    const std::uint64_t f0 = FirstLoopFrame();
    // Esc before the loop: the first read takes it, the iteration completes, the second read
    // sees it again.
    auto run = RunViewer("0:01");
    EXPECT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0].key, 0x01);
    // Esc as a retrace ends: the iteration's second read takes it.
    run = RunViewer(Keys({{f0 + 4, 0x01}}));
    EXPECT_EQ(run.frames.size(), 5u);
    EXPECT_EQ(run.frames.back().key, 0x00);
    // Esc and its break code before the loop: the second read returns 0x81, the loop goes on.
    run = RunViewer(Keys({{0, 0x01}, {0, 0x81}, {f0 + 3, 0x01}}));
    EXPECT_EQ(run.frames.size(), 4u);
    EXPECT_EQ(run.frames[0].key, 0x01);
    EXPECT_EQ(run.frames[1].key, 0x81);
}

TEST(Viewer, WithoutAnOplTheScrollingIsTheSame) {
    auto keys = [](std::uint64_t f0) {
        return Keys({{0, 0x50}, {f0 + 15, 0xD0}, {f0 + 40, 0x48}, {f0 + 60, 0x01}});
    };
    const auto with = RunViewer(keys(FirstLoopFrame(true)));
    const auto without = RunViewer(keys(FirstLoopFrame(false)), false);
    EXPECT_EQ(Player.OplPresent, 0);
    EXPECT_EQ(Positions(with), Positions(without));
    EXPECT_EQ(without.result.exit_code, 0);
}

TEST(Viewer, ImageInTextMemoryBlackBelow) {
    const auto run = RunViewer("0:01");
    ASSERT_TRUE(run.result.last_frame.has_value());
    const auto& mem = run.result.last_frame->text_memory;
    ASSERT_EQ(mem.size(), 32768u);
    EXPECT_TRUE(std::equal(ScreenImage, ScreenImage + 16000, mem.begin()));
    EXPECT_TRUE(std::all_of(mem.begin() + 16000, mem.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Viewer, ScreenshotShowsTheWindowOfTheLastFrame) {
    const std::uint64_t f0 = FirstLoopFrame();
    const auto run = RunViewer(Keys({{0, 0x50}, {f0 + 7, 0x01}}));  // stops after 8 frames, at 20
    const auto& f = *run.result.last_frame;
    ASSERT_EQ(f.start_address, 80);
    ASSERT_EQ(f.preset_row_scan, 4);
    const auto pic =
        RenderVgaTextPicture(std::span<const std::uint8_t, 32768>(f.text_memory.data(), 32768),
                             f.start_address, f.preset_row_scan);
    // Screen scanline 0 is scanline 4 of row 1; column 79 holds 0xC4, whose 9th dot repeats the
    // 8th.
    const std::uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    const VgaFont& font = Vga8x16Font();
    // Every dot of screen scanlines 0..11 (row 1, glyph lines 4..15) and 12.. (row 2), cells 0..79.
    for (int y = 0; y < 28; ++y) {
        const int row = y < 12 ? 1 : 2;
        const int line = y < 12 ? y + 4 : y - 12;
        for (int x = 0; x < 720; ++x) {
            const int c = x / 9;
            const std::uint8_t ch = FixtureChar(row, c);
            const std::uint8_t attr = FixtureAttribute(row, c);
            const int dot = x % 9 == 8 ? ((ch >= 0xC0 && ch <= 0xDF) ? 7 : -1) : x % 9;
            const bool on = dot >= 0 && (font.Line(ch, line) & (0x80 >> dot));
            ASSERT_EQ(pic.PixelAt(x, y), on ? palette[attr & 15] : palette[(attr >> 4) & 7])
                << x << "," << y;
        }
    }
}

std::vector<std::string>* g_log = nullptr;
void DosHook() {
    g_log->push_back("dos hook");
}

// Start-up and shutdown, step by step, as the machine saw them.
TEST(Viewer, StartUpAndShutdownOrder) {
    std::vector<std::string> log;
    g_log = &log;
    sim::Machine* machine = nullptr;
    int modes_seen = 0;
    bool cursor_hidden = false;
    std::uint8_t crtc_index = 0;
    std::uint8_t opl_index = 0;
    auto note = [&log](const std::string& token) {
        if (log.empty() || log.back() != token || token == "reset") log.push_back(token);
    };
    std::string error;
    kov::HeadlessOptions o;
    o.keys = *kov::ParseKeyEvents("0:01", error);
    o.on_start = [&](sim::Machine& m) {
        machine = &m;
        m.set_exit_hook(DosHook);
    };
    o.on_bus = [&](const sim::BusEvent& e) {
        if (machine->bios().mode_sets() > modes_seen) {
            modes_seen = machine->bios().mode_sets();
            note("mode 3");
        }
        if (machine->vga().crtc(0x0A) == 0x20 && !cursor_hidden) {  // set through the BIOS
            cursor_hidden = true;
            note("cursor hidden");
        }
        if (e.interrupt_depth != 0) return;
        const bool out = e.kind == sim::BusEvent::Out;
        if (out && e.address == 0x21) note(e.value & 2 ? "mask irq1" : "unmask irq1");
        if (out && e.address == 0x3D4) crtc_index = static_cast<std::uint8_t>(e.value);
        if (out && e.address == 0x3D5 && crtc_index == 0x0A)
            note("cursor " + std::to_string(e.value));
        if (out && e.address == 0x3D5 && crtc_index == 0x08) note("scroll");
        if (e.kind == sim::BusEvent::In && e.address == 0x60) note("key");
        if (e.kind == sim::BusEvent::MemWrite && e.address == 0x20) note("vector 08");
        if (out && e.address == 0x43) note("timer rate");
        if (out && e.address == 0x388) opl_index = static_cast<std::uint8_t>(e.value);
        if (out && e.address == 0x389) {
            if (opl_index == 0x04 && e.value == 0x60 && (log.empty() || log.back() != "detect"))
                note("detect");
            if (opl_index == 0x20) note("reset");
            if (opl_index == 0x01) note("start");
        }
    };
    const auto result = kov::RunHeadless(o);
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<std::string> expected{
        "mode 3",  "mask irq1",   "cursor hidden",
        "scroll",                                // video, keyboard, cursor, window at 0
        "detect",  "reset",       "vector 08",   // InstallPlayer
        "reset",   "start",       "timer rate",  // StartModule at 50 Hz
        "key",     "scroll",      "key",         // one frame, Esc
        "reset",   "unmask irq1", "mode 3",      // StopModule, keyboard, video
        "reset",   "vector 08",   "timer rate",
        "dos hook"};  // the player's exit hook, then the one before
    EXPECT_EQ(log, expected);
    // The text memory was filled and the picture copied before the loop: see ImageInTextMemory.
    EXPECT_EQ(Player.Playing, 0);
    EXPECT_EQ(Player.Installed, 0);
    g_log = nullptr;
}

TEST(Viewer, TheMachineIsGivenBack) {
    kov::HeadlessOptions o;
    std::string error;
    o.keys = *kov::ParseKeyEvents("0:50,40:01", error);
    std::uint8_t mask_before = 0;
    o.on_start = [&](sim::Machine& m) { mask_before = m.pic().mask(); };
    bool checked = false;
    o.on_end = [&](sim::Machine& m) {
        EXPECT_EQ(m.pic().mask(), mask_before);
        EXPECT_EQ(FarPtr(m.ReadWord(0x20), m.ReadWord(0x22)), sim::Bios::TimerHandler);
        EXPECT_EQ(m.pit().divisor(), 65536u);
        EXPECT_EQ(m.bios().mode_sets(), 2);
        EXPECT_EQ(m.vga().start_address(), 0);
        EXPECT_EQ(m.exit_hook(), nullptr);
        checked = true;
    };
    kov::RunHeadless(o);
    EXPECT_TRUE(checked);
}

// Keystrokes made during the loop do not reach the BIOS keyboard buffer: not the Esc that ended
// it, whose request the 8259 still holds when IRQ1 is unmasked, nor any other. What was typed
// ahead before the program started is still there afterwards.
TEST(Viewer, KeysOfTheLoopDoNotReachTheBiosBuffer) {
    const std::uint64_t f0 = FirstLoopFrame();
    struct Case {
        const char* what;
        std::string keys;
        std::vector<std::uint16_t> typed_ahead;
    };
    const Case cases[] = {
        {"Esc held", Keys({{f0 + 3, 0x01}}), {}},
        {"arrows, then Esc", Keys({{0, 0x50}, {f0 + 2, 0xD0}, {f0 + 3, 0x1E}, {f0 + 5, 0x01}}), {}},
        {"Esc with type-ahead", Keys({{f0 + 3, 0x01}}), {0x1E61, 0x1C0D}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> after;
        kov::HeadlessOptions o;
        std::string error;
        o.keys = *kov::ParseKeyEvents(c.keys, error);
        o.on_start = [&c](sim::Machine& m) {
            std::uint16_t tail = m.ReadWord(0x41C);
            for (std::uint16_t key : c.typed_ahead) {
                m.WriteWord(0x400u + tail, key);
                tail = static_cast<std::uint16_t>(tail + 2);
            }
            m.WriteWord(0x41C, tail);
        };
        o.on_end = [&after](sim::Machine& m) { after = m.bios().keyboard_buffer(m); };
        const auto result = kov::RunHeadless(o);
        EXPECT_EQ(result.exit_code, 0) << c.what;
        EXPECT_EQ(after, c.typed_ahead) << c.what;
    }
}

// Each run starts the player afresh, whatever the run before it left behind: here one stopped in
// the middle of the frame loop, with the player still installed and playing. The next run makes
// the same OPL2 writes and shows the same frames as a first run does.
TEST(Viewer, ARunAfterAnInterruptedOneStartsTheSame) {
    struct Seen {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> opl;
        kov::HeadlessResult result;
        std::vector<int> positions;
    };
    const auto watch = [](Seen& seen) {
        kov::HeadlessOptions o;
        std::string error;
        o.keys = *kov::ParseKeyEvents("0:50,60:01", error);
        std::uint8_t index = 0;
        o.on_bus = [&seen, index](const sim::BusEvent& e) mutable {
            if (e.kind != sim::BusEvent::Out) return;
            if (e.address == 0x388) index = static_cast<std::uint8_t>(e.value);
            if (e.address == 0x389)
                seen.opl.emplace_back(index, static_cast<std::uint8_t>(e.value));
        };
        o.on_frame = [&seen](const kov::FrameRecord& f) {
            seen.positions.push_back((f.start_address / 80) * 16 + f.preset_row_scan);
        };
        seen.result = kov::RunHeadless(o);
    };
    Seen first, again;
    watch(first);
    kov::HeadlessOptions stopped;
    stopped.max_iterations = 30;
    EXPECT_THROW(kov::RunHeadless(stopped), kov::TooManyFrames);
    ASSERT_EQ(Player.Playing, 1);  // what the stopped run left behind
    watch(again);
    EXPECT_EQ(again.result.exit_code, first.result.exit_code);
    EXPECT_EQ(again.positions, first.positions);
    EXPECT_EQ(again.opl.size(), first.opl.size());
    EXPECT_TRUE(again.opl == first.opl);
}

TEST(Viewer, ARunWithoutEscStopsAtTheIterationLimit) {
    kov::HeadlessOptions o;
    o.max_iterations = 50;
    EXPECT_THROW(kov::RunHeadless(o), kov::TooManyFrames);
}

// A module whose ticks take 99 % of the timer's period, past the structural check: the run ends
// with the machine's fault, which names the ticks, before the Esc at frame 350 could be missed and
// blamed.
TEST(Viewer, UnderAStarvingModuleTheRunEndsAsAStarvedMachine) {
    const auto memory = kov::ModuleMemory(FixtureBytes("storm45.kov"));
    kov::HeadlessOptions options;
    options.images.module = memory.data();
    options.keys = {kov::KeyEvent{350, 0x01}};
    options.max_iterations = 353;
    EXPECT_THROW(kov::RunHeadless(options), sim::InterruptStorm);
}

}  // namespace
}  // namespace kovtest
