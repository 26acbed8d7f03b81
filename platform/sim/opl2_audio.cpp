/*
 * Keeps the synthesizer's output in step with machine time: each register write first renders
 * every sample before its time, so it acts from the first sample at or after it.
 */
#include "platform/sim/opl2_audio.h"

namespace sim {

void Opl2Audio::RenderUntil(Ticks t) {
    const std::uint64_t until = FirstSampleAtOrAfter(t);
    if (until <= rendered_) return;
    const std::size_t n = static_cast<std::size_t>(until - rendered_);
    const std::size_t at = samples_.size();
    samples_.resize(at + n);
    chip_.Generate(samples_.data() + at, n);
    rendered_ = until;
}

void Opl2Audio::Write(Ticks t, std::uint8_t reg, std::uint8_t value) {
    RenderUntil(t);
    chip_.Write(reg, value);
}

}  // namespace sim
