// SetScrollPos: the CRT registers it writes, and its one-call-per-retrace pacing.
#include "viewer/scroll.h"

#include <gtest/gtest.h>

#include "platform/sim/machine.h"

namespace {

using sim::VgaTiming;

// One write to the CRT data port, tagged with the register index selected at that moment and with
// whether it fell inside vertical retrace. The defaulted `==` lets whole vectors of writes be
// compared.
struct CrtcWrite {
    std::uint8_t index, value;
    bool in_retrace;
    bool operator==(const CrtcWrite&) const = default;
};

class ScrollTest : public ::testing::Test {
  protected:
    ScrollTest() : scope_(m_) {
        // Only port writes matter. A write to 0x3D4 selects the register, and each later write to
        // 0x3D5 is recorded under that index, as the CRT controller pairs them.
        m_.set_bus_observer([this](const sim::BusEvent& e) {
            if (e.kind != sim::BusEvent::Out) return;
            if (e.address == 0x3D4) index_ = static_cast<std::uint8_t>(e.value);
            if (e.address == 0x3D5) {
                writes_.push_back({index_, static_cast<std::uint8_t>(e.value),
                                   sim::Vga::InVerticalRetrace(e.time)});
            }
        });
    }
    // This is the frame count since the machine started, which the timing tests use to see which
    // retrace a call waited for.
    std::uint64_t Frame() const { return m_.now() / VgaTiming::FrameTicks; }

    sim::Machine m_;
    // It is declared after `m_`, so `m_` already exists when the constructor builds `scope_` from
    // it.
    sim::MachineScope scope_;
    std::uint8_t index_ = 0;
    std::vector<CrtcWrite> writes_;
};

TEST_F(ScrollTest, WritesStartAddressThenPresetRowScanInTheRetrace) {
    struct Case {
        std::uint16_t pos;
        std::uint8_t high, low, prs;
    };
    // Position is in scan lines: row = pos / 16, start address = row * 80, preset row scan = pos %
    // 16. For 1522: row 95, 95 * 80 = 7600 = 0x1DB0, and 1522 - 1520 = 2.
    const Case cases[] = {{0, 0x00, 0x00, 0},
                          {15, 0x00, 0x00, 15},
                          {16, 0x00, 0x50, 0},
                          {1522, 0x1D, 0xB0, 2},
                          {1200, 0x17, 0x70, 0}};
    for (const auto& c : cases) {
        writes_.clear();
        SetScrollPos(c.pos);
        // Both start-address bytes are written before the retrace, and the preset row scan is
        // written inside it.
        EXPECT_EQ(writes_, (std::vector<CrtcWrite>{
                               {0x0C, c.high, false}, {0x0D, c.low, false}, {0x08, c.prs, true}}))
            << c.pos;
        EXPECT_EQ(m_.vga().start_address(), c.high << 8 | c.low);
        EXPECT_EQ(m_.vga().preset_row_scan(), c.prs);
    }
}

TEST_F(ScrollTest, EachCallReturnsJustAfterTheNextRetraceEnds) {
    SetScrollPos(0);
    const auto first = Frame();
    EXPECT_FALSE(sim::Vga::InVerticalRetrace(m_.now()));
    // The call returns at most 100 ticks after the retrace of its frame ends.
    EXPECT_LT(m_.now() - VgaTiming::RetraceEnd(first), 100u);  // a few status reads late at most
    SetScrollPos(0);
    // A call made just after a retrace waits for the next one, so back-to-back calls advance one
    // frame each.
    EXPECT_EQ(Frame(), first + 1);
    SetScrollPos(7);
    EXPECT_EQ(Frame(), first + 2);
}

TEST_F(ScrollTest, ACallDuringARetraceUsesThatRetrace) {
    // This waits until 100 ticks into the retrace of frame 3.
    m_.Wait(VgaTiming::RetraceStart(3) + 100 - m_.now());
    ASSERT_TRUE(sim::Vga::InVerticalRetrace(m_.now()));
    SetScrollPos(33);
    EXPECT_EQ(Frame(), 3u);
    EXPECT_TRUE(writes_.back().in_retrace);
    // 33 = 2 * 16 + 1, so the preset row scan is 1.
    EXPECT_EQ(writes_.back(), (CrtcWrite{0x08, 1, true}));
}

}  // namespace
