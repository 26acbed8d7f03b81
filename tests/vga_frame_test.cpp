// The simulated VGA's frames: what each displayed frame shows of the CRT controller's start
// address and preset row scan, and when it is announced.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/machine.h"

namespace kovtest {
namespace {

using sim::VgaTiming;

class VgaFrameTest : public ::testing::Test {
  protected:
    VgaFrameTest() {
        machine_.vga().set_frame_listener([this](const sim::VgaFrame& f) { frames_.push_back(f); });
    }
    void WaitUntil(sim::Ticks t) { machine_.Wait(t - machine_.now()); }
    void Crtc(std::uint8_t index, std::uint8_t value) {
        machine_.Out8(sim::Vga::CrtcIndexPort, index);
        machine_.Out8(sim::Vga::CrtcDataPort, value);
    }
    void StartAddress(std::uint16_t cells) {
        Crtc(0x0C, static_cast<std::uint8_t>(cells >> 8));
        Crtc(0x0D, static_cast<std::uint8_t>(cells & 0xFF));
    }
    const sim::VgaFrame& Frame(std::uint64_t n) const {
        for (const auto& f : frames_) {
            if (f.number == n) return f;
        }
        throw std::out_of_range("no frame " + std::to_string(n));
    }

    sim::Machine machine_;
    std::vector<sim::VgaFrame> frames_;
};

// The smooth scroll's own order: start address during the display, preset row scan in the retrace.
TEST_F(VgaFrameTest, StartAddressBeforeTheRetraceAndPresetRowScanInItShowTogether) {
    StartAddress(80);
    WaitUntil(VgaTiming::RetraceStart(0) + 10);
    Crtc(0x08, 5);
    WaitUntil(VgaTiming::FrameTicks * 2 + 1);
    EXPECT_EQ(Frame(1).start_address, 80);
    EXPECT_EQ(Frame(1).preset_row_scan, 5);
    EXPECT_EQ(Frame(1).time, VgaTiming::FrameTicks);
}

// A start address written after the retrace has begun misses that latch and shows a frame later;
// a preset row scan written after the frame's first line shows in the next frame.
TEST_F(VgaFrameTest, WritesAfterTheirLatchShowOneFrameLater) {
    WaitUntil(VgaTiming::RetraceStart(0) + 10);
    StartAddress(160);
    WaitUntil(VgaTiming::FrameTicks + 10);
    Crtc(0x08, 7);
    WaitUntil(VgaTiming::FrameTicks * 3 + 1);
    EXPECT_EQ(Frame(1).start_address, 0);
    EXPECT_EQ(Frame(1).preset_row_scan, 0);
    EXPECT_EQ(Frame(2).start_address, 160);
    EXPECT_EQ(Frame(2).preset_row_scan, 7);
}

// However time moves (a long wait, or a port access at a time), every frame is announced once, in
// order, at its own time.
TEST_F(VgaFrameTest, EveryFrameIsAnnouncedOnceInOrder) {
    machine_.Wait(VgaTiming::FrameTicks * 5 + 3);
    for (int i = 0; i < 2000; ++i) machine_.In8(sim::Vga::InputStatus1Port);
    machine_.Wait(VgaTiming::FrameTicks * 40);
    ASSERT_GE(frames_.size(), 45u);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        EXPECT_EQ(frames_[i].number, i + 1);
        EXPECT_EQ(frames_[i].time, (i + 1) * VgaTiming::FrameTicks);
    }
}

}  // namespace
}  // namespace kovtest
