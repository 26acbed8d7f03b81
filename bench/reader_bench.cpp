// The readers of outside input on the worst inputs found for them, at sizes up to their limits, so
// that their growth shows: every one must be linear in its input (the fitted complexity, "BigO",
// is N, and bytes_per_second stays flat as the size grows).
//   AnsiClears      a far row, then ESC[2J after ESC[2J: each clear once touched every row seen
//   AnsiEraseLines  a far row, then ESC[K after ESC[K: the most cells cleared per byte
//   XBinRuns        compressed runs of 64 repeated cells: the most cells per byte of an XBin file
//   InfoReport      kov info's report (DescribeModule and the text and JSON reports) of a module
//                   whose 32 patterns start 4 bytes apart in one run of records that each break a
//                   rule: every pattern walks nearly the whole file
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/info_report.h"
#include "format/art_ansi.h"
#include "format/art_xbin.h"
#include "format/module_info.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// `head`, then `unit` as often as fits in `size` bytes.
Bytes Repeated(const std::string& head, const std::string& unit, std::size_t size) {
    Bytes bytes;
    bytes.reserve(size);
    Append(bytes, head);
    while (bytes.size() + unit.size() <= size) Append(bytes, unit);
    return bytes;
}

void AnsiOf(benchmark::State& state, const std::string& head, const std::string& unit) {
    const Bytes text = Repeated(head, unit, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        kovdata::ArtPicture picture = kovdata::ImportAnsi(text);
        benchmark::DoNotOptimize(picture.cells.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

void AnsiClears(benchmark::State& state) {
    AnsiOf(state, "\x1b[9999Bx", "\x1b[2J");
}
void AnsiEraseLines(benchmark::State& state) {
    AnsiOf(state, "\x1b[9999Bx", "\x1b[K");
}

// An XBin header for 80 columns and `rows` rows, compressed, then runs of 64 cells of one
// character and attribute (3 bytes each) up to the last cell.
void XBinRuns(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Bytes file = {'X',
                  'B',
                  'I',
                  'N',
                  0x1A,
                  80,
                  0,
                  static_cast<std::uint8_t>(rows & 0xFF),
                  static_cast<std::uint8_t>(rows >> 8),
                  16,
                  0x04};
    for (long cells = 80L * rows; cells > 0; cells -= 64) {
        const long run = cells < 64 ? cells : 64;
        file.insert(file.end(), {static_cast<std::uint8_t>(0xC0 | (run - 1)), 'x', 0x1E});
    }
    for (auto _ : state) {
        kovdata::ArtPicture picture = kovdata::ImportXBin(file, {});
        benchmark::DoNotOptimize(picture.cells.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.SetComplexityN(static_cast<std::int64_t>(file.size()));
}

// A module of `size` bytes: 32 patterns in the order list, their offsets 4 bytes apart at the
// start of one run of records with line number 64 (never played, each a rule broken), the last
// with the last-line flag.
Bytes StaggeredModule(std::size_t size) {
    Bytes m;
    Append(m, "KOV by VELNORA!!");
    m.insert(m.end(), {0x10, 0x04, 0x00, 32});
    for (std::uint8_t p = 0; p < 32; ++p) m.push_back(p);
    const std::size_t table = m.size();
    m.resize(table + 64, 0);
    const std::size_t data = m.size();
    while (m.size() + 4 <= size) m.insert(m.end(), {0x40, 0x80, 0x14, 0x00});
    m[m.size() - 4] |= 0x80;
    for (std::size_t p = 0; p < 32; ++p) {
        const std::size_t first = data + 4 * p;
        m[table + 2 * p] = static_cast<std::uint8_t>(first & 0xFF);
        m[table + 2 * p + 1] = static_cast<std::uint8_t>(first >> 8);
    }
    return m;
}

void InfoReport(benchmark::State& state) {
    const Bytes module = StaggeredModule(static_cast<std::size_t>(state.range(0)));
    const kov::PassLength pass;
    std::size_t report = 0;
    for (auto _ : state) {
        const kov::ModuleInfo info = kov::DescribeModule(module);
        report = kov::InfoText("bench.kov", info, pass).size() +
                 kov::InfoJson("bench.kov", info, pass).size();
        benchmark::DoNotOptimize(report);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * module.size()));
    state.SetComplexityN(static_cast<std::int64_t>(module.size()));
    state.counters["report_bytes"] = static_cast<double>(report);
}

}  // namespace

// 80 KB is the file of 20,000 clears that once took 15 s; 16 MiB is the most a picture file may be.
BENCHMARK(AnsiClears)
    ->Arg(80'000)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Complexity(benchmark::oN);
BENCHMARK(AnsiEraseLines)
    ->Arg(80'000)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Complexity(benchmark::oN);
// Up to 65,535 rows, the most an XBin header can give.
BENCHMARK(XBinRuns)->Arg(1000)->Arg(8000)->Arg(32000)->Arg(65535)->Complexity(benchmark::oN);
// Up to 65,536 bytes, the most a module may be.
BENCHMARK(InfoReport)->Arg(8192)->Arg(16384)->Arg(32768)->Arg(65536)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
