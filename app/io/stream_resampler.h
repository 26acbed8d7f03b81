// Resampling of a sound that arrives block by block (libsoxr's streaming form), for live output.
#ifndef KOV_APP_IO_STREAM_RESAMPLER_H
#define KOV_APP_IO_STREAM_RESAMPLER_H

#include <cstdint>
#include <span>
#include <vector>

struct soxr;

namespace kov {

class StreamResampler {
  public:
    // Mono 16-bit samples from `from_rate` to `to_rate`, with the quality of Resample and, like
    // it, without dither, so that the same input gives the same output. Throws AudioFileError,
    // or std::bad_alloc when the memory libsoxr takes at its start (a few megabytes at most, and
    // unchecked by libsoxr) is not free: a caller that allocates nothing large between this and
    // the first blocks cannot see libsoxr fail.
    StreamResampler(double from_rate, double to_rate);
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    // Takes the next block of input and appends the output that is ready to `out`; the filter
    // holds back a few milliseconds until later input (or Finish) comes.
    void Process(std::span<const std::int16_t> in, std::vector<std::int16_t>& out);
    // The input has ended: appends the output still held back.
    void Finish(std::vector<std::int16_t>& out);

  private:
    void Run(const std::int16_t* in, std::size_t n, std::vector<std::int16_t>& out);

    soxr* soxr_ = nullptr;
    double ratio_;
};

}  // namespace kov

#endif
