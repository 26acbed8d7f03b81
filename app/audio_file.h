// Writing rendered sound to disk: resampling with libsoxr, encoding with libsndfile.
#ifndef KOV_APP_AUDIO_FILE_H
#define KOV_APP_AUDIO_FILE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kov {

struct AudioFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Converts mono 16-bit samples from one rate to another (high-quality band-limited resampling).
std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, double from_rate, double to_rate);

// Writes mono 16-bit samples; the format follows the extension (.wav, .flac). The file appears
// under its name only when complete: it is written to a temporary name beside it and renamed.
// Throws AudioFileError naming the file.
void WriteAudioFile(const std::string& path, const std::vector<std::int16_t>& samples, int rate);

}  // namespace kov

#endif
