#include "app/io/audio_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "app/io/atomic_file.h"
#include "app/io/checked_stdout.h"

namespace kov {

std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, double from_rate,
                                   double to_rate) {
    if (from_rate == to_rate) return in;
    std::vector<std::int16_t> out(static_cast<std::size_t>(in.size() * to_rate / from_rate + 0.5));
    // 16-bit output is dithered by default, with fresh random noise each run; the samples come
    // from a 16-bit chip already, and the same module should give the same file every time.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(from_rate, to_rate, 1, in.data(), in.size(), nullptr,
                                            out.data(), out.size(), &done, &io, &quality, nullptr);
    if (error) throw AudioFileError(std::string("resampling failed: ") + error);
    out.resize(done);
    return out;
}

namespace {

constexpr int Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int Flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

bool IsStdout(const std::string& path) {
    return path == "-";
}

int FormatFor(const std::string& path) {
    if (IsStdout(path)) return Wav;
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav") return Wav;
    if (ext == ".flac") return Flac;
    throw AudioFileError(
        "cannot write '" + path +
        "': unknown file type (use .wav or .flac, or - for WAV on standard output)");
}

SF_INFO MonoInfo(int format, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    return info;
}

// Encodes through an open SNDFILE and closes it; returns an error text, empty on success.
std::string Encode(SNDFILE* f, const std::vector<std::int16_t>& samples) {
    const sf_count_t written =
        sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    std::string error = written == static_cast<sf_count_t>(samples.size()) ? "" : sf_strerror(f);
    // Closing writes the header's sizes (WAV) or the last frames (FLAC).
    if (sf_close(f) != 0 && error.empty()) error = "cannot finish the file";
    return error;
}

// A growing block of memory that libsndfile writes into as if it were a seekable file.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? m->position
                            : whence == SEEK_END ? MemoryLength(user)
                                                 : 0;
    if (base + offset < 0) return -1;
    m->position = base + offset;
    return m->position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t available = std::max<sf_count_t>(0, MemoryLength(user) - m->position);
    const sf_count_t n = std::min(count, available);
    if (n > 0) std::memcpy(out, m->bytes.data() + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}

sf_count_t MemoryWrite(const void* in, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(m->position + count);
    if (end > m->bytes.size()) m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->position, in, static_cast<std::size_t>(count));
    m->position += count;
    return count;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

}  // namespace

void CheckAudioOutputPath(const std::string& path) {
    FormatFor(path);
}

void WriteAudioFile(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    SF_INFO info = MonoInfo(FormatFor(path), rate);
    if (IsStdout(path)) {
        WriteWavToStdout(samples, rate);
        return;
    }
    io::AtomicFile file(path);
    // libsndfile writes and seeks on the temporary file's descriptor itself; it does not close it.
    SNDFILE* f = sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!f) file.Fail(sf_strerror(nullptr));
    const std::string error = Encode(f, samples);
    if (!error.empty()) file.Fail(error);
    file.Commit();
}

void WriteWavToStdout(const std::vector<std::int16_t>& samples, int rate) {
    // Standard output may be a pipe, where the header's sizes could not be written back after the
    // samples: the file is made in memory (at most some 60 MB for the longest render) and then
    // written out whole.
    SF_INFO info = MonoInfo(Wav, rate);
    MemoryFile memory;
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!f) throw AudioFileError(std::string("standard output: ") + sf_strerror(nullptr));
    const std::string error = Encode(f, samples);
    if (!error.empty()) throw AudioFileError("standard output: " + error);
    io::WriteStdout(memory.bytes);
    io::FlushStdout();
}

}  // namespace kov
