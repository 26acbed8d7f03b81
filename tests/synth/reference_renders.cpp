/*
 * Finds the reference register scripts in the directory given by KOV_OPL_REF_DIR, parses them, and
 * loads the render stored beside each one. ReferenceScripts lists the `.txt` scripts.
 * LoadReferenceScript and LoadReferenceRender each take one of those paths, check that the file is
 * a regular file under a size cap, and read it. Any failure throws std::runtime_error naming the
 * file. The render's path comes from the script's path, so a render is only found if it sits next
 * to its script.
 */
#include "reference_renders.h"

#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "synth/ym3812.h"

namespace synth_test {

namespace fs = std::filesystem;

namespace {

const fs::path RefDir = KOV_OPL_REF_DIR;

// The largest script or render read: the biggest reference file is well under 1 MB.
constexpr std::uintmax_t MaxFileBytes = 64u << 20;

// A missing path fails here as "not a regular file". The size is checked before anything is read,
// so an oversized file is refused without being loaded.
void CheckRegularFile(const fs::path& path) {
    if (!fs::is_regular_file(path))
        throw std::runtime_error(path.string() + ": not a regular file");
    if (fs::file_size(path) > MaxFileBytes)
        throw std::runtime_error(path.string() + ": larger than " + std::to_string(MaxFileBytes) +
                                 " bytes");
}

}  // namespace

std::vector<fs::path> ReferenceScripts() {
    if (!fs::is_directory(RefDir)) throw std::runtime_error(RefDir.string() + " is missing");
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(RefDir))
        if (e.path().extension() == ".txt") scripts.push_back(e.path());
    // directory_iterator yields entries in an unspecified order, so sorting keeps the scripts in
    // the same order on every run.
    std::sort(scripts.begin(), scripts.end());
    // This counts only `.txt` files, so a directory that holds only renders is refused too.
    if (scripts.empty()) throw std::runtime_error("no scripts in " + RefDir.string());
    return scripts;
}

synth::OplScript LoadReferenceScript(const fs::path& script) {
    CheckRegularFile(script);
    std::ifstream in(script, std::ios::binary);
    // The stream is read in binary mode, so `\r\n` line ends reach the parser unchanged; the
    // parser accepts them.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A failure without end of file, such as an open that failed, is reported; the end of the text
    // alone is not.
    if (!in && !in.eof()) throw std::runtime_error(script.string() + ": cannot be read");
    return synth::ParseOplScript(text, script.string());
}

std::vector<std::int16_t> LoadReferenceRender(const fs::path& script) {
    fs::path wav = script;
    // The render path is built from the script path: `a.txt` becomes `a.ymfm.wav`.
    wav.replace_extension(".ymfm.wav");
    CheckRegularFile(wav);
    const std::string name = wav.string();
    SF_INFO info{};
    // sf_close is the deleter, so the file is closed on every throw that `fail` makes below.
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(name.c_str(), SFM_READ, &info),
                                                           sf_close);
    if (!file) throw std::runtime_error(name + ": " + sf_strerror(nullptr));
    // `fail` always throws, so the checks stop at the first mismatch.
    auto fail = [&name](const std::string& what) { throw std::runtime_error(name + ": " + what); };
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) fail("not a WAV file");
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) fail("not 16-bit PCM");
    if (info.channels != 1) fail(std::to_string(info.channels) + " channels, not mono");
    // The rate must be the chip's native rate, so the render compares sample for sample with the
    // synthesizer's output.
    if (info.samplerate != static_cast<int>(synth::NativeRateHz))
        fail("rate " + std::to_string(info.samplerate) + ", not " +
             std::to_string(synth::NativeRateHz));
    // With one channel, frames and samples are the same count.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    if (sf_readf_short(file.get(), samples.data(), info.frames) != info.frames)
        fail("ends before its " + std::to_string(info.frames) + " samples");
    return samples;
}

}  // namespace synth_test
