#include "format/tick_cost.h"

#include "player/module.h"

namespace kov {

namespace {

// Counts as the player writes: PlayEvent for the entry, then at the tick's end ApplyTickEffects,
// which writes 2 for a pitch slide, 1 for a volume slide and 2 for a tone portamento on each
// channel where the line started one (a line tick clears every slide before reading the line).
struct ChannelSlides {
    bool pitch = false;
    bool volume = false;
    bool porta = false;
    std::size_t Writes() const { return (pitch ? 2 : 0) + (volume ? 1 : 0) + (porta ? 2 : 0); }
};

constexpr std::uint8_t EffectPitchSlideUp = 0x1;
constexpr std::uint8_t EffectPitchSlideDown = 0x2;
constexpr std::uint8_t EffectTonePortaVolumeSlide = 0x5;
constexpr std::uint8_t EffectVolumeSlide = 0xA;
constexpr std::uint8_t EffectSetVolume = 0xC;
constexpr std::uint8_t EffectPatternBreak = 0xD;

bool IsNote(std::uint8_t note) {
    return note >= 1 && note <= 12;
}
// A volume slide parameter of 0 or 50 slides by nothing.
bool Slides(std::uint8_t parameter) {
    return parameter != 0 && parameter != 50;
}

}  // namespace

std::size_t LineTickWrites(std::span<const std::uint8_t> module, std::size_t record,
                           const std::bitset<32>& defined) {
    ChannelSlides slides[ChannelCount];
    std::size_t writes = 0;
    std::size_t e = record + 1;
    for (;;) {
        const std::uint8_t channel_byte = module[e];
        const std::uint8_t note_byte = module[e + 1];
        const std::uint8_t inst_effect = module[e + 2];
        const std::uint8_t length = ChannelEntryLength(inst_effect);
        const std::uint8_t parameter = length == 4 ? module[e + 3] : 0;
        const std::uint8_t channel = channel_byte & 0x7F;
        const std::uint8_t effect = inst_effect & 0x0F;
        const std::uint8_t note = note_byte & 0x0F;
        if (channel < ChannelCount) {
            ChannelSlides& s = slides[channel];
            if (note_byte != 0 && effect == EffectTonePorta) {
                if (IsNote(note)) s.porta = true;  // sets up the slide only
            } else {
                if (note_byte != 0) {
                    writes += 1;  // key off
                    const std::uint8_t instrument = EntryInstrument(note_byte, inst_effect);
                    if (instrument != 0 && defined[instrument]) writes += InstrumentRecordSize;
                    if (IsNote(note)) writes += 3;  // volume refresh, F-number, key on
                }
                switch (effect) {
                    case EffectPitchSlideUp:
                    case EffectPitchSlideDown:
                        s.pitch = parameter != 0;
                        break;
                    case EffectTonePorta:
                        s.porta = true;
                        break;
                    case EffectTonePortaVolumeSlide:
                        s.volume = Slides(parameter);
                        s.porta = true;
                        break;
                    case EffectVolumeSlide:
                        s.volume = Slides(parameter);
                        break;
                    case EffectSetVolume:
                        writes += 1;
                        break;
                    default:
                        break;
                }
                if (effect == EffectPatternBreak && parameter < LinesPerPattern) break;
            }
        }
        e += length;
        if (channel_byte & LastEntryFlag) break;
    }
    for (const ChannelSlides& s : slides) writes += s.Writes();
    return writes;
}

}  // namespace kov
