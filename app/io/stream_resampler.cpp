#include "app/io/stream_resampler.h"

#include <soxr.h>

#include <cstdlib>
#include <new>
#include <string>

#include "app/io/audio_file.h"

namespace kov {

namespace {

// libsoxr takes its working memory when it is created and over its first blocks (its filter and
// buffers: some hundreds of kilobytes, 1 MB at 384,000 Hz in blocks of 16,384 samples, 2.3 MB in
// blocks of 65,536) and does not check that it got it: short of memory it crashes. This much is
// made sure of before it starts.
constexpr std::size_t SoxrHeadroom = std::size_t{8} << 20;

// Takes the headroom and gives it back at once, so that its address space is free again for
// libsoxr, the next to allocate; throws std::bad_alloc when it cannot be had.
void EnsureHeadroom() {
    void* volatile block = std::malloc(SoxrHeadroom);  // volatile: the allocation is not elided
    if (block == nullptr) throw std::bad_alloc();
    std::free(block);
}

}  // namespace

StreamResampler::StreamResampler(double from_rate, double to_rate) : ratio_(to_rate / from_rate) {
    EnsureHeadroom();
    // As in Resample: no dither, whose noise would differ from run to run.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(from_rate, to_rate, 1, &error, &io, &quality, nullptr);
    if (error) throw AudioFileError(std::string("cannot start resampling: ") + error);
}

StreamResampler::~StreamResampler() {
    soxr_delete(soxr_);
}

void StreamResampler::Run(const std::int16_t* in, std::size_t n, std::vector<std::int16_t>& out) {
    // A null input tells libsoxr that the input has ended; it then gives what it holds, over as
    // many calls as the output room needs.
    for (;;) {
        const std::size_t room = static_cast<std::size_t>(n * ratio_) + 1024;
        const std::size_t at = out.size();
        out.resize(at + room);
        std::size_t used = 0;
        std::size_t done = 0;
        const soxr_error_t error =
            soxr_process(soxr_, in, in ? n : 0, &used, out.data() + at, room, &done);
        out.resize(at + done);
        if (error) throw AudioFileError(std::string("resampling failed: ") + error);
        if (in) {
            in += used;
            n -= used;
            if (n == 0) return;
        } else if (done < room) {
            return;
        }
    }
}

void StreamResampler::Process(std::span<const std::int16_t> in, std::vector<std::int16_t>& out) {
    if (!in.empty()) Run(in.data(), in.size(), out);
}

void StreamResampler::Finish(std::vector<std::int16_t>& out) {
    Run(nullptr, 0, out);
}

}  // namespace kov
