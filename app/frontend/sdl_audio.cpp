#include "app/frontend/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/session/module_render.h"

namespace kov {

namespace {

// The device's buffer in frames: about 5 ms at 48 kHz, small beside the queue in front of it.
constexpr Uint16 DeviceBufferFrames = 256;

// The device starts playing once this much is queued, not on the first block: the first blocks
// may come unevenly (a window's first frame takes a while to appear), and a device started on
// one short block would run dry at once.
constexpr double StartLevel = 0.02;

// While it exists, what is written to standard error goes nowhere. ALSA's library writes its
// own diagnostics there while SDL tries its drivers on a machine without a sound card (a page of
// "cannot find card '0'"); SDL's error text, which says the same in a line, is what the user gets.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

int PreferredRate() {
    SDL_AudioSpec preferred{};
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) != 0) return 0;
    SDL_free(name);
    return preferred.freq > 0 ? preferred.freq : 0;
}

}  // namespace

SdlAudio::SdlAudio() {
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw NoSoundDevice(SDL_GetError());
    const int preferred = PreferredRate();
    SDL_AudioSpec want{};
    want.freq = preferred > 0 ? preferred : DefaultRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DeviceBufferFrames;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw NoSoundDevice(error);
    }
    rate_ = have.freq;
    buffer_frames_ = have.samples;
    resampler_ = std::make_unique<StreamResampler>(ChipRateHz, rate_);
}

SdlAudio::~SdlAudio() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double SdlAudio::QueuedSeconds() {
    const Uint32 bytes = SDL_GetQueuedAudioSize(device_);
    return static_cast<double>(bytes / sizeof(std::int16_t)) / rate_;
}

void SdlAudio::Send(const std::vector<std::int16_t>& samples) {
    if (samples.empty()) return;
    if (started_ && SDL_GetQueuedAudioSize(device_) == 0) ++underruns_;
    SDL_QueueAudio(device_, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
    most_latency_ =
        std::max(most_latency_, QueuedSeconds() + static_cast<double>(buffer_frames_) / rate_);
    if (!started_ && QueuedSeconds() >= StartLevel) Start();
}

void SdlAudio::Start() {
    started_ = true;
    SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::Queue(const std::vector<std::int16_t>& samples) {
    out_.clear();
    resampler_->Process(samples, out_);
    Send(out_);
}

void SdlAudio::Drain() {
    out_.clear();
    resampler_->Finish(out_);
    Send(out_);
    if (!started_) Start();
    while (SDL_GetQueuedAudioSize(device_) > 0) SDL_Delay(5);
    // The device's own buffer, taken from the queue last, still has to be heard.
    SDL_Delay(static_cast<Uint32>(1000 * buffer_frames_ / rate_ + 20));
}

void SdlAudio::Pause(bool paused) {
    if (started_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

}  // namespace kov
