// The YM3812's published facts, one behaviour at a time: ROM tables, pitch, multipliers, the
// envelope generator's rates, key scaling, LFO depths, waveforms, connections, rhythm mode, the
// DAC, and the core's own contract (write timing, block size, reset).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "synth_test_util.h"

namespace {

using namespace synth_test;
using synth::Ym3812;

// ---------------------------------------------------------------------------------------------
// ROM tables and the level conversion

TEST(ChipTables, LogSinAndExpMatchTheDieRomEntries) {
    const synth::ChipTables& t = synth::Tables();
    // Entries read from the chip: log-sin 0x859, 0x6c3, 0x607, 0x58b ... 0; exp 0 ... 0x3fa.
    EXPECT_EQ(t.LogSin[0], 0x859);
    EXPECT_EQ(t.LogSin[1], 0x6C3);
    EXPECT_EQ(t.LogSin[2], 0x607);
    EXPECT_EQ(t.LogSin[3], 0x58B);
    EXPECT_EQ(t.LogSin[255], 0);
    EXPECT_EQ(t.Exp[0], 0);
    EXPECT_EQ(t.Exp[128], 424);  // sqrt(2) - 1
    EXPECT_EQ(t.Exp[255], 0x3FA);
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(t.LogSin[i], t.LogSin[i - 1]) << i;
        EXPECT_GE(t.Exp[i], t.Exp[i - 1]) << i;
    }
}

TEST(ChipTables, AttenuationToLevelHalvesEvery256Steps) {
    const struct {
        std::uint32_t attenuation;
        std::uint32_t level;
    } cases[] = {{0, 4084},   {256, 2042},   {512, 1021},  {768, 510},
                 {128, 2888}, {12 * 256, 0}, {40 * 256, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(synth::AttenuationToLevel(c.attenuation), c.level) << c.attenuation;
}

TEST(ChipTables, WaveformsAreTheFourOpl2Shapes) {
    const auto& w = synth::Tables().Waveform;
    const std::uint16_t sign = synth::WaveSign;
    const std::uint16_t quiet = synth::Tables().LogSin[0];
    // Quarter points: rising zero, peak, falling zero, negative peak.
    EXPECT_EQ(w[0][0], quiet);
    EXPECT_EQ(w[0][255], 0);
    EXPECT_EQ(w[0][256], 0);
    EXPECT_EQ(w[0][767], sign | 0);
    EXPECT_EQ(w[0][1023], sign | quiet);
    for (int i = 0; i < 1024; ++i) {
        const bool second_half = i >= 512;
        EXPECT_EQ(w[1][i], second_half ? quiet : w[0][i]) << i;            // half sine
        EXPECT_EQ(w[2][i], w[0][i] & ~sign) << i;                          // absolute sine
        EXPECT_EQ(w[3][i], (i & 0x100) ? quiet : (w[0][i] & ~sign)) << i;  // quarter sine
    }
}

// ---------------------------------------------------------------------------------------------
// Pitch

TEST(Pitch, A4IsFnum0x244AtBlock4) {
    const auto s = Render(CarrierOnly(1, 4, 0x244), synth::NativeRateHz);
    EXPECT_NEAR(Frequency(s, 0, s.size()), 439.99, 1.0);
}

TEST(Pitch, EachBlockDoublesTheFrequency) {
    for (int block = 0; block < 8; ++block) {
        const auto s = Render(CarrierOnly(1, block, 0x244), synth::NativeRateHz);
        const double expected = 0x244 * 49716.0 / std::pow(2.0, 20 - block);
        EXPECT_NEAR(Frequency(s, 0, s.size()), expected, 1.0) << "block " << block;
    }
}

TEST(Pitch, MultiplierTableHasNo11_13Or14) {
    const double multiple[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    const double base = 0x200 * 49716.0 / std::pow(2.0, 18);  // block 2
    for (int m = 0; m < 16; ++m) {
        const auto s = Render(CarrierOnly(m, 2, 0x200), synth::NativeRateHz);
        EXPECT_NEAR(Frequency(s, 0, s.size()), base * multiple[m], 1.5) << "multiplier " << m;
    }
}

TEST(Pitch, VibratoFollowsTheEightStepPatternAtBothDepths) {
    // F-number 0x2C0: its top three bits (5) are the deviation at depth 1, in F-number units.
    const double full = 5.0 / 0x2C0;
    const double pattern[8] = {1, 0.5, 0, -0.5, -1, -0.5, 0, 0.5};
    for (int depth = 0; depth < 2; ++depth) {
        Ym3812 chip;
        for (const auto& w : CarrierOnly(1, 4, 0x2C0)) chip.Write(w.reg, w.value);
        chip.Write(0x23, 0x40 | 0x20 | 1);  // vibrato on
        chip.Write(0xBD, depth ? 0x40 : 0x00);
        const double base_step = 0x2C0 << 4;  // F-number << block, per sample
        std::vector<std::int16_t> buf(1024);
        for (int window = 0; window < 8; ++window) {
            const std::uint32_t before = chip.channel(0).op[1].phase;
            chip.Generate(buf.data(), buf.size());
            const double step = (chip.channel(0).op[1].phase - before) / 1024.0;
            const double expected = full * pattern[window] * (depth ? 1.0 : 0.5);
            EXPECT_NEAR(step / base_step - 1.0, expected, 1e-5)
                << "depth " << depth << " window " << window;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Levels: output scale, total level, key-scale level, tremolo

TEST(Level, FullScaleSineSpansMinus4088To4080AfterTheDac) {
    const auto s = Render(CarrierOnly(1, 4, 0x244), 4000);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 4080);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -4088);
}

TEST(Level, KeyScaleLevelAttenuatesBy3_1p5And6DbPerOctave) {
    // Block 4, F-number 0x1B3: 21 steps of 0.75 dB at 6 dB/octave.
    const double expected_db[4] = {0.0, 21 * 0.375, 21 * 0.1875, 21 * 0.75};
    const int reference = PeakAbs(Render(CarrierOnly(1, 4, 0x1B3), 4000), 100, 4000);
    for (int ksl = 1; ksl < 4; ++ksl) {
        const auto s = Render(CarrierOnly(1, 4, 0x1B3, ksl << 6), 4000);
        const double db = 20 * std::log10(double(reference) / PeakAbs(s, 100, 4000));
        EXPECT_NEAR(db, expected_db[ksl], 0.2) << "KSL " << ksl;
    }
}

TEST(Level, TremoloDepthsAreAbout1And4Point8Db) {
    for (int depth = 0; depth < 2; ++depth) {
        Writes w = CarrierOnly(0x80 | 1, 4, 0x244);  // tremolo bit in the multiplier register
        w.push_back(W(0, 0xBD, depth ? 0x80 : 0x00));
        const auto s = Render(w, 210 * 64 + 1000);
        int lo = 1 << 20, hi = 0;
        for (std::size_t from = 0; from + 256 <= s.size(); from += 128) {
            const int p = PeakAbs(s, from, from + 256);
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        const double db = 20 * std::log10(double(hi) / lo);
        EXPECT_NEAR(db, depth ? 4.8 : 1.1, 0.3) << "depth " << depth;
    }
}

TEST(Level, AnOperatorSoundsUpToTheSilenceThreshold) {
    // At SilentAttenuation every waveform entry gives level 0, which is what lets the core skip
    // operators there.
    const synth::ChipTables& t = synth::Tables();
    int audible_entries = 0;
    for (const auto& wave : t.Waveform)
        for (const std::uint16_t entry : wave)
            audible_entries += t.SignedLevel[entry + synth::SilentAttenuation] != 0;
    EXPECT_EQ(audible_entries, 0);

    // One unit (0.094 dB) less and a carrier still reaches -1 at the peak of its negative half
    // (level -1 halved rounds down). Total level 63 (504 units) and 40 key-scale steps at
    // 6 dB/octave (320 units: block 7, F-number 0x100) make 824; the tremolo at depth 1 adds 7
    // over samples 896-1023 (831, just below the threshold) and 8 over samples 1024-1151.
    Writes w = CarrierOnly(0x80 | 1, 7, 0x100, 0xC0 | 63);
    w.push_back(W(0, 0xBD, 0x80));
    const auto s = Render(w, 1152);
    EXPECT_EQ(*std::min_element(s.begin() + 896, s.begin() + 1024), -1);
    EXPECT_EQ(*std::max_element(s.begin() + 896, s.begin() + 1024), 0);
    EXPECT_EQ(PeakAbs(s, 1024, 1152), 0);
}

// ---------------------------------------------------------------------------------------------
// Envelope generator

// Steps the chip one sample at a time until `done` holds; returns the number of samples, or -1.
int SamplesUntil(Ym3812& chip, const std::function<bool(const synth::Operator&)>& done, int limit) {
    std::int16_t s;
    for (int n = 1; n <= limit; ++n) {
        chip.Generate(&s, 1);
        if (done(chip.channel(0).op[1])) return n;
    }
    return -1;
}

// Carrier of channel 0 set up for envelope measurements; F-number 0x100 so that key scaling
// adds nothing at low blocks.
void EnvelopeVoice(Ym3812& chip, int ar, int dr, int sl, int rr, bool sustaining, bool ksr,
                   int block, int fnum = 0x100) {
    chip.Write(0x23, (sustaining ? 0x20 : 0) | (ksr ? 0x10 : 0) | 1);
    chip.Write(0x43, 0);
    chip.Write(0x63, (ar << 4) | dr);
    chip.Write(0x83, (sl << 4) | rr);
    chip.Write(0xA0, fnum & 0xFF);
    chip.Write(0xB0, 0x20 | (block << 2) | (fnum >> 8));
}

// Samples from the end of the attack until the envelope has risen by `units` (0.094 dB each).
int DecayTime(int dr, int units, bool ksr = false, int block = 0, int fnum = 0x100,
              bool note_select = false, int limit = 1 << 22) {
    Ym3812 chip;
    chip.Write(0x08, note_select ? 0x40 : 0);
    EnvelopeVoice(chip, 15, dr, 15, 0, true, ksr, block, fnum);
    const int attack = SamplesUntil(
        chip, [](const synth::Operator& op) { return op.envelope == 0; }, 100);
    if (attack < 0) return -1;
    return SamplesUntil(
        chip, [units](const synth::Operator& op) { return op.envelope >= units; }, limit);
}

TEST(Envelope, DecayRatesDoubleInSpeedPerStep) {
    // Rates below 12 move one unit on every other step of a period of 2^(11 - rate) samples;
    // from 12 on the envelope moves every sample by 1, 2, 4, 8 units.
    for (int dr = 1; dr <= 15; ++dr) {
        const int expected = dr <= 11 ? 128 << (12 - dr) : 128 >> (dr - 12);
        const int tolerance = dr <= 11 ? 2 << (11 - dr) : 1;
        EXPECT_NEAR(DecayTime(dr, 128), expected, tolerance) << "decay rate " << dr;
    }
}

TEST(Envelope, DecayRateZeroNeverMoves) {
    EXPECT_EQ(DecayTime(0, 1, false, 0, 0x100, false, 100000), -1);
}

TEST(Envelope, AttackRatesDoubleInSpeedPerStep) {
    int previous = 0;
    for (int ar = 2; ar <= 12; ++ar) {
        Ym3812 chip;
        EnvelopeVoice(chip, ar, 0, 0, 0, true, false, 0);
        const int t = SamplesUntil(
            chip, [](const synth::Operator& op) { return op.envelope == 0; }, 1 << 23);
        ASSERT_GT(t, 0) << "attack rate " << ar;
        if (previous) {
            EXPECT_NEAR(double(previous) / t, 2.0, 0.2) << "attack rate " << ar;
        }
        previous = t;
    }
}

TEST(Envelope, AttackRateZeroNeverStarts) {
    Ym3812 chip;
    EnvelopeVoice(chip, 0, 0, 0, 0, true, false, 4);
    EXPECT_EQ(SamplesUntil(
                  chip, [](const synth::Operator& op) { return op.envelope < 0x3FF; }, 200000),
              -1);
}

TEST(Envelope, AttackRate15IsInstantOnlyFromEffectiveRate62) {
    // Block 4 with key-scale rate: effective rate 60 + 8 -> 63, instant at key on.
    Ym3812 fast;
    EnvelopeVoice(fast, 15, 0, 0, 0, true, true, 4);
    EXPECT_EQ(SamplesUntil(
                  fast, [](const synth::Operator& op) { return op.envelope == 0; }, 100),
              1);
    // Block 0 without key scaling: rate 60 ramps over a few samples.
    Ym3812 ramp;
    EnvelopeVoice(ramp, 15, 0, 0, 0, true, false, 0);
    const int t = SamplesUntil(
        ramp, [](const synth::Operator& op) { return op.envelope == 0; }, 100);
    EXPECT_GT(t, 3);
    EXPECT_LT(t, 16);
}

TEST(Envelope, SustainingTypeHoldsAtSustainLevelAndTheOtherKeepsFalling) {
    for (bool sustaining : {true, false}) {
        Ym3812 chip;
        EnvelopeVoice(chip, 15, 12, 4, 8, sustaining, false, 0);  // sustain level 12 dB = 128 units
        std::vector<std::int16_t> buf(20000);
        chip.Generate(buf.data(), buf.size());
        const std::uint16_t env = chip.channel(0).op[1].envelope;
        if (sustaining) {
            EXPECT_EQ(env, 128);
        } else {
            EXPECT_GT(env, 200);
        }
    }
}

TEST(Envelope, SustainLevel15Means93Db) {
    Ym3812 chip;
    EnvelopeVoice(chip, 15, 15, 15, 0, true, false, 0);
    std::vector<std::int16_t> buf(1000);
    chip.Generate(buf.data(), buf.size());
    EXPECT_EQ(chip.channel(0).op[1].envelope, 31 * 32);
}

TEST(Envelope, KeyOffReleasesAtTheReleaseRate) {
    Ym3812 chip;
    EnvelopeVoice(chip, 15, 0, 0, 9, true, false, 0);
    std::vector<std::int16_t> buf(100);
    chip.Generate(buf.data(), buf.size());
    ASSERT_EQ(chip.channel(0).op[1].envelope, 0);
    chip.Write(0xB0, 0x01);  // key off
    // Release rate 9: one unit on every other step of a period of 2^(11 - 9) samples.
    const int t = SamplesUntil(
        chip, [](const synth::Operator& op) { return op.envelope >= 256; }, 100000);
    EXPECT_NEAR(t, 256 * 8, 8);
    EXPECT_EQ(chip.channel(0).op[1].state, synth::EnvelopeState::Release);
}

TEST(Envelope, KeyScaleRateAddsTheKeyCode) {
    // Block 7, F-number bit 9 set: key code 15. Without key-scale rate only 15 >> 2 = 3 is added.
    const int off = DecayTime(6, 128, false, 7, 0x200);
    const int on = DecayTime(6, 128, true, 7, 0x200);
    EXPECT_NEAR(double(off) / on, 8.0, 0.5);
}

TEST(Envelope, NoteSelectTakesTheKeyCodeFromFnumBit8) {
    // Block 4, F-number 0x100 (bit 8 set, bit 9 clear): key code 8 normally, 9 with note select;
    // rate 32 moves on 4 of 8 steps, rate 33 on 5.
    const int normal = DecayTime(6, 256, true, 4, 0x100, false);
    const int selected = DecayTime(6, 256, true, 4, 0x100, true);
    EXPECT_NEAR(double(normal) / selected, 1.25, 0.05);
}

// ---------------------------------------------------------------------------------------------
// Waveforms and connections

struct Shape {
    int min, max;
    double near_zero;  // fraction of samples with |x| <= 16
};

Shape ShapeOf(const std::vector<std::int16_t>& s) {
    Shape r{0, 0, 0};
    int zeros = 0;
    for (auto x : s) {
        r.min = std::min<int>(r.min, x);
        r.max = std::max<int>(r.max, x);
        zeros += std::abs(x) <= 16;
    }
    r.near_zero = double(zeros) / s.size();
    return r;
}

TEST(Waveform, TheFourWaveformsHaveTheirShapes) {
    const Shape sine = ShapeOf(Render(CarrierOnly(1, 4, 0x244, 0, 0), 20000));
    const Shape half = ShapeOf(Render(CarrierOnly(1, 4, 0x244, 0, 1), 20000));
    const Shape abs = ShapeOf(Render(CarrierOnly(1, 4, 0x244, 0, 2), 20000));
    const Shape quarter = ShapeOf(Render(CarrierOnly(1, 4, 0x244, 0, 3), 20000));
    EXPECT_LT(sine.min, -4000);
    EXPECT_LT(sine.near_zero, 0.02);
    EXPECT_GE(half.min, 0);
    EXPECT_NEAR(half.near_zero, 0.5, 0.03);
    EXPECT_GE(abs.min, 0);
    EXPECT_LT(abs.near_zero, 0.02);
    EXPECT_GE(quarter.min, 0);
    EXPECT_NEAR(quarter.near_zero, 0.5, 0.03);
    for (const Shape& s : {sine, half, abs, quarter}) EXPECT_EQ(s.max, 4080);
}

TEST(Waveform, WaveformBitsHaveNoEffectWhileSelectIsDisabled) {
    const auto sine = Render(CarrierOnly(1, 4, 0x244, 0, 0), 5000);
    for (int waveform = 1; waveform < 4; ++waveform) {
        Writes w = CarrierOnly(1, 4, 0x244, 0, waveform);
        w[0] = W(0, 0x01, 0x00);
        EXPECT_EQ(Render(w, 5000), sine) << "waveform " << waveform;
        // Enabling the select later makes the stored waveform sound.
        w.push_back(W(2500, 0x01, 0x20));
        const auto s = Render(w, 5000);
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 2500, sine.begin()));
        EXPECT_GE(*std::min_element(s.begin() + 2500, s.end()), 0) << "waveform " << waveform;
    }
}

// The modulator of channel 0 alone at full level (the carrier never attacks).
Writes ModulatorAlone(int connection_and_feedback) {
    return {W(0, 0x01, 0x20), W(0, 0x20, 0x21),
            W(0, 0x40, 0x00), W(0, 0x60, 0xF0),
            W(0, 0x80, 0x0F), W(0, 0x23, 0x21),
            W(0, 0x43, 0x00), W(0, 0x63, 0x00),
            W(0, 0x83, 0x0F), W(0, 0xC0, connection_and_feedback),
            W(0, 0xA0, 0x44), W(0, 0xB0, 0x32)};
}

TEST(Connection, AdditiveHearsTheModulatorAndFmDoesNot) {
    const auto fm = Render(ModulatorAlone(0), 5000);
    const auto additive = Render(ModulatorAlone(1), 5000);
    EXPECT_EQ(PeakAbs(fm, 0, fm.size()), 0);
    EXPECT_EQ(PeakAbs(additive, 0, additive.size()), 4088);
    EXPECT_NEAR(Frequency(additive, 0, additive.size()), 439.99, 12.0);
}

TEST(Connection, FeedbackBendsTheModulatorsSine) {
    // Up to feedback 5 the wave moves steadily further from the sine; above that it turns
    // chaotic, so only the order of the gentle settings is pinned down.
    const auto plain = Render(ModulatorAlone(1), 5000);
    EXPECT_NEAR(Frequency(plain, 0, plain.size()), 439.99, 12.0);
    double previous_distance = 0;
    for (int fb = 1; fb < 6; ++fb) {
        const auto s = Render(ModulatorAlone(1 | (fb << 1)), 5000);
        double distance = 0;
        for (std::size_t i = 0; i < s.size(); ++i) distance += std::abs(s[i] - plain[i]);
        EXPECT_GT(distance, previous_distance) << "feedback " << fb;
        previous_distance = distance;
    }
}

// ---------------------------------------------------------------------------------------------
// Rhythm mode

// Channels 6-8: every operator attack 15, decay 0, sustaining, full level, sine.
Writes DrumInstruments() {
    Writes w = {W(0, 0x01, 0x20)};
    for (int off : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
        w.push_back(W(0, 0x20 + off, 0x21));
        w.push_back(W(0, 0x40 + off, 0x00));
        w.push_back(W(0, 0x60 + off, 0xF0));
        w.push_back(W(0, 0x80 + off, 0x0F));
    }
    for (int ch = 6; ch < 9; ++ch) {
        w.push_back(W(0, 0xC0 + ch, 0x01));  // additive: the bass drum drops its modulator
        w.push_back(W(0, 0xA0 + ch, 0x44));
        w.push_back(W(0, 0xB0 + ch, 0x12));
    }
    return w;
}

TEST(Rhythm, DrumKeysActOnlyInRhythmMode) {
    Writes w = DrumInstruments();
    w.push_back(W(0, 0xBD, 0x1F));
    EXPECT_EQ(PeakAbs(Render(w, 3000), 0, 3000), 0);
}

TEST(Rhythm, BassDrumPlaysAtDoubleLevel) {
    Writes w = DrumInstruments();
    w.push_back(W(0, 0xBD, 0x30));
    const auto drum = Render(w, 5000);
    EXPECT_EQ(*std::max_element(drum.begin(), drum.end()), 8160);  // 2 x 4084, after the DAC
    EXPECT_NEAR(Frequency(drum, 0, drum.size()), 439.99, 12.0);
}

TEST(Rhythm, BassDrumHearsItsModulatorWithoutTheOneSampleLatch) {
    // Channel 6 in FM connection at F-number 0: neither operator's phase moves, so from key-on
    // (instant attack) the modulator outputs a constant and the carrier sits where that constant
    // moves it. A melodic carrier's first sample still reads the latched output of the sample
    // before, when the modulator was silent; the bass drum reads the current output at once.
    const Writes voice = {W(0, 0x30, 0x31), W(0, 0x33, 0x31), W(0, 0x50, 0x00), W(0, 0x53, 0x00),
                          W(0, 0x70, 0xF0), W(0, 0x73, 0xF0), W(0, 0x90, 0x0F), W(0, 0x93, 0x0F),
                          W(0, 0xC6, 0x00), W(0, 0xA6, 0x00), W(0, 0xB6, 0x10)};
    Writes melodic = voice;
    melodic.push_back(W(100, 0xB6, 0x30));
    Writes drum = voice;
    drum.push_back(W(0, 0xBD, 0x20));
    drum.push_back(W(100, 0xBD, 0x30));
    const auto m = Render(melodic, 200);
    const auto d = Render(drum, 200);
    ASSERT_EQ(PeakAbs(m, 0, 100), 0);
    ASSERT_EQ(PeakAbs(d, 0, 100), 0);
    EXPECT_NE(m[100], m[101]);  // unmodulated, then modulated
    EXPECT_EQ(m[101], m[199]);
    EXPECT_NE(m[101], 0);
    EXPECT_EQ(d[100], 2 * m[101]);  // modulated from the first sample on, at double level
    EXPECT_EQ(d[199], 2 * m[101]);
}

TEST(Rhythm, EachDrumSoundsOnlyWithItsKeyBit) {
    const struct {
        int bit;
        const char* name;
    } drums[] = {{0x10, "bass drum"},
                 {0x08, "snare"},
                 {0x04, "tom-tom"},
                 {0x02, "cymbal"},
                 {0x01, "hi-hat"}};
    for (const auto& d : drums) {
        Writes w = DrumInstruments();
        w.push_back(W(0, 0xBD, 0x20));
        w.push_back(W(2000, 0xBD, 0x20 | d.bit));
        const auto s = Render(w, 6000);
        EXPECT_EQ(PeakAbs(s, 0, 2000), 0) << d.name;
        EXPECT_GT(PeakAbs(s, 2000, 6000), 2000) << d.name;
    }
}

TEST(Rhythm, TomTomIsAPlainSineAtItsChannelsPitch) {
    Writes w = DrumInstruments();
    w.push_back(W(0, 0xBD, 0x24));
    const auto s = Render(w, synth::NativeRateHz);
    EXPECT_NEAR(Frequency(s, 0, s.size()), 439.99, 1.0);
}

TEST(Rhythm, NoiseRunsWhileRhythmModeIsOff) {
    // The hi-hat reads the noise generator, which runs from reset whether or not anything
    // listens: keying it at sample 7000 sounds the same with rhythm mode on from the start or
    // switched on at that moment.
    Writes early = DrumInstruments();
    early.push_back(W(0, 0xBD, 0x20));
    early.push_back(W(7000, 0xBD, 0x21));
    Writes late = DrumInstruments();
    late.push_back(W(7000, 0xBD, 0x21));
    const auto a = Render(early, 12000);
    const auto b = Render(late, 12000);
    EXPECT_GT(PeakAbs(a, 7000, 12000), 1000);
    EXPECT_TRUE(std::equal(a.begin() + 7000, a.end(), b.begin() + 7000));
}

// ---------------------------------------------------------------------------------------------
// DAC

TEST(Dac, DropsLowBitsOfLargeValuesTowardsMinusInfinity) {
    const struct {
        std::int32_t in;
        std::int16_t out;
    } cases[] = {{0, 0},           {511, 511},      {-512, -512},   {512, 512},
                 {513, 512},       {-513, -514},    {1023, 1022},   {1025, 1024},
                 {-1025, -1028},   {2047, 2044},    {4084, 4080},   {-4084, -4088},
                 {16385, 16384},   {32767, 32704},  {40000, 32704}, {-32768, -32768},
                 {-40000, -32768}, {-16447, -16448}};
    for (const auto& c : cases) EXPECT_EQ(synth::DacRoundTrip(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------------------------------------
// The core's contract

TEST(Core, AWriteAtSampleNIsHeardInSampleN) {
    // Key-scale rate at block 4 makes attack rate 15 instant.
    Writes w = CarrierOnly(0x10 | 1, 4, 0x244);
    w.back().sample = 100;
    const auto s = Render(w, 200);
    EXPECT_EQ(PeakAbs(s, 0, 100), 0);
    EXPECT_NE(s[100], 0);
}

// A stream that touches everything: melodic voices with feedback, tremolo and vibrato, rhythm
// mode switched on and off, key-offs and pitch changes.
Writes BusyStream() {
    Writes w = DrumInstruments();
    w.push_back(W(0, 0xBD, 0xC0));
    for (int ch = 0; ch < 6; ++ch) {
        const int m = (ch / 3) * 8 + ch % 3;
        w.push_back(W(0, 0x20 + m, 0xE1 + ch % 3));
        w.push_back(W(0, 0x23 + m, 0x61));
        w.push_back(W(0, 0x40 + m, 0x10 + ch));
        w.push_back(W(0, 0x60 + m, 0xF4));
        w.push_back(W(0, 0x63 + m, 0xC5));
        w.push_back(W(0, 0x80 + m, 0x24));
        w.push_back(W(0, 0x83 + m, 0x36));
        w.push_back(W(0, 0xE0 + m, ch & 3));
        w.push_back(W(0, 0xC0 + ch, (ch << 1) | (ch == 4)));
    }
    for (std::uint32_t tick = 0; tick < 20; ++tick) {
        const std::uint32_t at = tick * 997 + 1;
        for (int ch = 0; ch < 9; ++ch) {
            w.push_back(W(at, 0xA0 + ch, 0x50 + 17 * tick + 5 * ch));
            w.push_back(W(at, 0xB0 + ch, ((tick + ch) % 3 ? 0x20 : 0) | ((2 + ch % 4) << 2) | 1));
        }
        w.push_back(W(at, 0xBD, tick % 5 == 2 ? 0xC0 : 0xE0 | (tick & 0x1F)));
    }
    return w;
}

TEST(Core, BlockSizeDoesNotChangeTheOutput) {
    const Writes w = BusyStream();
    const std::uint32_t length = 21000;
    const auto whole = Render(w, length);
    Ym3812 chip;
    std::vector<std::int16_t> single(length);
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        while (next < w.size() && w[next].sample == i) {
            chip.Write(w[next].reg, w[next].value);
            ++next;
        }
        chip.Generate(&single[i], 1);
    }
    EXPECT_GT(PeakAbs(whole, 0, length), 1000);
    EXPECT_EQ(single, whole);
}

TEST(Core, ResetReturnsToThePowerOnState) {
    const Writes w = BusyStream();
    const auto fresh = Render(w, 21000);
    Ym3812 chip;
    std::vector<std::int16_t> out(fresh.size());
    for (const auto& x : w) chip.Write(x.reg, x.value);
    chip.Generate(out.data(), out.size());
    chip.Reset();
    EXPECT_EQ(chip.reg(0xBD), 0);
    std::size_t done = 0;
    for (const auto& x : w) {
        if (x.sample > done) {
            chip.Generate(out.data() + done, x.sample - done);
            done = x.sample;
        }
        chip.Write(x.reg, x.value);
    }
    chip.Generate(out.data() + done, out.size() - done);
    EXPECT_EQ(out, fresh);
}

}  // namespace

namespace {

// An FM voice with feedback on melodic channel `c` (operator slots of the channel's two operators).
synth_test::Writes FmVoiceOn(int c) {
    using synth_test::W;
    static const int slot[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    const int m = slot[c];
    return {W(0, 0x01, 0x20),     W(0, 0x20 + m, 0x21), W(0, 0x23 + m, 0x21), W(0, 0x40 + m, 0x10),
            W(0, 0x43 + m, 0x00), W(0, 0x60 + m, 0xF2), W(0, 0x63 + m, 0xF3), W(0, 0x80 + m, 0x35),
            W(0, 0x83 + m, 0x35), W(0, 0xC0 + c, 0x06), W(0, 0xA0 + c, 0x41), W(0, 0xB0 + c, 0x32)};
}

}  // namespace

TEST(Channels, EveryMelodicChannelSoundsTheSameWithoutRhythmMode) {
    const auto reference = synth_test::Render(FmVoiceOn(0), 4000);
    ASSERT_GT(synth_test::PeakAbs(reference, 0, reference.size()), 1000);
    for (int c = 1; c < 9; ++c)
        EXPECT_EQ(synth_test::Render(FmVoiceOn(c), 4000), reference) << "channel " << c;
}
