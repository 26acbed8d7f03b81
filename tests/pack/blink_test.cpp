// The blink switch on the simulated PC: the BIOS's INT 10h AX=1003h, mode 3 turning blink back on,
// and a run whose program keeps blink off showing bright backgrounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/session/viewer_run.h"
#include "platform/sim/machine.h"
#include "platform/sim/vga.h"
#include "platform/sim/vga_picture.h"

namespace {

void BiosVideo(sim::Machine& m, std::uint16_t ax, std::uint16_t bx) {
    m.regs.ax = ax;
    m.regs.bx = bx;
    m.Interrupt(0x10);
}

TEST(BiosBlink, SwitchesTheModeControlRegistersBlinkBitAndModeThreeSetsItAgain) {
    sim::Machine m;
    sim::MachineScope scope(m);
    EXPECT_EQ(m.vga().attribute_mode_control(), 0x0C);  // mode 3's, from power-on
    struct Step {
        std::uint16_t ax, bx;
        std::uint8_t mode_control;
    };
    const Step steps[] = {
        {0x1003, 0x0000, 0x04},  // blink off: bit 3 cleared, line graphics kept
        {0x1003, 0x0000, 0x04}, {0x1003, 0x0001, 0x0C},  // blink on
        {0x1003, 0x0000, 0x04}, {0x1003, 0x0002, 0x04},  // BL other than 0 and 1: nothing
        {0x0003, 0x0000, 0x0C},                          // mode 3: blink on
        {0x1000, 0x0000, 0x0C},                          // another subfunction of 0x10: nothing
    };
    for (const Step& s : steps) {
        BiosVideo(m, s.ax, s.bx);
        EXPECT_EQ(m.vga().attribute_mode_control(), s.mode_control)
            << "after AX=" << std::hex << s.ax << " BX=" << s.bx;
        EXPECT_EQ(m.vga().blink_enabled(), (s.mode_control & 0x08) != 0);
    }
}

// A screen whose first cell is a blank with attribute 0x9F: background 1 with bit 7 set.
std::vector<std::uint8_t> BitSevenScreen() {
    std::vector<std::uint8_t> screen(16000, 0);
    screen[0] = 0x20;
    screen[1] = 0x9F;
    return screen;
}

// The program's own code for iCE colours (the packed program's choice) runs on the simulated PC:
// blink off through every mode set while it runs, and back on at its end.
TEST(BlinkOffRun, TheProgramsFramesShowBrightBackgroundsOnlyWhenItKeepsBlinkOff) {
    const std::vector<std::uint8_t> screen = BitSevenScreen();
    for (const bool blink_off : {false, true}) {
        SCOPED_TRACE(blink_off ? "blink off" : "blink as mode 3 leaves it");
        kov::HeadlessOptions options;
        options.images.ice = blink_off;
        bool blink_at_end = false;
        options.on_end = [&blink_at_end](sim::Machine& m) {
            blink_at_end = m.vga().blink_enabled();
        };
        options.machine.opl_present = false;
        options.images.screen = screen.data();
        options.keys = {{2, kov::EscMake}};
        options.max_iterations = 10;
        const kov::HeadlessResult result = kov::RunHeadless(options);
        EXPECT_EQ(result.exit_code, 0);
        ASSERT_TRUE(result.last_frame);
        EXPECT_EQ(result.last_frame->blink_enabled, !blink_off);
        const RgbPicture picture = kov::PictureOf(*result.last_frame);
        // Inside the first cell: only its background.
        EXPECT_EQ(picture.PixelAt(4, 8), VgaTextPalette[blink_off ? 9 : 1]);
        EXPECT_TRUE(blink_at_end);
    }
}

}  // namespace
