// The sound device through SDL's audio subsystem: 16-bit mono at the device's preferred rate, fed
// through SDL's queue; the chip's samples are resampled on the way.
#ifndef KOV_APP_FRONTEND_SDL_AUDIO_H
#define KOV_APP_FRONTEND_SDL_AUDIO_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/io/stream_resampler.h"
#include "app/session/live_play.h"

namespace kov {

// There is no sound device to open; the message says why (SDL's own words).
struct NoSoundDevice : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SdlAudio : public SoundOut {
  public:
    // The rate when the device has no preference.
    static constexpr int DefaultRate = 48000;

    // Opens the default output device, paused until the first 20 ms are queued. Throws
    // NoSoundDevice.
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int rate() const { return rate_; }
    // Times the queue ran dry while playing: the machine fell behind the device.
    unsigned underruns() const { return underruns_; }
    // The most sound ever queued in front of the device, its own buffer included.
    double most_latency() const { return most_latency_; }

    double QueuedSeconds() override;
    void Queue(const std::vector<std::int16_t>& samples) override;
    void Drain() override;
    void Pause(bool paused) override;

  private:
    void Send(const std::vector<std::int16_t>& samples);
    void Start();

    std::uint32_t device_ = 0;  // SDL_AudioDeviceID
    int rate_ = DefaultRate;
    int buffer_frames_ = 0;  // the device's own buffer
    std::unique_ptr<StreamResampler> resampler_;
    std::vector<std::int16_t> out_;
    bool started_ = false;
    unsigned underruns_ = 0;
    double most_latency_ = 0;
};

}  // namespace kov

#endif
