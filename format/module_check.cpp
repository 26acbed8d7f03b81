#include "format/module_check.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <vector>

#include "format/number_text.h"
#include "format/tick_cost.h"
#include "player/module.h"

namespace kov {

namespace {

std::string Num(std::size_t n) {
    return std::to_string(n);
}

std::string Milliseconds(double us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", us / 1000);
    return text;
}

// "its tick takes 12.4 ms on a 16 MHz 386SX (690 OPL2 writes, 46 channel entries read), more than
// ...": what the tick does, so that the author sees which part to thin out.
std::string TickTooLong(const TickWork& w, double us, double budget) {
    std::string what = WithThousands(w.writes) + " OPL2 writes, " + WithThousands(w.entries) +
                       " channel entries read";
    if (w.records > 1) {  // the search looks at the record it stops at, and passes over the rest
        what += ", a pattern break's search passing over " + WithThousands(w.records - 1) +
                " line records with " + WithThousands(w.passed_entries) + " entries";
    }
    if (w.jumps > 0) what += ", " + WithThousands(w.jumps) + " order-list jumps";
    return "its tick takes " + Milliseconds(us) + " on " + SlowestMachine + " (" + what +
           "), more than the " + Milliseconds(budget) +
           " (half the timer's period) that leave the program room to scroll and see Esc";
}

class Checker {
  public:
    explicit Checker(std::span<const std::uint8_t> b) : b_(b) {}

    std::optional<ModuleFault> Run();

  private:
    std::optional<ModuleFault> Patterns(std::size_t list, std::size_t count, std::size_t table);
    std::optional<ModuleFault> Pattern(unsigned pattern, std::size_t first);
    std::optional<ModuleFault> Ticks(std::size_t list, std::size_t count, std::size_t table);
    std::size_t PatternOffset(std::size_t table, unsigned pattern) const {
        return b_[table + 2 * pattern] | (b_[table + 2 * pattern + 1] << 8);
    }
    bool Has(std::size_t offset, std::size_t length) const { return offset + length <= b_.size(); }
    // The offset just past the channel entries of the line record at `record`.
    std::size_t LineEnd(std::size_t record) const {
        std::size_t e = record + 1;
        for (;;) {
            const bool last = b_[e] & LastEntryFlag;
            e += ChannelEntryLength(b_[e + 2]);
            if (last) return e;
        }
    }

    std::span<const std::uint8_t> b_;
    std::bitset<32> defined_;  // instrument numbers the list defines
    bool normal_rate_ = false;
};

std::optional<ModuleFault> Checker::Run() {
    const std::size_t size = b_.size();
    if (size > MaxModuleSize)
        return ModuleFault{MaxModuleSize, "the module is larger than 65,536 bytes"};
    if (!Has(0, 4)) return ModuleFault{size, "the file ends inside the signature"};
    if (!(b_[0] == 'K' && b_[1] == 'O' && b_[2] == 'V' && b_[3] == ' ')) return std::nullopt;
    if (!Has(ModuleVersionOffset, 1))
        return ModuleFault{size, "the file ends before the version byte"};
    if (b_[ModuleVersionOffset] != ModuleVersion) return std::nullopt;
    if (!Has(ModuleFlagsOffset, 1)) return ModuleFault{size, "the file ends before the flags byte"};

    normal_rate_ = b_[ModuleFlagsOffset] & FlagsNormalRate;
    std::size_t p = ModuleHeaderSize;
    if (b_[ModuleFlagsOffset] & FlagsDescription) {
        while (p < size && b_[p] != 0) ++p;
        if (p == size)
            return ModuleFault{ModuleHeaderSize, "the description has no closing 0 byte"};
        ++p;
    }

    for (;;) {
        if (!Has(p, 1))
            return ModuleFault{p, "the file ends inside the instrument list (no closing 0 byte)"};
        const unsigned n = b_[p];
        if (n == 0) break;
        if (!Has(p + 1, InstrumentRecordSize)) {
            return ModuleFault{
                p, "instrument " + Num(n) + ": the record runs past the end of the file"};
        }
        if (n <= MaxInstrument) defined_[n] = true;
        p += 1 + InstrumentRecordSize;
    }
    ++p;

    if (!Has(p, 1)) return ModuleFault{p, "the file ends before the order list"};
    const std::size_t count = b_[p];
    if (count == 0) return ModuleFault{p, "the order list has no entries"};
    const std::size_t list = p + 1;
    if (!Has(list, count)) return ModuleFault{list, "the order list runs past the end of the file"};
    const std::size_t table = list + count;
    if (!Has(table, PatternTableSize)) {
        return ModuleFault{table, "the pattern offset table runs past the end of the file"};
    }
    return Patterns(list, count, table);
}

std::optional<ModuleFault> Checker::Patterns(std::size_t list, std::size_t count,
                                             std::size_t table) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t e = b_[list + i];
        // Positions as people count them, from 1; a jump's target as the module stores it and a
        // module source writes it ('jump N'), counted from 0.
        const std::string where = "order position " + Num(i + 1);
        if (e & OrderJump) {
            if (i == 0)
                return ModuleFault{list, "order position 1 is a jump; play starts with a pattern"};
            const std::size_t target = e & 0x7F;
            if (target >= count) {
                return ModuleFault{list + i, where + " is jump " + Num(target) +
                                                 ", past the last entry: jumps count the " +
                                                 Num(count) + " entries from 0, so 0 to " +
                                                 Num(count - 1)};
            }
            // Following jumps must arrive at a pattern entry within `count` steps.
            std::size_t pos = target;
            for (std::size_t steps = 0; b_[list + pos] & OrderJump; ++steps) {
                if (steps == count)
                    return ModuleFault{list + i, "the jumps from " + where + " form a cycle"};
                pos = b_[list + pos] & 0x7F;
                if (pos >= count) break;  // reported at that entry
            }
        } else if (e >= PatternCount) {
            return ModuleFault{
                list + i, where + " names pattern " + Num(e) + "; patterns are numbered 0 to 31"};
        }
    }
    bool checked[PatternCount] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t e = b_[list + i];
        if ((e & OrderJump) || checked[e]) continue;
        checked[e] = true;
        const std::size_t first = PatternOffset(table, e);
        if (first == 0) continue;
        if (auto fault = Pattern(e, first)) return fault;
    }
    return Ticks(list, count, table);
}

// Every line record of the pattern up to the one with the last-line flag: both playing and a
// pattern break's search for its line can read any of them.
std::optional<ModuleFault> Checker::Pattern(unsigned pattern, std::size_t first) {
    const std::string name = "pattern " + Num(pattern);
    if (first >= b_.size()) {
        return ModuleFault{first,
                           name + ": its offset " + Num(first) + " lies past the end of the file"};
    }
    std::size_t r = first;
    for (;;) {
        if (!Has(r, 1))
            return ModuleFault{r, name + ": the file ends where a line record should follow"};
        const std::uint8_t line_byte = b_[r];
        const std::string line = name + ", line " + Num(line_byte & 0x7F);
        std::size_t e = r + 1;
        for (;;) {
            if (!Has(e, 3))
                return ModuleFault{e, line + ": a channel entry runs past the end of the file"};
            const std::size_t length = ChannelEntryLength(b_[e + 2]);
            if (!Has(e, length))
                return ModuleFault{e,
                                   line + ": the effect parameter lies past the end of the file"};
            const bool last = b_[e] & LastEntryFlag;
            e += length;
            if (last) break;
        }
        if (line_byte & LastLineFlag) return std::nullopt;
        r = e;
    }
}

// Every line tick the module can make, on the slowest PC: the line record it reads and, when that
// ends the pattern (a break, or line 63), the move to the next order entry through its jumps and a
// break's search of the pattern there. Each order position's follower is known, so a break costs
// the search in the patterns that can actually follow. Ticks that read no record cost the fixed
// part and at most 255 jumps, far inside any budget.
std::optional<ModuleFault> Checker::Ticks(std::size_t list, std::size_t count, std::size_t table) {
    // For each pattern, the patterns that can follow it and the most jumps on the way there.
    std::array<std::array<int, PatternCount>, PatternCount> jumps_to;
    for (auto& row : jumps_to) row.fill(-1);
    for (std::size_t i = 0; i < count; ++i) {
        if (b_[list + i] & OrderJump) continue;
        std::size_t pos = (i + 1) % count;
        int jumps = 0;
        while (b_[list + pos] & OrderJump) {  // ends: the jumps form no cycle
            pos = b_[list + pos] & 0x7F;
            ++jumps;
        }
        int& most = jumps_to[b_[list + i]][b_[list + pos]];
        most = std::max(most, jumps);
    }
    std::array<std::optional<std::array<TickWork, 64>>, PatternCount> searches;
    const auto search = [&](unsigned pattern) -> const std::array<TickWork, 64>& {
        if (!searches[pattern]) searches[pattern] = SearchWorks(b_, PatternOffset(table, pattern));
        return *searches[pattern];
    };

    const double budget = TickBudgetMicroseconds(normal_rate_);
    bool checked[PatternCount] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t pattern = b_[list + i];
        if ((pattern & OrderJump) || checked[pattern]) continue;
        checked[pattern] = true;
        std::size_t r = PatternOffset(table, pattern);
        if (r == 0) continue;
        for (;;) {
            const std::uint8_t line_byte = b_[r];
            const unsigned line = line_byte & 0x7F;
            if (line < LinesPerPattern) {  // higher line numbers never play
                const LineWalk walk = WalkLine(b_, r, defined_);
                TickWork worst = walk.work;
                if (walk.break_to >= 0 || line == LinesPerPattern - 1) {
                    double worst_us = -1;
                    for (unsigned next = 0; next < PatternCount; ++next) {
                        if (jumps_to[pattern][next] < 0) continue;
                        TickWork work = walk.work;
                        work.advances = true;
                        work.jumps = static_cast<std::size_t>(jumps_to[pattern][next]);
                        if (walk.break_to >= 0) work += search(next)[walk.break_to];
                        if (const double us = TickMicroseconds(work); us > worst_us) {
                            worst_us = us;
                            worst = work;
                        }
                    }
                }
                if (const double us = TickMicroseconds(worst); us > budget) {
                    return ModuleFault{r, "pattern " + Num(pattern) + ", line " + Num(line) + ": " +
                                              TickTooLong(worst, us, budget)};
                }
            }
            if (line_byte & LastLineFlag) break;
            r = LineEnd(r);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ModuleFault> CheckModule(std::span<const std::uint8_t> bytes) {
    return Checker(bytes).Run();
}

std::optional<ModuleFault> CheckSignatureAndVersion(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 ||
        !(bytes[0] == 'K' && bytes[1] == 'O' && bytes[2] == 'V' && bytes[3] == ' ')) {
        return ModuleFault{0, "not a KOV module (its first four bytes are not \"KOV \")"};
    }
    if (bytes.size() <= ModuleVersionOffset || bytes[ModuleVersionOffset] != ModuleVersion) {
        return ModuleFault{ModuleVersionOffset, "unsupported module version (not 0x10)"};
    }
    return std::nullopt;
}

}  // namespace kov
