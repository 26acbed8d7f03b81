// OPL2 access: the waits, the reset, the presence test, and the channel conversions.
#include "player/opl.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace kovtest {
namespace {

using Access = std::pair<sim::BusEvent::Kind, std::uint16_t>;

// Fixture that reads the recorded bus traffic as runs, so wait loops compare as counts.
class OplTest : public SimTest {
  protected:
    // The port accesses as (kind, port), run-length encoded: {kind, port, count}.
    std::vector<std::tuple<sim::BusEvent::Kind, std::uint32_t, int>> Runs() const {
        std::vector<std::tuple<sim::BusEvent::Kind, std::uint32_t, int>> runs;
        for (const auto& e : bus_) {
            // Consecutive events of the same kind on the same port merge into one run; any change
            // of kind or port starts a new one.
            if (!runs.empty() && std::get<0>(runs.back()) == e.kind &&
                std::get<1>(runs.back()) == e.address) {
                ++std::get<2>(runs.back());
            } else {
                runs.emplace_back(e.kind, e.address, 1);
            }
        }
        return runs;
    }
};

// Each write selects the register on 0x388, waits 6 status reads, puts the value on 0x389, then
// waits. A plain write waits 22 reads and a slow one 35. Both still reach the chip as one register
// write.
TEST_F(OplTest, WriteWaitsAreCountedInStatusReads) {
    using K = sim::BusEvent;
    OplWrite(0xB3, 0x2A);
    EXPECT_EQ(Runs(),
              (std::vector<std::tuple<K::Kind, std::uint32_t, int>>{
                  {K::Out, 0x388, 1}, {K::In, 0x388, 6}, {K::Out, 0x389, 1}, {K::In, 0x388, 22}}));
    ClearRecords();
    OplWriteSlow(0x04, 0x60);
    EXPECT_EQ(Runs(),
              (std::vector<std::tuple<K::Kind, std::uint32_t, int>>{
                  {K::Out, 0x388, 1}, {K::In, 0x388, 6}, {K::Out, 0x389, 1}, {K::In, 0x388, 35}}));
    EXPECT_EQ(opl_, (std::vector<OplWriteRecord>{{0x04, 0x60}}));
}

TEST_F(OplTest, ResetWritesEveryRegisterFrom0x20To0xF5AndLeavesShadows) {
    // The first three fields are the volume, F-number low and key/block shadows, as the checks
    // below read them.
    Player.Channels[3] = ChannelState{0x8A, 0x41, 0x31, 0, 0, 0, 0, 0};
    OplReset();
    ASSERT_EQ(opl_.size(), 214u);
    for (std::size_t i = 0; i < opl_.size(); ++i) {
        const std::uint8_t reg = static_cast<std::uint8_t>(0x20 + i);
        const std::uint8_t expected = (reg >= 0x43 && reg <= 0x54) ? 0x3F : 0x00;
        EXPECT_EQ(opl_[i], (OplWriteRecord{reg, expected})) << "write " << i;
    }
    EXPECT_EQ(Player.Channels[3].VolumeShadow, 0x8A);
    EXPECT_EQ(Player.Channels[3].FreqLowShadow, 0x41);
    EXPECT_EQ(Player.Channels[3].KeyBlockShadow, 0x31);
}

TEST_F(OplTest, DetectFindsTheChipByItsTimerAndResetsIt) {
    const sim::Ticks start = machine_.now();
    OplDetect();
    EXPECT_EQ(Player.OplPresent, 1);
    EXPECT_GE(machine_.now() - start, sim::MillisecondsToTicks(80));
    // The timer test: reset the timers and the interrupt, load timer 1 with 0xFF, start it, then
    // reset again. The 214-write reset follows, its first write at index 6.
    const std::vector<OplWriteRecord> detect{{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                                             {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};
    ASSERT_EQ(opl_.size(), detect.size() + 214);
    EXPECT_TRUE(std::equal(detect.begin(), detect.end(), opl_.begin()));
    EXPECT_EQ(opl_[6], (OplWriteRecord{0x20, 0x00}));
}

class NoOplTest : public SimTest {
  protected:
    // A machine without the chip, so status reads see a floating bus.
    NoOplTest() : SimTest(sim::MachineOptions{.opl_present = false}) {}
};

TEST_F(NoOplTest, DetectWithAFloatingBusFindsNothingAndDoesNotReset) {
    OplDetect();
    EXPECT_EQ(Player.OplPresent, 0);
    int data_writes = 0;
    for (const auto& [port, value] : PortWrites()) data_writes += port == 0x389;
    EXPECT_EQ(data_writes, 6);  // the detection's own writes only
}

struct PitchCase {
    std::uint8_t key_block, freq_low;
    std::uint16_t pitch;
};

TEST_F(OplTest, GetChannelPitchReadsTheShadows) {
    // Pitch is block × 344 + F-number − 342, in 16 bits. Block is bits 4-2 of the key/block
    // shadow, and the F-number's top two bits are bits 1-0. For 0x12/0x41: block 4, F-number 577,
    // so 1376 + 235 = 1611.
    const PitchCase cases[] = {
        {0x00, 0x00, 65194},    // never given a pitch: F-number 0 wraps the sum
        {0x12, 0x41, 1611},     // block 4, F-number 0x241
        {0x02, 0xAE, 344},      // block 0, F-number 686 (note 12)
        {0x1E, 0xAE, 8 * 344},  // block 7, F-number 686
        {0x3E, 0xAD, 2751},     // key-on bit is not part of the pitch
        {0x01, 0x56, 0},        // block 0, F-number 342
    };
    for (const auto& c : cases) {
        Player.Channels[5].KeyBlockShadow = c.key_block;
        Player.Channels[5].FreqLowShadow = c.freq_low;
        EXPECT_EQ(GetChannelPitch(5), c.pitch)
            << std::hex << int(c.key_block) << " " << int(c.freq_low);
    }
}

struct SetPitchCase {
    std::uint16_t pitch;
    std::uint8_t shadow_before;
    std::uint8_t key_block, freq_low;
};

TEST_F(OplTest, SetChannelPitchWritesBlockThenFNumber) {
    // The inverse divides by 344: quotient into bits 4-2, remainder + 342 as the F-number. Bits
    // 7-5 of the old shadow are ORed in, bits 4-0 replaced. For 2751: quotient 7, remainder 343,
    // F-number 0x2AD. With the shadow's 0x20 that gives 0x3E and low byte 0xAD. For 65535:
    // quotient 190 shifted gives 0xF8, plus high bits 0x02.
    const SetPitchCase cases[] = {
        {0, 0xE0, 0xE1, 0x56},  // bits 7-5 kept from the shadow
        {0, 0x1F, 0x01, 0x56},
        {2751, 0x20, 0x3E, 0xAD},
        {2752, 0x00, 0x21, 0x56},   // quotient 8 reaches the key-on bit, block 0
        {65535, 0x00, 0xFA, 0x05},  // quotient 190
        {65535, 0xE0, 0xFA, 0x05},
        {344, 0x20, 0x25, 0x56},  // (b + 1) * 344 with b = 0: block 1, F-number 342
        {7 * 344, 0x00, 0x1D, 0x56},
    };
    for (const auto& c : cases) {
        Player.Channels[2].KeyBlockShadow = c.shadow_before;
        ClearRecords();
        SetChannelPitch(2, c.pitch);
        EXPECT_EQ(opl_, (std::vector<OplWriteRecord>{{0xB2, c.key_block}, {0xA2, c.freq_low}}))
            << "pitch " << c.pitch;
        EXPECT_EQ(Player.Channels[2].KeyBlockShadow, c.key_block);
        EXPECT_EQ(Player.Channels[2].FreqLowShadow, c.freq_low);
    }
}

TEST_F(OplTest, PitchRoundTripsModulo2752) {
    // Quotients of 8 and up spill past the block bits, which the read ignores, so only pitch
    // modulo 2752 comes back. Steps of 1 cover the wrap near 2752, and steps of 97 cover the rest.
    for (std::uint32_t p = 0; p < 65536; p += (p < 3000 ? 1 : 97)) {
        SetChannelPitch(0, static_cast<std::uint16_t>(p));
        ASSERT_EQ(GetChannelPitch(0), p % 2752) << p;
    }
}

TEST_F(OplTest, SetChannelVolumeWritesTheCarrierAttenuation) {
    // Attenuation is 63 − volume, stopping at 0 from volume 63 up. The level's top two bits come
    // from the shadow: 0xC5 keeps 0xC0. Channel 8's carrier level register is 0x55.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0, 0x3F}, {1, 0x3E}, {63, 0x00}, {64, 0x00}, {255, 0x00}};
    for (const auto& [volume, attenuation] : cases) {
        Player.Channels[8].VolumeShadow = 0xC5;
        ClearRecords();
        SetChannelVolume(8, volume);
        const std::uint8_t level = static_cast<std::uint8_t>(0xC0 | attenuation);
        EXPECT_EQ(opl_, (std::vector<OplWriteRecord>{{0x55, level}})) << int(volume);
        EXPECT_EQ(Player.Channels[8].VolumeShadow, level);
    }
}

TEST_F(OplTest, RefreshChannelVolumeRewritesTheCurrentLevel) {
    Player.Channels[0].VolumeShadow = 0x8A;
    RefreshChannelVolume(0);
    // The shadow is written unchanged to channel 0's carrier level register, 0x43.
    EXPECT_EQ(opl_, (std::vector<OplWriteRecord>{{0x43, 0x8A}}));
    EXPECT_EQ(Player.Channels[0].VolumeShadow, 0x8A);
}

}  // namespace
}  // namespace kovtest
