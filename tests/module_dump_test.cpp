// The module dump: its text compiles back to the same bytes for modules laid out as the compiler
// lays them out (the program's own, hand-made ones with every kind of entry, and generated ones),
// to a module that plays the same for other layouts, and it refuses what breaks the format.
#include "format/module_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/session/module_memory.h"
#include "app/session/module_trace.h"
#include "format/module_check.h"
#include "format/module_info.h"
#include "format/module_source.h"
#include "module_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kovtest::Ev;
using kovtest::Fx;
using kovtest::ModuleBuilder;

Bytes RoundTrip(const Bytes& module) {
    const std::string text = kov::DumpModule(module);
    try {
        return kovdata::CompileModule(text, "dump.txt");
    } catch (const kovdata::SourceError& e) {
        ADD_FAILURE() << e.what() << "\n" << text;
        return {};
    }
}

// The dump compiled back is the module itself; a difference is told by its first offset, with
// the dump's text.
void ExpectCompilesBack(const Bytes& module) {
    const Bytes back = RoundTrip(module);
    std::size_t at = 0;
    while (at < back.size() && at < module.size() && back[at] == module[at]) ++at;
    if (at == back.size() && at == module.size()) return;
    ADD_FAILURE() << "the compiled dump has " << back.size() << " bytes, the module "
                  << module.size() << "; they differ from offset " << at << "\n"
                  << kov::DumpModule(module);
}

// Every OPL2 write of the first `ticks` timer interrupts, as `kov trace` prints them.
std::string Trace(const Bytes& module, unsigned long ticks) {
    std::string out;
    kov::TraceRequest request;
    request.ticks = ticks;
    request.on_write = [&out](unsigned long t, std::uint8_t r, std::uint8_t v) {
        out += std::to_string(t) + " " + std::to_string(r) + " " + std::to_string(v) + "\n";
    };
    EXPECT_EQ(kov::TraceModule(kov::ModuleMemory(module), request), kov::ModuleStarted);
    return out;
}

void ExpectWellFormed(const Bytes& module) {
    ASSERT_FALSE(kov::CheckModule(module).has_value());
    const kov::ModuleInfo info = kov::DescribeModule(module);
    ASSERT_TRUE(info.broken.empty()) << info.broken.front().what;
}

kovtest::Instrument Record(std::uint8_t fill) {
    kovtest::Instrument r;
    r.fill(fill);
    return r;
}

TEST(ModuleDump, ProgramsModuleCompilesBackToItsBytes) {
    std::ifstream in(std::string(KOV_DATA_SOURCE_DIR) + "/module.txt");
    const std::string source{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(source.empty());
    const Bytes module = kovdata::CompileModule(source, "module.txt");
    ExpectCompilesBack(module);
}

// Modules in the compiler's layout with what its note names cannot write: each compiles back to
// its own bytes.
TEST(ModuleDump, EveryKindOfEntryCompilesBack) {
    struct Case {
        const char* name;
        ModuleBuilder module;
    };
    std::vector<Case> cases;
    const auto add = [&cases](const char* name, auto change) {
        ModuleBuilder m;
        m.instruments = {{1, Record(0x21)}, {16, Record(0x00)}, {31, Record(0xFF)}};
        m.patterns[0] = {{0, {Ev(0, 1, 4, 1)}}};
        change(m);
        cases.push_back({name, m});
    };
    add("every effect with every kind of note", [](ModuleBuilder& m) {
        std::vector<kovtest::Line> lines;
        for (std::uint8_t e = 0; e < 16; ++e) {
            lines.push_back({static_cast<std::uint8_t>(e),
                             {Ev(0, 1 + e % 12, e % 8, 0, e, 0x3F), Fx(1, e == 0 ? 1 : e, 0x40),
                              Ev(2, 15, 0, 16, e, 0xFF), Ev(8, 12, 7, 31, e, 0x80)}});
        }
        m.patterns[0] = lines;
    });
    add("entries the player does nothing with", [](ModuleBuilder& m) {
        m.patterns[0] = {{0, {{0, 0x00, 0x00}, {3, 0x00, 0x70}, {5, 0x00, 0x5C, 0x10}}},
                         {63, {{8, 0x00, 0x00}}}};
    });
    add("instruments the player does not read, or that are not defined", [](ModuleBuilder& m) {
        m.patterns[0] = {{1, {Ev(0, 5, 3, 1, 3, 0x20), Ev(1, 5, 3, 20, 0), Ev(2, 5, 3, 31, 3)}},
                         {2, {Ev(0, 15, 5, 2), Ev(1, 15, 7, 16)}}};
    });
    add("key off and portamento together", [](ModuleBuilder& m) {
        m.patterns[0] = {{0, {Ev(4, 15, 0, 0, 3, 0x10)}}};
    });
    add("pattern breaks that are not the pattern's last entry", [](ModuleBuilder& m) {
        m.orders = {0, 1, 2};
        m.patterns[0] = {{10, {Ev(0, 1, 4, 0, 0xD, 0x05), Ev(1, 2, 4)}}};
        m.patterns[1] = {{5, {Fx(3, 0xD, 0x20)}}, {40, {Ev(0, 3, 3)}}};
        m.patterns[2] = {{0, {Fx(0, 0xD, 0x3F)}}};
    });
    add("jumps, repeated patterns and empty ones", [](ModuleBuilder& m) {
        m.orders = {0, 5, 0x80 | 3, 7, 0, 0x80 | 2, 7};
        m.patterns[5] = {{0, {Ev(1, 9, 2)}}};
    });
    add("a pattern no order entry names", [](ModuleBuilder& m) {
        m.patterns[9] = {{3, {Ev(1, 9, 2, 31, 0xA, 0x33)}}};
    });
    add("instrument edge values", [](ModuleBuilder& m) {
        kovtest::Instrument mixed{0xFF, 0x00, 0xC0, 0x3F, 0x0F, 0xF0, 0xAB, 0x54, 0x0F, 0x03, 0xFC};
        kovtest::Instrument high_c0 = Record(0);
        high_c0[8] = 0xF1;
        m.instruments = {{1, mixed}, {2, high_c0}, {16, Record(0x00)}, {31, Record(0xFF)}};
    });
    add("descriptions the text lines cannot carry",
        [](ModuleBuilder& m) { m.description = std::string(" lead\ttab\x01\x7F\xFF trail "); });
    add("an empty description and blank description lines",
        [](ModuleBuilder& m) { m.description = std::string("\n\nthird\n"); });
    add("the slow timer, speed 0 and 255 order entries", [](ModuleBuilder& m) {
        m.flags = 0x40;
        m.orders.assign(255, 0);
        m.orders[254] = 0x80 | 127;
    });
    add("no instruments and speed 31", [](ModuleBuilder& m) {
        m.flags = 0x1F;
        m.instruments.clear();
        m.patterns[0] = {{0, {Ev(0, 12, 7), Ev(1, 1, 0)}}};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes module = c.module.Build();
        ExpectWellFormed(module);
        ExpectCompilesBack(module);
    }
}

// Random well-formed modules in the compiler's layout.
ModuleBuilder Generated(std::mt19937& random) {
    const auto pick = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    ModuleBuilder m;
    m.flags = static_cast<std::uint8_t>(pick(0, 31) | (pick(0, 1) ? 0x40 : 0));
    if (pick(0, 2) == 0) {
        std::string d;
        for (int i = pick(0, 30); i > 0; --i) d += static_cast<char>(pick(1, 255));
        m.description = d;
    }
    std::set<int> numbers;
    for (int i = pick(0, 6); i > 0; --i) numbers.insert(pick(1, 31));
    for (int n : numbers) {
        kovtest::Instrument r;
        for (auto& b : r) b = static_cast<std::uint8_t>(pick(0, 255));
        m.instruments.push_back({static_cast<std::uint8_t>(n), r});
    }
    std::vector<int> pattern_numbers;
    for (int i = pick(1, 5); i > 0; --i) pattern_numbers.push_back(pick(0, 31));
    const int count = pick(1, 20);
    m.orders.clear();
    std::vector<int> pattern_positions;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && pick(0, 4) == 0) {
            // A jump to a pattern entry, so that no chain of jumps goes round.
            m.orders.push_back(static_cast<std::uint8_t>(
                0x80 | pattern_positions[pick(0, static_cast<int>(pattern_positions.size()) - 1)]));
        } else {
            pattern_positions.push_back(i);
            m.orders.push_back(static_cast<std::uint8_t>(
                pattern_numbers[pick(0, static_cast<int>(pattern_numbers.size()) - 1)]));
        }
    }
    for (int p : pattern_numbers) {
        if (pick(0, 5) == 0) continue;  // named, but without line records
        std::vector<kovtest::Line> lines;
        int line = pick(-1, 10);
        while ((line += pick(1, 12)) < 64) {
            kovtest::Line l{static_cast<std::uint8_t>(line), {}};
            for (int ch = 0; ch < 9; ++ch) {
                if (pick(0, 2) != 0) continue;
                const int kind = pick(0, 3);
                const int ibit = pick(0, 1) << 7;
                std::uint8_t note_byte = 0;
                if (kind == 1) note_byte = static_cast<std::uint8_t>(ibit | pick(0, 7) << 4 | 15);
                if (kind >= 2)
                    note_byte = static_cast<std::uint8_t>(ibit | pick(0, 7) << 4 | pick(1, 12));
                l.entries.push_back({static_cast<std::uint8_t>(ch), note_byte,
                                     static_cast<std::uint8_t>(pick(0, 255)),
                                     static_cast<std::uint8_t>(pick(0, 255))});
            }
            if (!l.entries.empty()) lines.push_back(l);
        }
        if (!lines.empty()) m.patterns[p] = lines;
    }
    return m;
}

TEST(ModuleDump, GeneratedModulesCompileBack) {
    std::mt19937 random(20261213);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("module " + std::to_string(i));
        const Bytes module = Generated(random).Build();
        ExpectWellFormed(module);
        ExpectCompilesBack(module);
        if (HasFailure()) break;
    }
}

// Generated modules with bytes changed at random: whatever the check lets through and the dump
// writes compiles, and plays as the original.
TEST(ModuleDump, ChangedModulesThatAreDumpedPlayTheSame) {
    std::mt19937 random(1213);
    int dumped = 0;
    for (int i = 0; i < 400; ++i) {
        Bytes module = Generated(random).Build();
        for (int k = std::uniform_int_distribution<int>(1, 3)(random); k > 0; --k) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(17, module.size() - 1)(random);
            module[at] = static_cast<std::uint8_t>(random());
        }
        if (kov::CheckModule(module)) continue;
        std::string text;
        try {
            text = kov::DumpModule(module);
        } catch (const kov::ModuleDumpError&) {
            continue;
        }
        ++dumped;
        SCOPED_TRACE(text);
        const Bytes back = RoundTrip(module);
        ASSERT_FALSE(back.empty());
        ASSERT_EQ(Trace(back, 400), Trace(module, 400));
    }
    EXPECT_GT(dumped, 100) << dumped;  // the changes left most modules to the dump
}

// A well-formed module the compiler would lay out otherwise: the dump keeps what the player reads.
TEST(ModuleDump, OtherLayoutsPlayTheSame) {
    ModuleBuilder m;
    m.signature = "KOV 0123456789ab";
    m.flags = 0x24;  // bit 5, not read
    m.instruments = {{7, Record(0x11)}, {2, Record(0x42)}, {7, Record(0x5A)}};
    m.orders = {1, 0, 0x80 | 1};
    m.patterns[0] = {{0, {Ev(0, 1, 4, 7), Ev(1, 5, 3, 2, 0xA, 0x05)}}, {8, {Ev(0, 15, 0)}}};
    m.patterns[1] = {{4, {Ev(2, 8, 4, 2, 1, 0x10)}}};
    Bytes module = m.Build();
    // Pattern 3, named by no order entry, points at pattern 0's records; 12 bytes follow the end.
    const std::size_t table = m.TableOffset();
    module[table + 6] = module[table];
    module[table + 7] = module[table + 1];
    module.insert(module.end(), 12, 0xEE);
    ExpectWellFormed(module);

    const Bytes back = RoundTrip(module);
    EXPECT_NE(back, module);
    EXPECT_EQ(Trace(back, 2000), Trace(module, 2000));
}

// Records that several patterns play are written once, under the first, as `pattern N = M` (all of
// M's records) or `pattern N = M from L` (M's from line L on): 32 patterns on one full pattern's
// records, or each on a tail of them, give a text a few times the module's size that compiles back
// to its bytes (written out 32 times, the records came to more bytes than a module may have).
TEST(ModuleDump, PatternsSharingTheirRecordsAreWrittenOnce) {
    std::vector<kovtest::Line> full;
    for (std::uint8_t line = 0; line < 64; ++line) {
        kovtest::Line l{line, {}};
        for (std::uint8_t ch = 0; ch < 9; ++ch) {
            l.entries.push_back(Ev(ch, 1 + line % 12, 4, 0, 0xA, 0x01));
        }
        full.push_back(l);
    }
    std::vector<std::uint8_t> all;
    for (std::uint8_t p = 0; p < 32; ++p) all.push_back(p);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> orders;
        bool tails;  // pattern N starts at the record of line N
        const char* last;
    };
    const Case cases[] = {
        {"all 32 played", all, false, "\npattern 31 = 0\n"},
        {"the first of them not played", {5, 31, 7}, false, "\npattern 31 = 0\n"},
        {"each from a later line", all, true, "\npattern 31 = 0 from 31\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder m;
        m.orders = c.orders;
        m.patterns[0] = full;
        const std::size_t data = m.TableOffset() + 64;
        const std::size_t record = 1 + 9 * 4;
        for (int p = 1; p < 32; ++p) {
            m.forced_offsets[p] = static_cast<std::uint16_t>(data + (c.tails ? p * record : 0));
        }
        const Bytes module = m.Build();
        ExpectWellFormed(module);
        const std::string text = kov::DumpModule(module);
        EXPECT_LT(text.size(), 4 * module.size());
        EXPECT_NE(text.find(c.last), std::string::npos) << text;
        ExpectCompilesBack(module);
    }
}

TEST(ModuleDump, RefusesModulesThatBreakRules) {
    struct Case {
        const char* name;
        std::size_t offset;
        const char* says;
        ModuleBuilder module;
    };
    ModuleBuilder jump_first;
    jump_first.orders = {0x80};
    ModuleBuilder note13;
    note13.patterns[0] = {{0, {Ev(0, 13, 4)}}};
    ModuleBuilder version;
    version.version = 0x11;
    const std::size_t note13_entry = note13.TableOffset() + 64 + 1;
    const Case cases[] = {
        {"refused by the check", jump_first.TableOffset() - 1, "jump", jump_first},
        {"played in a defined way", note13_entry, "note number 13", note13},
        {"refused by the player", 16, "version", version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            kov::DumpModule(c.module.Build());
            ADD_FAILURE() << "no error";
        } catch (const kov::ModuleDumpError& e) {
            EXPECT_EQ(e.offset(), c.offset);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
