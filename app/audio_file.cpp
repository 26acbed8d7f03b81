/*
 * Writes mono 16-bit sound to disk: Resample converts the sample rate in one libsoxr call, and
 * WriteAudioFile encodes the samples with libsndfile into a temporary file beside the target, then
 * renames it into place. Every failure throws AudioFileError and leaves no temporary file behind.
 */
#include "app/audio_file.h"

#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kov {

std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, double from_rate, double to_rate) {
    if (from_rate == to_rate) return in;
    // The output buffer is sized from the rate ratio and rounded, e.g. 1000 samples from 44100 to
    // 48000 Hz gives 1088.4 + 0.5, so 1088.
    std::vector<std::int16_t> out(static_cast<std::size_t>(in.size() * to_rate / from_rate + 0.5));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(from_rate, to_rate, 1, in.data(), in.size(), nullptr, out.data(),
                                            out.size(), &done, &io, &quality, nullptr);
    if (error) throw AudioFileError(std::string("resampling failed: ") + error);
    // soxr may produce fewer samples than the estimate; `done` holds the real count.
    out.resize(done);
    return out;
}

namespace {

int FormatFor(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lowercasing lets ".WAV" or ".Flac" pick the same format.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (ext == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    throw AudioFileError("cannot write '" + path + "': unknown file type (use .wav or .flac)");
}

}  // namespace

void WriteAudioFile(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = FormatFor(path);
    // The process id in the name keeps two runs writing the same path from sharing one temporary
    // file.
    const std::string temp = path + ".part-" + std::to_string(getpid());
    SNDFILE* f = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!f) throw AudioFileError("cannot write '" + path + "': " + sf_strerror(nullptr));
    const sf_count_t written = sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    // The message is read before sf_close, which invalidates the handle.
    const std::string write_error = sf_strerror(f);
    const int close_error = sf_close(f);
    if (written != static_cast<sf_count_t>(samples.size()) || close_error != 0) {
        std::remove(temp.c_str());
        throw AudioFileError("cannot write '" + path + "': " + write_error);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temp.c_str());
        throw AudioFileError("cannot write '" + path + "': " + reason);
    }
}

}  // namespace kov
