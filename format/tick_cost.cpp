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

// A volume slide parameter of 0 or 50 slides by nothing.
bool Slides(std::uint8_t parameter) {
    return parameter != 0 && parameter != 50;
}

}  // namespace

TickWork& TickWork::operator+=(const TickWork& other) {
    writes += other.writes;
    entries += other.entries;
    played += other.played;
    records += other.records;
    passed_entries += other.passed_entries;
    jumps += other.jumps;
    advances = advances || other.advances;
    return *this;
}

double TickMicroseconds(const TickWork& work) {
    const double instructions =
        TickInstructions + double(EntryInstructions) * double(work.entries) +
        double(PlayedInstructions) * double(work.played) +
        double(WriteInstructions) * double(work.writes) +
        double(RecordInstructions) * double(work.records) +
        double(PassedEntryInstructions) * double(work.passed_entries) +
        double(JumpInstructions) * double(work.jumps + (work.advances ? 1 : 0));
    return instructions * InstructionMicroseconds +
           double(work.writes) * OplWriteAccesses * PortAccessMicroseconds;
}

LineWalk WalkLine(std::span<const std::uint8_t> module, std::size_t record,
                  const std::bitset<32>& defined) {
    ChannelSlides slides[ChannelCount];
    LineWalk walk;
    TickWork& w = walk.work;
    std::size_t e = record + 1;
    for (;;) {
        const std::uint8_t channel_byte = module[e];
        const std::uint8_t note_byte = module[e + 1];
        const std::uint8_t inst_effect = module[e + 2];
        const std::uint8_t length = ChannelEntryLength(inst_effect);
        const std::uint8_t parameter = length == 4 ? module[e + 3] : 0;
        const std::uint8_t channel = EntryChannel(channel_byte);
        const std::uint8_t effect = EntryEffect(inst_effect);
        const std::uint8_t note = EntryNote(note_byte);
        ++w.entries;
        if (channel < ChannelCount) {
            ++w.played;
            ChannelSlides& s = slides[channel];
            if (note_byte != 0 && effect == EffectTonePorta) {
                if (IsNote(note)) s.porta = true;  // sets up the slide only
            } else {
                if (note_byte != 0) {
                    w.writes += 1;  // key off
                    const std::uint8_t instrument = EntryInstrument(note_byte, inst_effect);
                    if (instrument != 0 && defined[instrument]) w.writes += InstrumentRecordSize;
                    if (IsNote(note)) w.writes += 3;  // volume refresh, F-number, key on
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
                        w.writes += 1;
                        break;
                    default:
                        break;
                }
                if (effect == EffectPatternBreak && parameter < LinesPerPattern) {
                    walk.break_to = parameter;
                    break;
                }
            }
        }
        e += length;
        if (channel_byte & LastEntryFlag) break;
    }
    for (const ChannelSlides& s : slides) w.writes += s.Writes();
    return walk;
}

std::array<TickWork, 64> SearchWorks(std::span<const std::uint8_t> module, std::size_t first) {
    std::array<TickWork, 64> works{};
    if (first == 0) return works;
    // works[t] is settled at the first record whose line number reaches t; `settled` counts the
    // targets settled so far (they are settled in ascending order).
    TickWork passed;
    std::size_t settled = 0;
    std::size_t r = first;
    while (settled < works.size()) {
        const std::uint8_t line_byte = module[r];
        TickWork looked = passed;
        ++looked.records;
        const std::size_t line = LineNumber(line_byte);
        const bool last = line_byte & LastLineFlag;
        for (; settled < works.size() && (settled <= line || last); ++settled)
            works[settled] = looked;
        if (last) break;
        std::size_t e = r + 1;
        for (;;) {
            const bool last_entry = module[e] & LastEntryFlag;
            e += ChannelEntryLength(module[e + 2]);
            ++passed.passed_entries;
            if (last_entry) break;
        }
        ++passed.records;
        r = e;
    }
    return works;
}

}  // namespace kov
