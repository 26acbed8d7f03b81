#include "app/io/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>

#include "app/io/atomic_file.h"
#include "app/io/checked_stdout.h"
#include "app/io/stream_resampler.h"

namespace kov {

namespace {

// Samples handed to the resampler at a time: a third of a second of the chip's sound.
constexpr std::size_t ResampleBlock = 1 << 14;

}  // namespace

std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, double from_rate,
                                   double to_rate) {
    if (from_rate == to_rate) return in;
    // Block by block through the streaming form. Handed a whole song in one call, libsoxr copies
    // all of it into buffers of its own and does not check those allocations: short of memory it
    // crashes instead of failing. Blocks keep its buffers small and sized at the first blocks. The
    // output's room is taken first, where a failure is std::bad_alloc, and the resampler made
    // after it, so that the headroom it makes sure of is still there for its first blocks.
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(in.size() * (to_rate / from_rate)) + ResampleBlock);
    StreamResampler resampler(from_rate, to_rate);
    const std::span<const std::int16_t> all(in);
    for (std::size_t at = 0; at < all.size(); at += ResampleBlock) {
        resampler.Process(all.subspan(at, std::min(ResampleBlock, all.size() - at)), out);
    }
    resampler.Finish(out);
    return out;
}

namespace {

constexpr int Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
// More than the header of a 16-bit PCM WAV file takes (44 bytes, a few more with extra chunks).
constexpr std::size_t WavHeaderRoom = 256;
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
    // An exception must not cross libsndfile's C frames: a failed allocation is a short write
    // there (libsndfile then fails), and std::bad_alloc once it has returned.
    bool out_of_memory = false;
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
    if (end > m->bytes.size()) {
        try {
            m->bytes.resize(end);
        } catch (const std::bad_alloc&) {
            m->out_of_memory = true;
        }
        if (m->out_of_memory) return 0;
    }
    std::memcpy(m->bytes.data() + m->position, in, static_cast<std::size_t>(count));
    m->position += count;
    return count;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

}  // namespace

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
    // The header and the samples, so that the file is not grown (and copied) as it is written.
    memory.bytes.reserve(WavHeaderRoom + samples.size() * sizeof(std::int16_t));
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (memory.out_of_memory) {
        if (f) sf_close(f);
        throw std::bad_alloc();
    }
    if (!f) throw AudioFileError(std::string("standard output: ") + sf_strerror(nullptr));
    const std::string error = Encode(f, samples);
    if (memory.out_of_memory) throw std::bad_alloc();
    if (!error.empty()) throw AudioFileError("standard output: " + error);
    io::WriteStdout(memory.bytes);
    io::FlushStdout();
}

}  // namespace kov
