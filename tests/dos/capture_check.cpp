// kov_dos_capture_check: the DOS end-to-end test's judge of DOSBox's screenshots and sound.
//
//   same-picture SHOT.png REFERENCE.png
//       the two mode 3 pictures show the same text screen: at least 98% of the 2,000 cells
//       agree in their colours (the fonts may differ)
//   scroll-position SHOT.png SCREEN.BIN
//       prints the scroll position (in scanlines) at which the picture in SCREEN.BIN (16,000
//       bytes of text memory, the rest of it cleared) looks like SHOT.png; fails when no
//       position matches 95% of the cells
//   sound FILE.raw loud|silent
//       FILE.raw is 16-bit signed stereo at 44,100 Hz (what SDL's disk audio driver writes for
//       DOSBox): "loud" needs a tenth of a second with an RMS of 300 or more, "silent" needs
//       every tenth of a second below 30
//
// Exit codes: 0 the check holds, 1 it does not (the reason on stderr), 2 bad usage or
// unreadable files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dos/capture_compare.h"

namespace {

constexpr double SamePictureMinimum = 0.98;
constexpr double ScrollMatchMinimum = 0.95;
constexpr int MaxScrollPos = 1522;
constexpr std::size_t SamplesPerTenth = 44100 / 10 * 2;
constexpr double LoudRms = 300.0;
constexpr double SilentRms = 30.0;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open the file");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int SamePicture(const std::string& shot, const std::string& reference) {
    const double fraction =
        dostest::MatchingFraction(dostest::WholeCellColours(dostest::ReadPng(shot), 0),
                                  dostest::WholeCellColours(dostest::ReadPng(reference), 0));
    std::printf("%.1f%% of the cells agree\n", fraction * 100.0);
    if (fraction < SamePictureMinimum) {
        std::fprintf(stderr,
                     "%s and %s show different screens: %.1f%% of the cells agree, %.0f%% needed\n",
                     shot.c_str(), reference.c_str(), fraction * 100.0, SamePictureMinimum * 100.0);
        return 1;
    }
    return 0;
}

int ScrollPosition(const std::string& shot, const std::string& screen) {
    std::vector<uint8_t> text_memory = ReadFile(screen);
    if (text_memory.size() != 16000) {
        throw std::runtime_error(screen + ": " + std::to_string(text_memory.size()) +
                                 " bytes, a screen image has 16000");
    }
    text_memory.resize(VgaTextMemoryBytes, 0);
    const dostest::ScrollMatch match = dostest::FindScrollPosition(
        dostest::ReadPng(shot), text_memory, MaxScrollPos, Vga8x16Font());
    if (match.fraction < ScrollMatchMinimum) {
        std::fprintf(stderr,
                     "%s does not show %s at any scroll position: at best %.1f%% of the cells "
                     "agree (position %d)\n",
                     shot.c_str(), screen.c_str(), match.fraction * 100.0, match.position);
        return 1;
    }
    std::printf("%d\n", match.position);
    std::fprintf(stderr, "%s: scroll position %d, %.1f%% of the cells agree\n", shot.c_str(),
                 match.position, match.fraction * 100.0);
    return 0;
}

int Sound(const std::string& path, const std::string& expectation) {
    if (expectation != "loud" && expectation != "silent") {
        std::fprintf(stderr, "sound: expected loud or silent, not %s\n", expectation.c_str());
        return 2;
    }
    const std::vector<uint8_t> bytes = ReadFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    const std::vector<double> rms = dostest::WindowRms(samples, SamplesPerTenth);
    if (rms.empty()) {
        std::fprintf(stderr, "%s: less than a tenth of a second of sound was captured\n",
                     path.c_str());
        return 1;
    }
    double loudest = 0.0;
    std::size_t loud = 0;
    for (double r : rms) {
        if (r > loudest) loudest = r;
        if (r >= LoudRms) ++loud;
    }
    std::printf("%zu tenths of a second, %zu of them loud, loudest RMS %.0f\n", rms.size(), loud,
                loudest);
    if (expectation == "loud" && loud == 0) {
        std::fprintf(stderr, "%s: silent: no tenth of a second reaches an RMS of %.0f\n",
                     path.c_str(), LoudRms);
        return 1;
    }
    if (expectation == "silent" && loudest >= SilentRms) {
        std::fprintf(stderr, "%s: not silent: an RMS of %.0f, silence is below %.0f\n",
                     path.c_str(), loudest, SilentRms);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "same-picture") return SamePicture(args[1], args[2]);
        if (args.size() == 3 && args[0] == "scroll-position")
            return ScrollPosition(args[1], args[2]);
        if (args.size() == 3 && args[0] == "sound") return Sound(args[1], args[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kov_dos_capture_check: %s\n", e.what());
        return 2;
    }
    std::fprintf(stderr,
                 "usage: kov_dos_capture_check same-picture SHOT.png REFERENCE.png\n"
                 "       kov_dos_capture_check scroll-position SHOT.png SCREEN.BIN\n"
                 "       kov_dos_capture_check sound FILE.raw loud|silent\n");
    return 2;
}
