#include "app/session/live_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "app/session/viewer_run.h"
#include "platform/sim/opl2_audio.h"
#include "player/state.h"

namespace kov {

namespace {

// When the host falls behind by more than this (a stopped process, a slow terminal), the pace is
// taken up again from now instead of running the missed frames at full speed to catch up.
constexpr double MaxLag = 0.25;

// A device that stops taking sound (stopped by its host, or broken) must not stop the machine:
// the queue normally comes down to its target within a frame (14.3 ms); a frame waits at most this
// long for it.
constexpr double MaxDeviceWait = 0.25;

// While waiting for the device to play its queue down, it is asked again this often.
constexpr double DevicePoll = 0.002;

class SteadyClock : public PaceClock {
  public:
    double Now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepUntil(double seconds) override {
        const double wait = seconds - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
};

// Runs inside the VGA's frame event: waits for real time, shows the frame, hands in the keys.
class LivePacer {
  public:
    LivePacer(sim::Machine& m, const LiveOptions& o, LiveFrontEnd& f, PaceClock& c, LiveResult& r)
        : m_(m), o_(o), front_end_(f), clock_(c), r_(r), text_(sim::Vga::TextMemorySize) {
        origin_ = clock_.Now();
    }

    void OnFrame(const sim::VgaFrame& frame) {
        if (o_.sound != nullptr && !device_stalled_) {
            PaceToSound(frame.time);
            NoteLead(frame.number);
        } else {
            PaceToClock(frame.time);
        }

        const bool changed = m_.vga().take_text_written();
        if (changed) {
            for (std::uint32_t i = 0; i < sim::Vga::TextMemorySize; ++i) {
                text_[i] = m_.ReadByte(sim::Vga::TextMemoryAddress + i);
            }
        }
        front_end_.ShowFrame(LiveFrame{frame.number, text_, changed, frame.start_address,
                                       frame.preset_row_scan, m_.vga().blink_enabled()});
        if (r_.frames++ == 0) r_.first_frame_at = clock_.Now();

        keys_.clear();
        front_end_.TakeKeys(keys_);
        for (const std::uint8_t byte : keys_) m_.keyboard().Schedule(m_.now(), byte);

        if (o_.end_frame && frame.number > *o_.end_frame + 3) {
            throw TooManyFrames("the program ran " + std::to_string(frame.number) +
                                " frames without ending");
        }
    }

    // The chip's register writes, stamped with machine time, for the sound.
    void Write(sim::Ticks t, std::uint8_t reg, std::uint8_t value) { audio_.Write(t, reg, value); }

  private:
    void PaceToClock(sim::Ticks time) {
        const double machine_seconds = static_cast<double>(time) / sim::MasterHz;
        const double due = origin_ + machine_seconds;
        if (clock_.Now() > due + MaxLag) origin_ = clock_.Now() - machine_seconds;
        clock_.SleepUntil(origin_ + machine_seconds);
    }

    // The sound up to the frame's start goes to the device; the frame is shown once the device
    // has played its queue down to sound_ahead, a little before its sound is heard. A device that
    // has not played its queue down within MaxDeviceWait has stopped taking sound: from then on
    // the run is silent and paced by the clock, and no more sound piles up in front of it.
    void PaceToSound(sim::Ticks time) {
        audio_.RenderUntil(time);
        o_.sound->Queue(audio_.TakeSamples());
        const double give_up = clock_.Now() + MaxDeviceWait;
        while (o_.sound->QueuedSeconds() > o_.sound_ahead) {
            if (clock_.Now() >= give_up) {
                device_stalled_ = true;
                r_.sound_stalled = true;
                // The clock's pace goes on from this frame.
                origin_ = clock_.Now() - static_cast<double>(time) / sim::MasterHz;
                return;
            }
            clock_.SleepUntil(clock_.Now() + DevicePoll);
        }
    }

    // The lead of the picture over its sound, averaged as LiveResult says.
    void NoteLead(std::uint64_t frame) {
        const double lead = o_.sound->QueuedSeconds();
        if (frame >= LeadFirstFrame && frame < LeadFirstFrame + LeadFrames) {
            early_sum_ += lead;
            r_.sound_lead_early = early_sum_ / static_cast<double>(frame - LeadFirstFrame + 1);
        }
        late_sum_ += lead - late_[frame % LeadFrames];
        late_[frame % LeadFrames] = lead;
        r_.sound_lead_late = late_sum_ / static_cast<double>(std::min(frame + 1, LeadFrames));
    }

    static constexpr std::uint64_t LeadFirstFrame = 70;  // a second: the device has started
    static constexpr std::uint64_t LeadFrames = 701;     // 10 s

    sim::Machine& m_;
    const LiveOptions& o_;
    LiveFrontEnd& front_end_;
    PaceClock& clock_;
    LiveResult& r_;
    double origin_ = 0;  // the wall-clock time of machine time 0
    std::vector<std::uint8_t> text_;
    std::vector<std::uint8_t> keys_;
    sim::Opl2Audio audio_;
    bool device_stalled_ = false;
    double early_sum_ = 0;
    double late_sum_ = 0;
    std::array<double, LeadFrames> late_{};
};

}  // namespace

PaceClock& WallClock() {
    static SteadyClock clock;
    return clock;
}

const std::array<std::uint32_t, 16>& TextPalette() {
    return VgaTextPalette;
}

RgbPicture LivePicture(const LiveFrame& frame) {
    return RenderVgaTextPicture(
        std::span<const std::uint8_t, VgaTextMemoryBytes>(frame.text_memory.data(),
                                                          VgaTextMemoryBytes),
        frame.start_address, frame.preset_row_scan, Vga8x16Font(), VgaBlinkPhaseOf(frame.number),
        frame.blink_enabled ? VgaAttributeBit7::Blink : VgaAttributeBit7::BrightBackground);
}

LiveResult RunLive(const LiveOptions& options, LiveFrontEnd& front_end, PaceClock& clock) {
    sim::Machine machine(options.machine);
    sim::MachineScope scope(machine);
    Player = PlayerState{};
    if (options.end_frame) {
        machine.keyboard().Schedule(sim::VgaTiming::RetraceEnd(*options.end_frame), EscMake);
    }
    LiveResult result;
    LivePacer pacer(machine, options, front_end, clock, result);
    machine.vga().set_frame_listener([&pacer](const sim::VgaFrame& f) { pacer.OnFrame(f); });
    if (options.sound != nullptr) {
        machine.opl2().set_listener(
            [&pacer](sim::Ticks t, std::uint8_t r, std::uint8_t v) { pacer.Write(t, r, v); });
    }
    try {
        RunProgramWith(options.images);
    } catch (const sim::ProgramEnded& end) {
        result.exit_code = end.code;
    }
    return result;
}

}  // namespace kov
