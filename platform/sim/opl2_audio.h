// The sound of the simulated PC's OPL2: register writes stamped with machine time drive the
// synthesizer, sample-accurately.
//
// The chip computes one output sample every 72 cycles of its 3.579545 MHz clock, i.e. every 288
// master-clock ticks; sample k is computed at time 288 * k. A write at time t therefore first
// acts on sample ceil(t / 288).
#ifndef KOV_PLATFORM_SIM_OPL2_AUDIO_H
#define KOV_PLATFORM_SIM_OPL2_AUDIO_H

#include <cstdint>
#include <vector>

#include "platform/sim/clock.h"
#include "synth/ym3812.h"

namespace sim {

class Opl2Audio {
  public:
    // Applies a register write at machine time `t`, after the samples before it.
    void Write(Ticks t, std::uint8_t reg, std::uint8_t value);
    // Computes the samples up to (not including) the first one at or after time `t`.
    void RenderUntil(Ticks t);

    // The samples so far, at the chip's native rate.
    const std::vector<std::int16_t>& samples() const { return samples_; }
    std::vector<std::int16_t> TakeSamples() { return std::move(samples_); }
    // The synthesizer's state after the last sample computed.
    const synth::Ym3812& chip() const { return chip_; }

    static std::uint64_t FirstSampleAtOrAfter(Ticks t) {
        return (t + TicksPerOplSample - 1) / TicksPerOplSample;
    }

  private:
    synth::Ym3812 chip_;
    std::uint64_t rendered_ = 0;  // samples computed since time 0
    std::vector<std::int16_t> samples_;
};

}  // namespace sim

#endif
