// Where the sound of a live run goes: a device that plays queued samples at its own clock, the
// master clock of the run.
#ifndef KOV_APP_SESSION_SOUND_OUT_H
#define KOV_APP_SESSION_SOUND_OUT_H

#include <cstdint>
#include <vector>

namespace kov {

class SoundOut {
  public:
    virtual ~SoundOut() = default;
    // The sound queued and not yet played.
    virtual double QueuedSeconds() = 0;
    // Queues samples at the chip's native rate (ChipRateHz).
    virtual void Queue(const std::vector<std::int16_t>& samples) = 0;
    // No more samples come: queues what is held back and waits until all has been played.
    virtual void Drain() = 0;
    // Stops and restarts the device's clock.
    virtual void Pause(bool paused) = 0;
};

}  // namespace kov

#endif
