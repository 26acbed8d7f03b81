/*
 * Builds a ModuleInfo for a module file by walking its sections in file order: the header, an
 * optional NUL-terminated description, the instrument list, the order list, the pattern offset
 * table and each pattern's line records. Along the way it records every rule the file breaks.
 * DescribeModule runs one Describer. Its Header reads the signature, version and flags, and
 * Sections runs only when the flags byte exists, stopping at the first section the file cannot
 * hold. The structural check's fault is added last as a refusal. Every rule goes through Broke,
 * and Run merges and sorts what it kept. WalkPattern reads line records both for the Describer and
 * for other callers such as the dump.
 */
#include "format/module_info.h"

#include <algorithm>

#include "format/module_check.h"

namespace kov {

namespace {

std::string Num(std::size_t n) {
    return std::to_string(n);
}

std::string Hex2(unsigned v) {
    // Lower-case, with the prefix: 31 gives "0x1f".
    static const char digits[] = "0123456789abcdef";
    return std::string("0x") + digits[(v >> 4) & 0xF] + digits[v & 0xF];
}

class Describer {
  public:
    explicit Describer(std::span<const std::uint8_t> b) : b_(b) {}

    ModuleInfo Run();

  private:
    // A rule found, with the order it was found in: rules at one offset are listed in that order.
    struct Found {
        // Taken from found_, so it is unique and breaks ties between rules at the same offset in
        // the order they were found.
        std::size_t seq;
        BrokenRule rule;
        // With this order the heap's front is the kept rule that sorts last, the one to evict
        // first.
        bool operator<(const Found& other) const {
            return rule.offset != other.rule.offset ? rule.offset < other.rule.offset
                                                    : seq < other.seq;
        }
    };
    // The entry counts of each effect number in a pattern's records.
    using EffectCounts = std::array<unsigned, 16>;

    bool Has(std::size_t offset, std::size_t length) const { return offset + length <= b_.size(); }
    void Header();
    void Sections();
    void Order(std::size_t list, std::size_t count);
    void Patterns();
    PatternWalk Walk(unsigned pattern, std::size_t first, bool rules, EffectCounts& effects);
    std::string SectionAt(std::size_t offset) const;
    void Broke(std::size_t offset, std::string what, bool refused = false);
    // A rule played in a defined way whose text is made only when it is listed.
    template <typename Text>
    void Played(std::size_t offset, Text text) {
        // The text is built only when the rule could still be listed: the heap has room, or its
        // offset comes before the last kept one. An equal offset would lose the seq tie-break in
        // Broke, so skipping it saves only work, and found_ still advances so seq values stay
        // unique.
        if (kept_.size() < MaxListedRules || offset < kept_.front().rule.offset) {
            Broke(offset, text());
        } else {
            ++found_;
            ++info_.broken_left_out;
        }
    }

    std::span<const std::uint8_t> b_;
    ModuleInfo info_;
    std::size_t instruments_offset_ = 0;
    std::size_t found_ = 0;        // rules found so far
    std::vector<Found> refusals_;  // all of them (at most two)
    std::vector<Found> kept_;      // a heap of the first rules played in a defined way
};

ModuleInfo Describer::Run() {
    info_.size = b_.size();
    Header();
    if (info_.flags) Sections();
    // Added as a refusal after everything else; the sort below puts it among the others by offset.
    if (const auto fault = CheckModule(b_)) Broke(fault->offset, fault->what, true);
    std::vector<Found> all = std::move(refusals_);
    all.insert(all.end(), kept_.begin(), kept_.end());
    // By offset, then by order found, so rules at one offset keep their discovery order.
    std::sort(all.begin(), all.end());
    for (Found& f : all) info_.broken.push_back(std::move(f.rule));
    return info_;
}

// Every refusal is kept; of the rules played in a defined way, the first MaxListedRules by offset
// (a heap whose top is the last of them), and the others only counted. The list stays small
// however many rules a module breaks.
void Describer::Broke(std::size_t offset, std::string what, bool refused) {
    Found found{found_++, BrokenRule{offset, std::move(what), refused}};
    if (refused) {
        refusals_.push_back(std::move(found));
        return;
    }
    if (kept_.size() < MaxListedRules) {
        kept_.push_back(std::move(found));
        std::push_heap(kept_.begin(), kept_.end());
        return;
    }
    ++info_.broken_left_out;
    // With the heap full, exactly one rule is left out either way, which is why broken_left_out
    // grows first. If MaxListedRules rules are kept, the last at offset 900, a new one at 500
    // evicts the front; a new one at 950 is dropped.
    if (!(found < kept_.front())) return;
    std::pop_heap(kept_.begin(), kept_.end());
    kept_.back() = std::move(found);
    std::push_heap(kept_.begin(), kept_.end());
}

void Describer::Header() {
    const std::size_t n = std::min<std::size_t>(b_.size(), 16);
    info_.signature.assign(reinterpret_cast<const char*>(b_.data()), n);
    // A file shorter than four bytes fails the compare, but the n >= 4 test below keeps it from a
    // refusal here; the structural check reports the truncation.
    info_.signature_accepted = info_.signature.compare(0, 4, "KOV ") == 0;
    if (Has(ModuleVersionOffset, 1)) info_.version = b_[ModuleVersionOffset];
    if (Has(ModuleFlagsOffset, 1)) info_.flags = b_[ModuleFlagsOffset];
    // The player tests these two and nothing else; the structural check lets them through.
    if (n >= 4 && !info_.signature_accepted) {
        Broke(0,
              "the signature does not begin with 'KOV ': the player refuses the module (status 3)",
              true);
    } else if (info_.version && *info_.version != ModuleVersion) {
        Broke(ModuleVersionOffset,
              "version " + Hex2(*info_.version) +
                  ", not 0x10: the player refuses the module (status 4)",
              true);
    }
}

void Describer::Sections() {
    std::size_t p = ModuleHeaderSize;
    if (*info_.flags & FlagsDescription) {
        std::size_t end = p;
        while (end < b_.size() && b_[end] != 0) ++end;
        // No NUL before the end: nothing after the description is described; the structural
        // check's fault covers it.
        if (end == b_.size()) return;
        info_.description.emplace(reinterpret_cast<const char*>(b_.data() + p), end - p);
        p = end + 1;
    }
    instruments_offset_ = p;
    // The latest definition of each number so far, to mark it replaced by the next.
    std::array<std::size_t, 256> latest;
    // max_size() marks "no definition yet": every real index is below it, so the test at the next
    // replacement fails.
    latest.fill(info_.instruments.max_size());
    for (;;) {
        if (!Has(p, 1)) return;
        const std::uint8_t n = b_[p];
        if (n == 0) break;
        if (!Has(p + 1, InstrumentRecordSize)) return;
        InstrumentInfo ins{p, n, {}, false};
        std::copy_n(b_.begin() + static_cast<std::ptrdiff_t>(p + 1), InstrumentRecordSize,
                    ins.record.begin());
        // Number 5 defined at index 0 and again at index 3: index 0 is marked replaced and
        // latest[5] becomes 3.
        if (latest[n] < info_.instruments.size()) info_.instruments[latest[n]].replaced = true;
        latest[n] = info_.instruments.size();
        // Still listed, and still replaced or replacing by number like any other.
        if (n > MaxInstrument) {
            Broke(p, "instrument number " + Num(n) +
                         " in the instrument list is above 31: the definition is passed over");
        }
        info_.instruments.push_back(ins);
        p += 1 + InstrumentRecordSize;
    }
    // Steps past the 0 that ends the instrument list.
    ++p;
    if (!Has(p, 1)) return;
    info_.order_offset = p;
    const std::size_t count = b_[p];
    // order_offset stays set even when the list is cut short, so SectionAt can name the section.
    if (!Has(p + 1, count)) return;
    Order(p + 1, count);
    if (!Has(p + 1 + count, PatternTableSize)) return;
    info_.table_offset = p + 1 + count;
    Patterns();
}

void Describer::Order(std::size_t list, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t e = b_[list + i];
        OrderInfo o{list + i, e, (e & OrderJump) != 0, e & 0x7Fu, std::nullopt, std::nullopt};
        std::size_t pos = i;
        // At most count + 1 steps: a jump chain that visits more entries than the list has must
        // revisit one, so it is a cycle and lands_at and pattern stay nullopt. Entries [pattern 5,
        // jump 0, jump 1]: entry 2 goes to 1, then to 0, and lands at 0 with pattern 5.
        for (std::size_t steps = 0; steps <= count; ++steps) {
            if (!(b_[list + pos] & OrderJump)) {
                o.lands_at = static_cast<unsigned>(pos);
                // The whole byte, since the jump bit is clear.
                o.pattern = b_[list + pos];
                break;
            }
            pos = b_[list + pos] & 0x7F;
            // A target past the list's end leaves the entry unresolved.
            if (pos >= count) break;
        }
        info_.order.push_back(o);
    }
}

void Describer::Patterns() {
    bool used[PatternCount] = {};
    for (const OrderInfo& o : info_.order) {
        // Only plain entries mark a pattern used; every jump that lands ends on a plain entry,
        // which is counted itself.
        if (!o.jump && o.entry < PatternCount) used[o.entry] = true;
    }
    // The offsets walked so far: patterns that share one are walked once, and their rules found
    // once, under the first of them that plays.
    struct Walked {
        std::size_t first;
        unsigned pattern;
        PatternWalk walk;
        EffectCounts effects;
        bool rules_found;
    };
    std::vector<Walked> walked;
    for (unsigned p = 0; p < PatternCount; ++p) {
        const std::size_t at = info_.table_offset + 2 * p;
        // Little-endian 16-bit offset.
        const std::size_t first = b_[at] | (b_[at + 1] << 8);
        // Unused patterns with offset 0 are left out. Used ones with offset 0 are listed with no
        // records, and complete stays true.
        if (first == 0 && !used[p]) continue;
        PatternInfo pattern{p, first, 0, 0, used[p], true, std::nullopt};
        // An offset below the end of the table lands in an earlier section, read as line records.
        if (used[p] && first != 0 && first < info_.table_offset + PatternTableSize) {
            Broke(at, "pattern " + Num(p) + ": its offset " + Num(first) + " points into the " +
                          SectionAt(first) + ": the bytes there are read as line records");
        }
        if (first != 0) {
            auto earlier = std::find_if(walked.begin(), walked.end(),
                                        [first](const Walked& w) { return w.first == first; });
            if (earlier == walked.end()) {
                walked.push_back(Walked{first, p, {}, {}, used[p]});
                earlier = walked.end() - 1;
                // Rules are looked for only when this first sharer is played.
                earlier->walk = Walk(p, first, used[p], earlier->effects);
            } else {
                pattern.same_as = earlier->pattern;
                // The first sharer was unused, so its walk found no rules; the first used sharer
                // walks again with rules. That refills the same effect counts with the same
                // numbers.
                if (used[p] && !earlier->rules_found) {
                    earlier->rules_found = true;
                    Walk(p, first, true, earlier->effects);
                }
            }
            pattern.size = earlier->walk.size;
            pattern.records = earlier->walk.records;
            pattern.complete = earlier->walk.complete;
            // Each used pattern adds its counts, so records that several played patterns share are
            // counted once per pattern.
            if (used[p]) {
                for (unsigned e = 0; e < info_.effect_uses.size(); ++e) {
                    info_.effect_uses[e] += earlier->effects[e];
                }
            }
        }
        info_.patterns.push_back(pattern);
    }
}

// The pattern's line records as far as the file holds them, with the effects of their entries;
// with `rules`, also what the player plays in a defined way there.
PatternWalk Describer::Walk(unsigned pattern, std::size_t first, bool rules,
                            EffectCounts& effects) {
    effects.fill(0);
    const std::string name = "pattern " + Num(pattern);
    int previous_line = -1;
    return WalkPattern(b_, first, [&](const LineInfo& line) {
        // Counted for every entry, whether or not rules are looked for.
        for (const EntryInfo& e : line.entries) ++effects[e.inst_effect & 0x0F];
        if (!rules) return;
        const unsigned number = line.line_byte & 0x7F;
        const auto where = [&] { return name + ", line " + Num(number); };
        if (number >= LinesPerPattern) {
            Played(line.offset, [&] {
                return where() +
                       ": line numbers end at 63; this record and the ones after it in the "
                       "pattern are not played";
            });
        } else if (static_cast<int>(number) <= previous_line) {
            Played(line.offset, [&] {
                return where() + " comes after line " + Num(previous_line) +
                       ": this record and the ones after it in the pattern are not played";
            });
        }
        previous_line = std::max(previous_line, static_cast<int>(number));
        int previous_channel = -1;
        for (const EntryInfo& e : line.entries) {
            const unsigned channel = e.channel_byte & 0x7F;
            const unsigned effect = e.inst_effect & 0x0F;
            if (channel >= ChannelCount) {
                Played(e.offset, [&] {
                    return where() + ": channel byte " + Hex2(e.channel_byte) +
                           " names no channel (0..8 are channels 1 to 9): the entry is passed "
                           "over";
                });
                // A bad channel does not move previous_channel, so the next entry is compared with
                // the last good one.
                continue;
            }
            if (static_cast<int>(channel) <= previous_channel) {
                Played(e.offset, [&] {
                    return where() + ": channel " + Num(channel + 1) + " comes after channel " +
                           Num(static_cast<unsigned>(previous_channel) + 1) +
                           " in the line: every entry plays, in stored order";
                });
            }
            previous_channel = std::max(previous_channel, static_cast<int>(channel));
            const unsigned note = e.note_byte & 0x0F;
            // Note numbers 13 and 14, or 0 in a nonzero byte, are the unused ones this check
            // reports.
            if (note == 13 || note == 14 || (note == 0 && e.note_byte != 0)) {
                Played(e.offset, [&] {
                    return where() + ", channel " + Num(channel + 1) + ": note byte " +
                           Hex2(e.note_byte) + " has note number " + Num(note) +
                           (effect == EffectTonePorta
                                ? ", which is not used: with effect 3 nothing plays"
                                : ", which is not used: it keys the channel off");
                });
            }
        }
    });
}

std::string Describer::SectionAt(std::size_t offset) const {
    // Tested in file order. Callers pass offsets below the end of the table, so the last answer
    // covers the table itself.
    if (offset < ModuleHeaderSize) return "header";
    if (offset < instruments_offset_) return "description";
    if (offset < info_.order_offset) return "instrument list";
    if (offset < info_.table_offset) return "order list";
    return "pattern offset table";
}

}  // namespace

bool ModuleInfo::Refused() const {
    return std::any_of(broken.begin(), broken.end(), [](const BrokenRule& r) { return r.refused; });
}

// A linear search; nullptr for a number with no entry, such as an unused pattern with offset 0.
const PatternInfo* ModuleInfo::Pattern(unsigned number) const {
    for (const PatternInfo& p : patterns) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

ModuleInfo DescribeModule(std::span<const std::uint8_t> bytes) {
    return Describer(bytes).Run();
}

PatternWalk WalkPattern(std::span<const std::uint8_t> bytes, std::size_t first,
                        const std::function<void(const LineInfo&)>& each) {
    const auto has = [&bytes](std::size_t offset, std::size_t length) {
        return offset + length <= bytes.size();
    };
    PatternWalk walk;
    // Reused for each record; its entries are cleared before filling.
    LineInfo line{};
    std::size_t r = first;
    while (has(r, 1)) {
        line.offset = r;
        line.line_byte = bytes[r];
        line.entries.clear();
        std::size_t e = r + 1;
        bool whole = false;
        // An entry has at least three bytes; its third byte decides whether it has a fourth, the
        // parameter.
        while (has(e, 3)) {
            const std::size_t length = ChannelEntryLength(bytes[e + 2]);
            if (!has(e, length)) break;
            EntryInfo entry{e, bytes[e], bytes[e + 1], bytes[e + 2], std::nullopt};
            if (length == 4) entry.param = bytes[e + 3];
            line.entries.push_back(entry);
            e += length;
            if (entry.channel_byte & LastEntryFlag) {
                whole = true;
                break;
            }
        }
        // A record the file cuts off is not counted and not passed to `each`; the walk keeps what
        // the whole records before it gave.
        if (!whole) break;
        ++walk.records;
        // Measured to the end of the last whole record: from offset 100, records of 1+3 and 1+4+3
        // bytes give 12.
        walk.size = e - first;
        walk.complete = (line.line_byte & LastLineFlag) != 0;
        each(line);
        // The record with the last-line flag ends the pattern; bytes after it are never read as
        // records.
        if (walk.complete) break;
        r = e;
    }
    return walk;
}

OperatorFields DecodeOperator(const std::array<std::uint8_t, InstrumentRecordSize>& record,
                              bool modulator) {
    // Record bytes 0, 2, 4, 6 and 9 are the carrier's; the modulator's follow each of them.
    const unsigned m = modulator ? 1 : 0;
    // Operator byte pairs interleave carrier then modulator, so m picks the second of each pair.
    const unsigned r20 = record[0 + m], r40 = record[2 + m], r60 = record[4 + m],
                   r80 = record[6 + m], rE0 = record[9 + m];
    return OperatorFields{(r20 >> 7) & 1, (r20 >> 6) & 1, (r20 >> 5) & 1, (r20 >> 4) & 1,
                          r20 & 0xF,      r40 >> 6,       r40 & 0x3F,     r60 >> 4,
                          r60 & 0xF,      r80 >> 4,       r80 & 0xF,      rE0 & 3};
}

ChannelFields DecodeChannel(const std::array<std::uint8_t, InstrumentRecordSize>& record) {
    // Feedback in bits 1 to 3, connection in bit 0; bits 4 to 7 are not read.
    return ChannelFields{(record[8] >> 1) & 7u, (record[8] & 1) != 0};
}

const char* WaveformName(unsigned waveform) {
    static constexpr const char* Names[4] = {"sine", "half sine", "absolute sine", "quarter sine"};
    // The mask keeps any value in range of the four names.
    return Names[waveform & 3];
}

const char* EffectName(unsigned effect) {
    switch (effect) {
        case 0x0:
            return "no effect";
        case 0x1:
            return "pitch slide up";
        case 0x2:
            return "pitch slide down";
        case 0x3:
            return "tone portamento";
        case 0x5:
            return "tone portamento with volume slide";
        case 0xA:
            return "volume slide";
        case 0xC:
            return "set volume";
        case 0xD:
            return "pattern break";
        case 0xF:
            return "set speed";
        default:
            // Every effect number not named above gets this text.
            return "none (parameter not read)";
    }
}

}  // namespace kov
