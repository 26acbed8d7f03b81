// Writing rendered sound to disk: resampling with libsoxr, encoding with libsndfile.
#ifndef KOV_APP_IO_AUDIO_FILE_H
#define KOV_APP_IO_AUDIO_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/io/error.h"
#include "app/io/output_path.h"

namespace kov {

// Names the file (or standard output) and the reason; `kov` exits 2 for it.
struct AudioFileError : io::Error {
    using io::Error::Error;
};

// Converts mono 16-bit samples from one rate to another (high-quality band-limited resampling),
// block by block through StreamResampler so that libsoxr's own memory stays small. Throws
// std::bad_alloc when the output's room cannot be had, AudioFileError when libsoxr fails.
std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, double from_rate,
                                   double to_rate);

// What WriteAudioFile writes, for io::CheckOutput before any work is done: a .wav or .flac file
// (the extension in any case), or "-" for WAV on standard output.
inline const io::OutputType AudioOutputType{
    "a WAV or FLAC sound file", {".wav", ".flac"}, "WAV on standard output"};

// Writes mono 16-bit samples; the format follows the extension (.wav, .flac), and "-" writes WAV
// to standard output. A file appears under its name only when complete (io::AtomicFile). Throws
// AudioFileError naming the file, or io::Error for standard output.
void WriteAudioFile(const std::string& path, const std::vector<std::int16_t>& samples, int rate);

// Writes the samples as a WAV file to standard output, checked; the bytes are the same as those of
// WriteAudioFile's .wav file. Throws io::Error ("standard output: ...").
void WriteWavToStdout(const std::vector<std::int16_t>& samples, int rate);

}  // namespace kov

#endif
